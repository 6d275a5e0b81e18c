// The Vex kit, its tokens and the root navigation, offscreen against the model's test double.

#include "VexSuite.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>

// Links in the two QML modules' static plugins, so that the `import Tavrin.Views` and `import
// Tavrin.Vex` lines in the snippets this suite builds can resolve.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class VexKitTest final : public VexSuite
{
    Q_OBJECT

private:

    // --- Navigation fixture: the root with the lobby and the pages it stacks ---------------
    QObject *stack() { return m_view->root()->property("stack").value<QObject *>(); }
    // The routes pushed over the lobby, bottom first. At the lobby the list is empty, and
    // enterGame leaves it as the single "game/…" route.
    QStringList path() { return m_view->root()->property("path").toStringList(); }
    // Sets the whole route list at once. It then waits for the stack, so that the checks that
    // follow see the finished pushes and pops rather than pages still moving in.
    void setPath(const QStringList &routes)
    {
        m_view->root()->setProperty("path", routes);
        settleStack();
    }
    void settleStack()
    {
        // Polls until the stack stops animating. If the wait fails, only this helper returns;
        // QTest still records the failure, and the calling test goes on to its next line.
        QTRY_VERIFY(atRest(stack()));
        m_view->settle();
    }
    // The object names of the stacked pages, lobby first.
    QStringList pages()
    {
        QStringList names;
        // The depth counts the lobby as well, so for a path of two routes the loop reads three
        // pages, with index 0 the lobby.
        const int depth = stack()->property("depth").toInt();
        for (int i = 0; i < depth; ++i) {
            // Evaluates `stack.get(i, 1)` in the root's own QML context, where `stack` is an id.
            // Passing 1 makes StackView create a page it has not loaded yet, where the default
            // would give null for such a page.
            QQmlExpression get(qmlContext(m_view->root()), m_view->root(),
                               QStringLiteral("stack.get(%1, 1)").arg(i)); // StackView.ForceLoad
            auto *page = get.evaluate().value<QQuickItem *>();
            // Each page's name gets ":" and its game when the page has a gameID property, as in
            // "vexGamePage:holdem". A null page shows as "?", so a missing page still fails the
            // comparison.
            names << (page ? page->objectName() + (page->property("gameID").isValid() ? ":" + page->property("gameID").toString() : QString()) : QStringLiteral("?"));
        }
        return names;
    }
    // The page on top of the stack, whose back button and title the navigation tests read.
    QQuickItem *currentPage() { return stack()->property("currentItem").value<QQuickItem *>(); }

    // A singleton's object, by the QML expression that names it.
    std::unique_ptr<QObject> holder(const QString &expression)
    {
        // Builds a small object in the test's engine whose `value` property binds to the given
        // expression. That is how a singleton, or one of its members, reaches C++.
        QQmlComponent component(m_engine);
        // The expression is pasted into the QML source as written, so it may be any member path,
        // such as "VexTheme.font.body" or "TextStyles.caption". It can use the QtQuick and both
        // Tavrin modules.
        component.setData(QStringLiteral("import QtQuick\nimport Tavrin.Views\nimport Tavrin.Vex\n"
                                         "QtObject { property var value: %1 }").arg(expression).toUtf8(), QUrl());
        // The caller owns the object, and the object keeps the binding alive for as long as
        // `value` is read. create() gives null when the source does not build.
        return std::unique_ptr<QObject>(component.create());
    }
    // Reads a font-valued property. A property the object lacks comes back as a
    // default-constructed QFont.
    static QFont fontOf(QObject *object, const char *name) { return object->property(name).value<QFont>(); }
    // The ink of a white drawing on black: the box of its visible pixels and its amount (the
    // sum of the grey levels).
    static std::pair<QRect, int> ink(const QImage &image)
    {
        // A pixel joins the box only when it is brighter than grey level 64. The faint smoothing
        // around strokes therefore does not widen the box, though it still adds to the amount.
        QRect box;
        int amount = 0;
        // Every pixel is visited, so the amount includes each dim edge pixel. An all-black image
        // gives a null box and an amount of 0.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(image.pixel(x, y));
                // `box |= QRect(...)` grows the box to cover the pixel. Uniting with a null
                // rectangle yields just the pixel, so the first bright pixel starts the box.
                if (grey > 64)
                    box |= QRect(x, y, 1, 1);
                amount += grey;
            }
        return {box, amount};
    }
    // The y of an item's baseline in scene coordinates, so that two items in different parents can
    // be compared.
    static double sceneBaseline(QQuickItem *item) { return item->mapToScene(QPointF(0, item->baselineOffset())).y(); }
    // Calls a QML function on the root with one argument, or with none when the argument is left
    // invalid. The stack is then settled, so push, pop and enterGame are finished when this
    // returns.
    void call(const char *function, const QVariant &argument = {})
    {
        // An invalid QVariant stands for "no argument". A function such as `pop` is therefore
        // called bare, and untyped QML parameters receive the QVariant.
        if (argument.isValid())
            QMetaObject::invokeMethod(m_view->root(), function, Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(m_view->root(), function);
        settleStack();
    }

private slots:
    // --- Tokens --------------------------------------------------------------------------

    void colourTokens_data()
    {
        // One row per colour token, with its expected opaque 8-bit red, green and blue.
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        // The expected value of each named token. The row name is the token's own name, so a
        // failing row names the token.
        const QList<std::tuple<const char *, int, int, int>> rows{
            {"bg", 9, 23, 47}, {"surface", 16, 33, 63}, {"raised", 24, 46, 82}, {"border", 48, 70, 101},
            {"divider", 30, 51, 88}, {"disabled", 11, 24, 48}, {"primary", 50, 101, 245},
            {"primaryEnd", 47, 127, 232}, {"primaryPressed", 37, 80, 201}, {"primaryBusy", 36, 70, 127},
            {"accent", 91, 216, 246}, {"link", 127, 162, 255}, {"text", 246, 250, 255},
            {"textSecondary", 185, 201, 226}, {"textTertiary", 143, 163, 194}, {"success", 69, 214, 154},
            {"warning", 255, 197, 107}, {"error", 255, 123, 138}, {"ink", 11, 24, 48},
        };
        // The tuple is split by structured binding, and the token's Latin-1 name also becomes the
        // row's data.
        for (const auto &[token, r, g, b] : rows)
            QTest::newRow(token) << QString::fromLatin1(token) << r << g << b;
    }
    void colourTokens()
    {
        QFETCH(QString, token);
        // `this->` is needed because the fetched QString named `token` hides the suite's `token()`
        // lookup in this scope.
        const QColor color = this->token(token);
        // Exact RGB equality, with no tolerance.
        QCOMPARE(color, QColor(FETCHED(int, red), FETCHED(int, green), FETCHED(int, blue)));
        // Every token in the table is fully opaque; translucent uses, such as tints, set their
        // alpha where they are drawn.
        QCOMPARE(color.alpha(), 255);
    }

    void tones_data()
    {
        // A tone's colour token, the symbol tags and banners show by default, and the symbol its
        // notes show.
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("colourToken");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("noteSymbol");
        // The neutral tone colours with textSecondary, and only it uses the dashed circle that
        // dashedCircleIsNotTheCircle checks.
        QTest::newRow("neutral") << "neutral" << "textSecondary" << "circle.dashed" << "info.circle";
        QTest::newRow("info") << "info" << "accent" << "arrow.triangle.2.circlepath" << "exclamationmark.circle";
        QTest::newRow("success") << "success" << "success" << "checkmark" << "checkmark.circle";
        QTest::newRow("warning") << "warning" << "warning" << "exclamationmark.triangle" << "exclamationmark.circle";
        QTest::newRow("error") << "error" << "error" << "xmark" << "exclamationmark.circle";
    }
    // A tone colours tags, banners and notes alike; tags and banners show the tone's symbol
    // unless given one, notes have their own icons.
    void tones()
    {
        QFETCH(QString, tone);
        QFETCH(QString, symbol);
        // QString::arg replaces every "%1", so the same tone string reaches all four components in
        // the column.
        load(QStringLiteral(R"(Column {
            width: 300
            VexTag { objectName: "tag"; text: "标签"; tone: "%1" }
            VexTag { objectName: "tagWithSymbol"; text: "标签"; tone: "%1"; symbol: "clock" }
            VexBanner { objectName: "banner"; width: 300; title: "标题"; tone: "%1" }
            VexNote { objectName: "note"; width: 300; text: "备注"; tone: "%1" }
        })").arg(tone));
        const QColor colour = token(FETCHED(QString, colourToken));
        // Looks up a named part inside a named component, so that a tag's text and a banner's
        // symbol can be read in the same scene.
        auto inside = [&](const char *owner, const char *name) { return ViewHarness::within(m_view->find(owner), name); };
        QCOMPARE(VexHarness::color(inside("tag", "tagText"), "color"), colour);
        // The tag given no symbol shows the tone's default one.
        QCOMPARE(inside("tag", "tagSymbol")->property("name").toString(), symbol);
        QCOMPARE(VexHarness::color(inside("tag", "tagSymbol"), "color"), colour);
        // A symbol given to the tag replaces the default name but keeps the tone's colour.
        QCOMPARE(inside("tagWithSymbol", "tagSymbol")->property("name").toString(), QString("clock"));
        QCOMPARE(VexHarness::color(inside("tagWithSymbol", "tagSymbol"), "color"), colour);
        QCOMPARE(inside("banner", "bannerSymbol")->property("name").toString(), symbol);
        // The banner's fill carries the tone at alpha 0.1, within half a percent.
        QVERIFY(std::abs(VexHarness::color(inside("banner", "bannerFill"), "color").alphaF() - 0.1) < 0.005);
        QCOMPARE(VexHarness::color(inside("note", "noteText"), "color"), colour);
        // QTEST compares against the row's noteSymbol column, which differs from the tag's symbol
        // for every tone but success.
        QTEST(inside("note", "noteSymbol")->property("name").toString(), "noteSymbol");
    }

    // The platform's text styles at the user's text size: the standard sizes times the factor,
    // in the shared table, the Vex font tokens and the default palette's sizes alike; at the
    // standard size nothing changes.
    void textStylesFollowTheTextSize_data()
    {
        // The application font's size in points; 9 points is the standard size, so the factor is
        // points / 9. For example, 11.25 / 9 = 1.25 and 7.2 / 9 = 0.8.
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("factor");
        QTest::newRow("standard size") << 9.0 << 1.0;
        QTest::newRow("larger") << 11.25 << 1.25;
        QTest::newRow("smaller") << 7.2 << 0.8;
    }
    void textStylesFollowTheTextSize()
    {
        QFETCH(double, factor);
        QFont font = QGuiApplication::font(); // the suite puts the standard size back after the test
        font.setPointSizeF(FETCHED(double, points));
        QGuiApplication::setFont(font);

        // The standard pixel sizes of the text styles at factor 1.
        const QList<std::pair<const char *, int>> standard{
            {"largeTitle", 34}, {"title", 28}, {"title3", 20}, {"headline", 17}, {"body", 17},
            {"callout", 16}, {"subheadline", 15}, {"footnote", 13}, {"caption", 12}, {"caption2", 11}};
        // The expected pixel size is the standard size times the factor, rounded to the nearest
        // whole pixel. For example, body 17 × 1.25 = 21.25 gives 21, title 28 × 0.8 = 22.4 gives
        // 22, and caption2 11 × 1.25 = 13.75 gives 14.
        auto scaled = [&](const char *style) {
            for (const auto &[name, size] : standard)
                if (qstrcmp(name, style) == 0)
                    return int(std::lround(size * factor));
            // A style that is not in the table gives -1.
            return -1;
        };
        // The TextStyles singleton, read through a QML binding because the test can only reach it
        // by its QML name.
        const auto styles = holder("TextStyles");
        QObject *table = styles->property("value").value<QObject *>();
        for (const auto &[name, size] : standard)
            QVERIFY2(fontOf(table, name).pixelSize() == scaled(name), name);

        const auto vex = holder("VexTheme.font");
        QObject *tokens = vex->property("value").value<QObject *>();
        // Each Vex font token as the text style it follows and its weight. For example, the body
        // token follows callout, so at factor 1.25 it is 16 × 1.25 = 20 pixels.
        const QList<std::tuple<const char *, const char *, QFont::Weight>> vexTokens{
            {"pageTitle", "title", QFont::Bold}, {"section", "title3", QFont::DemiBold},
            {"cardTitle", "headline", QFont::DemiBold}, {"body", "callout", QFont::Normal},
            {"bodySmall", "subheadline", QFont::Normal}, {"aux", "footnote", QFont::Normal},
            {"micro", "caption", QFont::Normal}, {"button", "headline", QFont::DemiBold}};
        for (const auto &[token, style, weight] : vexTokens) {
            // The token's size is checked against the scaled size of its base style, so a token
            // that hard-codes its size fails at the larger and smaller rows.
            QVERIFY2(fontOf(tokens, token).pixelSize() == scaled(style), token);
            QVERIFY2(fontOf(tokens, token).weight() == weight, token);
        }

        // The default palette holds plain integer sizes, not fonts, hence toInt.
        const auto theme = holder("Theme");
        QObject *palette = theme->property("value").value<QObject *>();
        // Only the five sizes the palette has are checked.
        for (const char *style : {"title", "body", "subheadline", "caption", "caption2"})
            QVERIFY2(palette->property(style).toInt() == scaled(style), style);
    }

    // Labels that want digits of equal width keep their own face: its digits are of one width
    // already (measured below), where a monospaced face set the whole label in full cells.
    void digitLabelsKeepTheTextFace_data()
    {
        // The component to load and the objectName of the label inside it that shows digits.
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QString>("label");
        QTest::newRow("stepper") << R"(VexStepper { width: 300; value: 12; label: "倍率 ×12" })" << "stepperLabel";
        QTest::newRow("squid row value") << R"(VexSquidSettingRow { width: 300; title: "翻倍倍率"; valueText: "×2 → ×3 → ×4" })"
                                         << "rowValue";
        QTest::newRow("info row value") << R"(Column { VexInfoRow { width: 300; label: "到期"; valueText: "2026-12-15 10:00" } })"
                                        << "infoValue";
        QTest::newRow("lobby account chip") << "VexContentView {}" << "accountChipText";
        QTest::newRow("lobby version") << "VexContentView {}" << "versionText";
        QTest::newRow("login send button") << "VexLoginView {}" << "sendButton";
        QTest::newRow("login version") << "VexLoginView {}" << "versionLine";
        QTest::newRow("report version") << R"(VexContentView { initialPath: ["feedback"] })" << "vexReportVersion";
        QTest::newRow("account balance") << "VexAccountView {}" << "balance";
        QTest::newRow("unavailable version") << "VexUnavailableView {}" << "unavailableVersion";
    }
    void digitLabelsKeepTheTextFace()
    {
        // The label's objectName; some rows name a button, whose own font property is read.
        QFETCH(QString, label);
        load(FETCHED(QString, qml));
        QObject *labelItem = m_view->find(label);
        QVERIFY(labelItem);
        // The Vex body font, used as the text face every digit label must share.
        const auto body = holder("VexTheme.font.body");
        // QFontInfo reports the font actually matched on this system, so a label asking for
        // another family shows even when fallback picks something close.
        const QFontInfo face(fontOf(labelItem, "font"));
        // The matched families must agree.
        QCOMPARE(face.family(), QFontInfo(body->property("value").value<QFont>()).family());
        // The label's matched font is not monospaced.
        QVERIFY(!face.fixedPitch());
    }

    // The measurement behind the choice above: in every text style and weight the screens use,
    // the text face draws the digits 0 to 9 at one advance.
    void textFaceDigitsAreOfEqualWidth_data()
    {
        // A style name and a QFont weight, with the weight stored as its integer value.
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("weight");
        // Six styles times four weights make 24 rows. Each row is named by the style and the
        // weight's number.
        for (const char *style : {"largeTitle", "body", "callout", "subheadline", "footnote", "caption"})
            for (QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(style).arg(weight))) << style << int(weight);
    }
    void textFaceDigitsAreOfEqualWidth()
    {
        // Builds an expression such as "TextStyles.footnote" to read that style's font.
        const auto style = holder("TextStyles." + FETCHED(QString, style));
        QFont font = style->property("value").value<QFont>();
        // The weight overrides the style's own, so every weight is measured in every style.
        font.setWeight(QFont::Weight(FETCHED(int, weight)));
        const QFontMetricsF metrics(font);
        // The advance of '0' is the reference width. It must be positive, so a font that draws
        // nothing cannot pass by being zero everywhere.
        const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
        QVERIFY(zero > 0);
        // Each of '1' to '9' must have exactly the same advance as '0', compared as floating point
        // with no tolerance.
        for (char digit = '1'; digit <= '9'; ++digit)
            QVERIFY2(metrics.horizontalAdvance(QLatin1Char(digit)) == zero,
                     qPrintable(QStringLiteral("%1 is %2 wide, 0 is %3").arg(digit).arg(metrics.horizontalAdvance(QLatin1Char(digit))).arg(zero)));
    }

    // --- Symbols ---------------------------------------------------------------------------

    // The neutral tone's "circle.dashed" is its own drawing: the ring of "circle", in the same
    // place and size, broken into dashes.
    void dashedCircleIsNotTheCircle_data()
    {
        // Symbol sizes in pixels: the tag's 11 and a large 40, where dashes are easier to see.
        QTest::addColumn<int>("size");
        QTest::newRow("tag size") << 11;
        QTest::newRow("large") << 40;
    }
    void dashedCircleIsNotTheCircle()
    {
        QFETCH(int, size);
        // Draws one symbol in white at (10, 10) on black, in a square window of twice the size
        // plus 20, and returns its ink. Each call loads its own scene.
        auto draw = [&](const char *name) {
            load(QStringLiteral(R"(Rectangle {
                color: "black"
                Symbol { x: 10; y: 10; name: "%1"; size: %2; color: "white" }
            })").arg(QLatin1String(name)).arg(size), 2 * size + 20, 2 * size + 20);
            return ink(m_view->grab());
        };
        // The plain circle is drawn first, as the reference for place and amount.
        const auto [circleBox, circleInk] = draw("circle");
        const auto [dashedBox, dashedInk] = draw("circle.dashed");
        // The circle must leave ink, or both boxes could be null and the comparison would pass on
        // nothing.
        QVERIFY(circleInk > 0);
        // Both boxes are put into the failure message, so a shifted or resized dashed ring can be
        // seen.
        const QString boxes = QStringLiteral("circle %1,%2 %3×%4, dashed %5,%6 %7×%8")
                                  .arg(circleBox.x()).arg(circleBox.y()).arg(circleBox.width()).arg(circleBox.height())
                                  .arg(dashedBox.x()).arg(dashedBox.y()).arg(dashedBox.width()).arg(dashedBox.height());
        // Each edge of the two boxes may differ by at most one pixel, so the dashed ring keeps the
        // circle's place and size.
        QVERIFY2(std::abs(circleBox.left() - dashedBox.left()) <= 1 && std::abs(circleBox.right() - dashedBox.right()) <= 1
                     && std::abs(circleBox.top() - dashedBox.top()) <= 1 && std::abs(circleBox.bottom() - dashedBox.bottom()) <= 1,
                 qPrintable(boxes));
        // The gaps leave out a good part of the circle's ink.
        QVERIFY2(dashedInk > circleInk * 0.3 && dashedInk < circleInk * 0.85,
                 qPrintable(QStringLiteral("ink %1 against the circle's %2").arg(dashedInk).arg(circleInk)));
    }

    // --- Labels ----------------------------------------------------------------------------

    // A note's icon stands on the first baseline of its text, also when the text wraps.
    void noteIconOnTheFirstBaseline_data()
    {
        // Either a single line, or text long enough to wrap at 240 pixels.
        QTest::addColumn<QString>("text");
        QTest::newRow("one line") << "验证码已发送";
        QTest::newRow("wrapped") << "验证码已发送到你的邮箱，请在十分钟内填写，过期后需要重新获取一次新的验证码";
    }
    void noteIconOnTheFirstBaseline()
    {
        // The text is pasted into the QML source as a string literal, so it must not contain a
        // double quote.
        load(QStringLiteral(R"(Column { VexNote { objectName: "note"; width: 240; text: "%1"; tone: "info" } })")
                 .arg(FETCHED(QString, text)), 240, 200);
        m_view->window()->grabWindow(); // lay out
        // The icon and the text label, found by their objectNames.
        QQuickItem *symbol = item("noteSymbol");
        QQuickItem *text = item("noteText");
        // The baselines, mapped to the scene, may differ by less than half a pixel. For wrapped
        // text, baselineOffset is the first line's.
        QVERIFY2(std::abs(sceneBaseline(symbol) - sceneBaseline(text)) < 0.5,
                 qPrintable(QStringLiteral("icon baseline %1, text baseline %2").arg(sceneBaseline(symbol)).arg(sceneBaseline(text))));
    }

    // --- Page background ---------------------------------------------------------------------

    void background_data()
    {
        // The glow kinds: none, home and login.
        QTest::addColumn<QString>("glow");
        QTest::newRow("none") << "none";
        QTest::newRow("home") << "home";
        QTest::newRow("login") << "login";
    }
    // The glow is an ellipse centred on the middle of the top edge: on a 390 × 844 page the
    // home glow is 858 × 506.4 and fades out at its edge (plain bg from 253.2 down the middle),
    // the login glow is 936 × 928.4 and reaches opaque bg at 0.62 of its radius (287.8 down).
    void background()
    {
        QFETCH(QString, glow);
        // Loaded at the default window size, which the next check requires to be 390 × 844.
        load(QStringLiteral("VexPageBackground { glow: \"%1\" }").arg(glow));
        const QImage image = m_view->grab();
        // The worked numbers in the comment above hold only at this size.
        QCOMPARE(image.size(), QSize(390, 844));
        // The page's plain colour, the same as the "bg" token.
        const QColor bg(9, 23, 47);
        const bool login = glow == QLatin1String("login");
        // The colour at the glow's centre, which differs between the login and home glows.
        const QColor centre = login ? QColor(23, 51, 107) : QColor(20, 44, 92);
        // The ellipse's half width is a factor of the page width, halved. Home gives 2.2 × 390 / 2
        // = 429, and login gives 2.4 × 390 / 2 = 468.
        const double halfWidth = (login ? 2.4 : 2.2) * 390 / 2;
        // The half height is a factor of the page height, halved. Home gives 0.6 × 844 / 2 =
        // 253.2, and login gives 1.1 × 844 / 2 = 464.2.
        const double halfHeight = (login ? 1.1 : 0.6) * 844 / 2;
        // The fraction of the radius at which the glow reaches bg: all of it for home, 0.62 for
        // login (0.62 × 464.2 = 287.8 down the middle).
        const double end = login ? 0.62 : 1.0;
        // The sample points are the top edge's middle and corners, a few points inside the glow,
        // and points straddling each end: 256 lies past home's 253.2, while 285 and 291 lie on
        // either side of login's 287.8. Points far down are plain bg.
        const QList<QPoint> points{{195, 0}, {0, 0}, {389, 0}, {195, 100}, {60, 150}, {195, 200}, {195, 240},
                                   {195, 256}, {195, 285}, {195, 291}, {300, 50}, {195, 600}, {195, 843}};
        for (const QPoint &p : points) {
            // The elliptical distance of the pixel's centre from the middle of the top edge, as a
            // fraction of the glow's reach. For home at (195, 100) it is 100.5 / 253.2 ≈ 0.40; for
            // login at (195, 285) it is 285.5 / 464.2 / 0.62 ≈ 0.99.
            double t = std::hypot((p.x() + 0.5 - 195) / halfWidth, (p.y() + 0.5) / halfHeight) / end;
            // With no glow every point is expected to be plain bg.
            if (glow == QLatin1String("none"))
                t = 1;
            // Beyond the glow's reach the fraction stops at 1, so the expected colour stays bg.
            // For example, home at (195, 256) gives 1.013, which becomes 1.
            t = std::min(t, 1.0);
            // The expected colour is the straight mix of the centre and bg colours by that
            // fraction, in floating point.
            const QColor want = QColor::fromRgbF((1 - t) * centre.redF() + t * bg.redF(),
                                                 (1 - t) * centre.greenF() + t * bg.greenF(),
                                                 (1 - t) * centre.blueF() + t * bg.blueF());
            const QColor got = image.pixelColor(p);
            // The largest difference of any channel, in levels of 255.
            const int off = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                                      std::abs(got.blue() - want.blue())});
            // Up to two levels are allowed for the drawing's rounding and dithering.
            QVERIFY2(off <= 2, qPrintable(QStringLiteral("at %1,%2: %3 instead of %4")
                                              .arg(p.x()).arg(p.y()).arg(got.name(), want.name())));
        }
        // Where the glow ends the page is plain bg.
        const int plainFrom = login ? 291 : 256;
        // There the colour must be exactly bg, with no tolerance, so no faint tail of the glow is
        // left.
        QCOMPARE(image.pixelColor(195, plainFrom), bg);
    }

    // --- Controls ---------------------------------------------------------------------------

    void primaryButtonLooks_data()
    {
        // The button's enabled and busy flags, whether it is held pressed, and the expected look
        // name, label colour and scale.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QString>("look");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("scale");
        // Busy wins over both pressed and disabled. A disabled button neither shrinks nor changes
        // when pressed, and only an enabled, idle button shrinks to 0.98 while held.
        QTest::newRow("idle") << true << false << false << "idle" << "white" << 1.0;
        QTest::newRow("pressed") << true << false << true << "pressed" << "white" << 0.98;
        QTest::newRow("busy") << true << true << false << "busy" << "textSecondary" << 1.0;
        QTest::newRow("busy, pressed: no change") << true << true << true << "busy" << "textSecondary" << 1.0;
        QTest::newRow("busy and disabled looks busy") << false << true << false << "busy" << "textSecondary" << 1.0;
        QTest::newRow("disabled") << false << false << false << "disabled" << "textTertiary" << 1.0;
        QTest::newRow("disabled, pressed") << false << false << true << "disabled" << "textTertiary" << 1.0;
    }
    void primaryButtonLooks()
    {
        QFETCH(QString, look);
        // The two flags are written into the QML as literals.
        load(QStringLiteral(R"(Item {
            width: 300; height: 200
            VexPrimaryButtonStyle { objectName: "button"; width: 300; text: "登录"; enabled: %1; busy: %2 }
        })").arg(qml(FETCHED(bool, enabled))).arg(qml(FETCHED(bool, busy))));
        QQuickItem *button = item("button");
        QCOMPARE(button->width(), 300.0);
        // Whatever its text, the button is at least 50 high.
        QVERIFY(button->height() >= 50);
        // The middle of the button, in scene coordinates, where a press lands.
        const QPoint centre = button->mapToScene(QPointF(150, button->height() / 2)).toPoint();
        // The press stays held through the checks below and is released only at the end, so the
        // look is checked while pressed.
        if (FETCHED(bool, pressed))
            QTest::mousePress(m_view->window(), Qt::LeftButton, {}, centre);
        m_view->settle();
        // The button's own look property must name the expected state.
        QCOMPARE(button->property("look").toString(), look);
        QTEST(button->scale(), "scale");
        const QString label = FETCHED(QString, label);
        // The label column holds either "white" for plain white or the name of a colour token.
        QCOMPARE(VexHarness::color(ViewHarness::within(button, "buttonLabel"), "color"),
                 label == "white" ? QColor(Qt::white) : token(label));
        QQuickItem *fill = ViewHarness::within(button, "buttonFill");
        // The gradient shows only when idle; every other look hides it and shows a flat fill
        // instead.
        QCOMPARE(ViewHarness::within(button, "buttonGradient")->isVisible(), look == "idle");
        QCOMPARE(fill->isVisible(), look != "idle");
        // The flat fill's token for each look other than idle.
        const QHash<QString, QString> fills{{"pressed", "primaryPressed"}, {"busy", "primaryBusy"}, {"disabled", "surface"}};
        if (look != "idle")
            QCOMPARE(VexHarness::color(fill, "color"), token(fills.value(look)));
        // Only the disabled look has an outline, one pixel wide.
        QCOMPARE(fill->property("border").value<QObject *>()->property("width").toReal(), look == "disabled" ? 1.0 : 0.0);
        if (FETCHED(bool, pressed))
            QTest::mouseRelease(m_view->window(), Qt::LeftButton, {}, centre);
    }

    void secondaryButtonLooks_data()
    {
        // The tone, the enabled flag and the expected label, outline and fill tokens, and whether
        // a tint layer shows.
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("outline");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<bool>("tinted");
        // A toned, enabled button gets a surface fill under its tint. A disabled or toneless one
        // gets the raised fill with the border outline and no tint.
        QTest::newRow("error") << "error" << true << "error" << "error" << "surface" << true;
        QTest::newRow("error, disabled") << "error" << false << "textTertiary" << "border" << "raised" << false;
        QTest::newRow("no tone") << "" << true << "text" << "border" << "raised" << false;
        QTest::newRow("info") << "info" << true << "accent" << "accent" << "surface" << true;
    }
    // A tinted button lays its tint at 0.1 over surface, with a full-strength outline; a
    // disabled one ignores its tone.
    void secondaryButtonLooks()
    {
        // The token names the row expects for the label, the outline and the fill.
        QFETCH(QString, label);
        QFETCH(QString, outline);
        QFETCH(QString, fill);
        load(QStringLiteral(R"(Item {
            VexSecondaryButtonStyle { objectName: "button"; text: "重新登录"; tone: "%1"; enabled: %2; minHeight: 36 }
        })").arg(FETCHED(QString, tone)).arg(qml(FETCHED(bool, enabled))));
        QQuickItem *button = item("button");
        QCOMPARE(VexHarness::color(ViewHarness::within(button, "buttonLabel"), "color"), token(label));
        QQuickItem *background = ViewHarness::within(button, "buttonFill");
        QCOMPARE(VexHarness::color(background, "color"), token(fill));
        QObject *border = background->property("border").value<QObject *>();
        // The outline's colour token differs by tone, but the outline is always one pixel wide.
        QCOMPARE(border->property("color").value<QColor>(), token(outline));
        QCOMPARE(border->property("width").toReal(), 1.0);
        QQuickItem *tint = ViewHarness::within(button, "buttonTint");
        // The tint layer shows exactly when the row says it is tinted.
        QTEST(tint->isVisible(), "tinted");
        if (tint->isVisible()) {
            const QColor tintColor = VexHarness::color(tint, "color");
            // The tint has the outline's colour at alpha 0.1, within half a percent.
            QCOMPARE(tintColor.rgb(), token(outline).rgb());
            QVERIFY(std::abs(tintColor.alphaF() - 0.1) < 0.005);
        }
        // Not full width: as wide as the label plus 14 on each side, at least 36 high.
        QCOMPARE(button->width(), ViewHarness::within(button, "buttonLabel")->implicitWidth() + 28);
        // The 36 given as minHeight is the least height.
        QVERIFY(button->height() >= 36);
    }

    void secondaryButtonPressedIsTranslucent()
    {
        // A full-width button 300 wide with a minHeight of 50, which the height check expects
        // exactly.
        load(QStringLiteral(R"(Item {
            width: 300; height: 100
            VexSecondaryButtonStyle { objectName: "button"; text: "退出登录"; tone: "error"; fullWidth: true; minHeight: 50; width: 300 }
        })"));
        QQuickItem *button = item("button");
        QCOMPARE(button->height(), 50.0);
        // The middle of the 300 × 50 button.
        const QPoint centre = button->mapToScene(QPointF(150, 25)).toPoint();
        QTest::mousePress(m_view->window(), Qt::LeftButton, {}, centre);
        // Pressing shows the button at 0.8 opacity at once, with no wait.
        QCOMPARE(button->opacity(), 0.8);
        QTest::mouseRelease(m_view->window(), Qt::LeftButton, {}, centre);
        // Releasing restores full opacity at once.
        QCOMPARE(button->opacity(), 1.0);
    }

    // The secondary style's height has no default: a use that leaves it out does not build.
    void secondaryButtonNeedsItsHeight()
    {
        // Builds the component directly rather than through load, so that a build failure can be
        // checked instead of failing the suite.
        QQmlComponent component(m_engine);
        component.setData("import QtQuick\nimport Tavrin.Vex\nVexSecondaryButtonStyle { text: \"重试\"; tone: \"info\" }", QUrl());
        // create() gives null for a component with errors.
        std::unique_ptr<QObject> button(component.create());
        QVERIFY(!button);
        // The engine's error text must mention the missing minHeight.
        QVERIFY2(component.errorString().contains("minHeight"), qPrintable(component.errorString()));
    }

    void fieldChrome_data()
    {
        // The chrome's three flags, and the expected fill token, outline token, outline width and
        // text token.
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("outline");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("text");
        // Invalid shows the error outline even while focused or disabled; focus shows the accent
        // outline. Either of these widens the outline to 1.5. Disabled changes the fill and text,
        // and shows the divider outline only when nothing else applies.
        QTest::newRow("invalid") << false << true << false << "surface" << "error" << 1.5 << "text";
        QTest::newRow("focused and invalid") << true << true << false << "surface" << "error" << 1.5 << "text";
        QTest::newRow("invalid, disabled") << false << true << true << "disabled" << "error" << 1.5 << "textTertiary";
        QTest::newRow("focused") << true << false << false << "surface" << "accent" << 1.5 << "text";
        QTest::newRow("focused, disabled") << true << false << true << "disabled" << "accent" << 1.5 << "textTertiary";
        QTest::newRow("disabled") << false << false << true << "disabled" << "divider" << 1.0 << "textTertiary";
        QTest::newRow("idle") << false << false << false << "surface" << "border" << 1.0 << "text";
    }
    void fieldChrome()
    {
        // Each flag is written into the QML as a literal.
        load(QStringLiteral("Column { VexFieldChrome { objectName: \"chrome\"; width: 300; focused: %1; invalid: %2; disabled: %3 } }")
                 .arg(qml(FETCHED(bool, focused))).arg(qml(FETCHED(bool, invalid))).arg(qml(FETCHED(bool, disabled))));
        QQuickItem *fill = item("fieldFill");
        QCOMPARE(VexHarness::color(fill, "color"), token(FETCHED(QString, fill)));
        QObject *border = fill->property("border").value<QObject *>();
        QCOMPARE(border->property("color").value<QColor>(), token(FETCHED(QString, outline)));
        QTEST(border->property("width").toReal(), "width");
        // The colour the chrome hands to its text, read from its textColor property.
        QCOMPARE(color("chrome", "textColor"), token(FETCHED(QString, text)));
        // The chrome is 50 high in every state.
        QCOMPARE(item("chrome")->height(), 50.0);
    }

    void textFieldFocusShowsInChrome()
    {
        load(QStringLiteral("Column { width: 300; VexTextField { objectName: \"field\"; width: 300; placeholderText: \"邮箱\" } }"));
        // The window is activated and the test waits for it, so that the key clicks below reach
        // it.
        m_view->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
        // Unfocused at first, with the placeholder showing.
        QVERIFY(!item("field")->property("focused").toBool());
        QVERIFY(shown("textFieldPlaceholder"));
        // A tap gives the inner editor the active focus, and the field reports itself as focused.
        m_view->tap(item("field"));
        QVERIFY(item("textFieldEditor")->hasActiveFocus());
        QVERIFY(item("field")->property("focused").toBool());
        for (char key : QByteArray("a@b.cn"))
            QTest::keyClick(m_view->window(), key);
        QCOMPARE(item("field")->property("text").toString(), QString("a@b.cn"));
        // The placeholder hides once there is text.
        QVERIFY(!shown("textFieldPlaceholder"));
    }

    void listRowLayout_data()
    {
        // The symbol name (empty for none), the title, the expected x of the title, and whether
        // the row grows taller than 52.
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("titleX");
        QTest::addColumn<bool>("taller");
        QTest::newRow("no symbol") << "" << "意见反馈" << 16.0 << false;
        // With a symbol the title starts at 16 + 24 + 12 = 52.
        QTest::newRow("symbol") << "server.rack" << "意见反馈" << 52.0 << false;
        QTest::newRow("long title wraps")
            << "" << "这是一个非常非常长的标题，它在一行里放不下，所以会换到第二行甚至第三行去显示" << 16.0 << true;
    }
    // The title starts after the 16-point inset (and the 24-point symbol column with its 12 of
    // spacing); a long title wraps and the row grows past 52 with the chevron centred.
    void listRowLayout()
    {
        // The two-argument arg puts the title into %1 and the symbol into %2.
        load(QStringLiteral(R"(Column {
            width: 320
            VexListRow { objectName: "row"; width: 320; title: "%1"; symbol: "%2"; showsChevron: true }
        })").arg(FETCHED(QString, title), FETCHED(QString, symbol)));
        m_view->window()->grabWindow(); // lay out
        QQuickItem *row = item("row");
        QQuickItem *title = ViewHarness::within(row, "rowTitle");
        // The title's left edge, mapped into the row.
        QTEST(title->mapToItem(row, QPointF(0, 0)).x(), "titleX");
        // Only the wrapped title makes the row taller.
        QCOMPARE(row->height() > 52.0, FETCHED(bool, taller));
        QVERIFY(row->height() >= 52.0);
        QQuickItem *chevron = ViewHarness::within(row, "rowChevron");
        const double chevronMiddle = chevron->mapToItem(row, QPointF(0, chevron->height() / 2)).y();
        // The chevron's middle lies within one point of the row's middle, also when the row has
        // grown.
        QVERIFY(std::abs(chevronMiddle - row->height() / 2) <= 1.0);
        // The symbol column shows only when a symbol is given.
        QCOMPARE(ViewHarness::within(row, "rowSymbol")->isVisible(), !FETCHED(QString, symbol).isEmpty());
    }

    void listRowTapsAnywhere()
    {
        // The taps property on the root counts the row's clicks.
        load(QStringLiteral(R"(Column {
            width: 320
            property int taps: 0
            VexListRow { objectName: "row"; width: 320; title: "意见反馈"; showsChevron: true; onClicked: parent.taps++ }
        })"));
        QQuickItem *row = item("row");
        // Right of the title, on the spacer.
        QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, row->mapToScene(QPointF(250, row->height() / 2)).toPoint());
        QCOMPARE(m_view->root()->property("taps").toInt(), 1);
    }

    void rowStaysInsideTheGroupsCorners_data()
    {
        // The number of rows in the group, which row is checked, and whether it is focused or
        // pressed.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("focused"); // by Tab, else pressed
        // Three layouts, each tried focused and pressed, make six rows. Every layout's checked row
        // is a first or last row.
        for (const bool focused : {false, true}) {
            const char *how = focused ? "focused" : "pressed";
            QTest::addRow("first of two, %s", how) << 2 << 0 << focused;
            QTest::addRow("last of two, %s", how) << 2 << 1 << focused;
            QTest::addRow("only row, %s", how) << 1 << 0 << focused;
        }
    }
    // The group keeps its rows inside its rounded corners: a pressed first or last row tints
    // the row, a focused one rings it, never the page beyond the group's corners.
    void rowStaysInsideTheGroupsCorners()
    {
        // A page colour distinct from the group's, so that any tint or ring spilling past the
        // group shows.
        const QColor page(32, 48, 64);
        // The group sits at (20, 20) on the page, 300 wide. The repeater names its rows "row0",
        // "row1" and so on.
        load(QStringLiteral(R"(Rectangle {
            color: "%1"
            VexListGroup {
                objectName: "group"
                x: 20; y: 20; width: 300
                Repeater {
                    model: %2
                    VexListRow { objectName: "row" + index; title: "日志上报"; showsChevron: true }
                }
            }
        })").arg(page.name()).arg(FETCHED(int, rows)));
        QQuickItem *group = item("group");
        QQuickItem *row = item(QStringLiteral("row%1").arg(FETCHED(int, row)));
        // The scene before any press or focus, as the reference for every pixel.
        const QImage idle = m_view->grab();
        QImage shown;
        QPoint onRow;
        if (FETCHED(bool, focused)) {
            // The Tab reason makes the row show its focus ring, which a focus change by mouse
            // might not.
            row->forceActiveFocus(Qt::TabFocusReason);
            shown = m_view->grab();
            // Three pixels in from the row's left edge, where the ring is drawn.
            onRow = row->mapToScene(QPointF(3, row->height() / 2)).toPoint(); // on the ring
        } else {
            const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
            // The press is held while the scene is grabbed, so the tint is captured before the
            // release clears it.
            QTest::mousePress(m_view->window(), Qt::LeftButton, {}, centre);
            shown = m_view->grab();
            QTest::mouseRelease(m_view->window(), Qt::LeftButton, {}, centre);
            // Eight pixels in, inside the pressed tint.
            onRow = row->mapToScene(QPointF(8, row->height() / 2)).toPoint();
        }
        // The tint or ring must actually show on the row, or the corner checks below would pass
        // trivially.
        QVERIFY(shown.pixelColor(onRow) != idle.pixelColor(onRow));

        // Every pixel of a corner of the group's box that the row covers, and that lies outside
        // the group's rounding (radius 16, with half a pixel for its edge's smoothing), is
        // drawn as without the row's tint or ring (but for a smoothed edge's few levels).
        const auto apart = [](const QColor &a, const QColor &b) {
            // The largest difference of a channel between two colours, in levels.
            return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
        };
        // The group's and the row's boxes in scene coordinates.
        const QRectF bounds = group->mapRectToScene(QRectF(0, 0, group->width(), group->height()));
        const QRectF rowBounds = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        const double r = 16;
        int cornersOnRow = 0;
        // The centres of the four rounding circles, each 16 in from a corner of the group's box.
        for (const QPointF centre : {bounds.topLeft() + QPointF(r, r), bounds.topRight() + QPointF(-r, r),
                                     bounds.bottomLeft() + QPointF(r, -r), bounds.bottomRight() + QPointF(-r, -r)}) {
            // The 16 × 16 square between a box corner and its circle's centre. For the top left
            // this is (left, top, 16, 16); for the bottom right it starts at the centre.
            const QRectF corner(centre.x() < bounds.center().x() ? bounds.left() : centre.x(),
                                centre.y() < bounds.center().y() ? bounds.top() : centre.y(), r, r);
            // Only the corners the row's box fully covers are checked: a first row covers the top
            // two, a last row the bottom two, and an only row all four.
            if (!rowBounds.contains(corner))
                continue;
            ++cornersOnRow;
            for (int y = int(corner.top()); y < int(corner.bottom()); ++y) {
                for (int x = int(corner.left()); x < int(corner.right()); ++x) {
                    // Pixels within 16.5 of the circle's centre lie inside the rounding and may
                    // show the row.
                    if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) <= r + 0.5)
                        continue;
                    const int levels = apart(shown.pixelColor(x, y), idle.pixelColor(x, y));
                    // Beyond the rounding, the grab may differ from the idle scene by no more than
                    // three levels.
                    QVERIFY2(levels <= 3, qPrintable(QStringLiteral("the row shows at (%1, %2), beyond the group, %3 levels apart")
                                                         .arg(x).arg(y).arg(levels)));
                }
            }
        }
        // The first or last row of every layout covers at least two corners, so the loop must have
        // checked some.
        QVERIFY(cornersOnRow >= 2);
    }

    // A rounded control takes taps inside its rounded rectangle only: a click in a corner
    // beyond the rounding does nothing, one just inside it presses the control.
    void roundedControlsTapInsideTheirRounding_data()
    {
        // A control's QML start, the point clicked in the control's own coordinates, and whether
        // the click must reach it.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("taken");
        // Each start leaves its last brace open, so the test can append its own properties.
        const QList<std::pair<const char *, const char *>> controls{
            {"primary button", R"(VexPrimaryButtonStyle { text: "开始录屏")"},
            {"secondary button", R"(VexSecondaryButtonStyle { text: "查看示例"; minHeight: 44)"},
            {"squid row", R"(VexSquidSettingRow { title: "翻倍倍率"; detail: "仅翻倍 · 1 个节点"; valueText: "×2")"},
        };
        // Four points per control: two corners beyond the rounding, one just inside the top-left
        // rounding at (5, 5), and one on the top edge at (14, 1), past where the corner curves.
        for (const auto &[name, qml] : controls) {
            QTest::addRow("%s, corner beyond the rounding", name) << qml << QPointF(1.5, 1.5) << false;
            QTest::addRow("%s, far corner beyond the rounding", name) << qml << QPointF(-1.5, -1.5) << false;
            QTest::addRow("%s, by the corner inside", name) << qml << QPointF(5, 5) << true;
            QTest::addRow("%s, top edge", name) << qml << QPointF(14, 1) << true;
        }
    }
    void roundedControlsTapInsideTheirRounding()
    {
        QFETCH(QString, control);
        // The control's type and first properties, then the test's own.
        load(QStringLiteral("Item { property int clicks: 0\n%1; objectName: \"control\"; x: 20; y: 20; width: 240; "
                            "onClicked: parent.clicks++ } }").arg(control), 280, 200);
        // Grabbing forces a layout, so the control has its final height before points are mapped.
        m_view->window()->grabWindow(); // lay out
        QQuickItem *button = item("control");
        // Negative coordinates count from the far corner.
        QPointF at = FETCHED(QPointF, at);
        // A negative point counts from the bottom-right corner. For example, (-1.5, -1.5) on a 240
        // × 50 control becomes (238.5, 48.5).
        if (at.x() < 0)
            at = QPointF(button->width() + at.x(), button->height() + at.y());
        QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, button->mapToScene(at).toPoint());
        m_view->settle();
        // A click beyond the rounding must count nothing; one inside must count one.
        QCOMPARE(m_view->root()->property("clicks").toInt(), FETCHED(bool, taken) ? 1 : 0);
    }

    // The mark is clipped to its rounded corners whatever its picture: an opaque square shows
    // inside them only.
    void brandMarkIsRounded()
    {
        // The temporary folder holds an opaque red 100 × 100 picture, with no alpha of its own,
        // for the mark to show.
        QTemporaryDir folder;
        QImage square(100, 100, QImage::Format_RGB32);
        square.fill(Qt::red);
        const QString picture = folder.filePath("square.png");
        QVERIFY(square.save(picture));
        const QColor page(32, 48, 64);
        load(QStringLiteral(R"(Rectangle {
            color: "%1"
            VexBrandMark { objectName: "mark"; x: 20; y: 20; size: 100; source: "%2" }
        })").arg(page.name(), QUrl::fromLocalFile(picture).toString()));
        QQuickItem *mark = item("mark");
        QImage drawn;
        // Waits until the middle of the mark is red, since the picture may show only after a few
        // frames. The last grab is kept for the checks below.
        QTRY_VERIFY((drawn = m_view->grab()).pixelColor(mark->mapToScene(QPointF(50, 50)).toPoint()) == QColor(Qt::red));
        // Radius 24: (2, 2) lies outside the rounding, (10, 10) just inside it.
        QCOMPARE(drawn.pixelColor(mark->mapToScene(QPointF(2, 2)).toPoint()), page);
        // The far corner at (97, 97) mirrors (2, 2).
        QCOMPARE(drawn.pixelColor(mark->mapToScene(QPointF(97, 97)).toPoint()), page);
        QCOMPARE(drawn.pixelColor(mark->mapToScene(QPointF(10, 10)).toPoint()), QColor(Qt::red));
    }

    // The mark at its small sizes is drawn smooth: inside its rounding it matches the picture
    // scaled down by an area-averaging filter, not a few of its pixels picked out (steps).
    void brandMarkIsSmooth_data()
    {
        // The mark sizes the lobby and the login screen use.
        QTest::addColumn<int>("size");
        QTest::newRow("lobby, 30") << 30;
        QTest::newRow("login, 72") << 72;
    }
    void brandMarkIsSmooth()
    {
        QFETCH(int, size);
        const QColor page(32, 48, 64);
        // The mark is drawn with its own picture this time, at (10, 10) in a window 20 wider and
        // taller than the mark.
        load(QStringLiteral(R"(Rectangle {
            color: "%1"
            VexBrandMark { objectName: "mark"; x: 10; y: 10; size: %2 }
        })").arg(page.name()).arg(size), size + 20, size + 20);
        // The mark's own picture, read from the module's resources.
        QImage picture(QStringLiteral(":/qt/qml/Tavrin/Vex/Assets/BrandMarkVex.png"));
        QVERIFY(!picture.isNull());
        // The expected drawing: the page colour, with the picture over it scaled by Qt's smooth
        // filter, keeping its aspect, at the top left.
        QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(page);
        QPainter(&expected).drawImage(0, 0, picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The mean and the largest difference of a channel, in levels of 255.
        const auto difference = [&] {
            // The grab, cropped to the mark's square.
            const QImage drawn = m_view->grab().copy(10, 10, size, size);
            // Only well inside the rounding, where the clip has no part in it.
            const double r = size * 0.24, inset = 2;
            double sum = 0;
            int count = 0, largest = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    // How far the pixel's centre lies past the square inside the four rounding
                    // centres, in x and in y. Inside that square both values are zero.
                    const double dx = std::max({r - x - 0.5, x + 0.5 - (size - r), 0.0});
                    const double dy = std::max({r - y - 0.5, y + 0.5 - (size - r), 0.0});
                    // A pixel further from its rounding centre than r − 2 is skipped. For example,
                    // at size 30 the pixel (0, 0) lies about 9.5 out against a limit of 5.2, while
                    // (15, 15) lies at 0 and is kept.
                    if (std::hypot(dx, dy) > r - inset)
                        continue;
                    const QColor a = drawn.pixelColor(x, y), b = expected.pixelColor(x, y);
                    // Each pixel adds three channel differences to the mean's sum and count, and
                    // may raise the largest.
                    for (const int channel : {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                              std::abs(a.blue() - b.blue())}) {
                        sum += channel;
                        largest = std::max(largest, channel);
                        ++count;
                    }
                }
            // The count is never zero, because the middle of the mark always passes the test
            // above.
            return std::pair{sum / count, largest};
        };
        // Wait for the picture to be drawn, then compare: a difference of a few levels is the
        // filters' own; a stepped picture is far off along its edges.
        QTRY_VERIFY(difference().first < 40);
        const auto [mean, largest] = difference();
        // Smooth scaling differs by under 3 levels on average and under 64 at any channel. A
        // picture scaled by picking pixels is far off along its edges.
        QVERIFY2(mean < 3 && largest < 64, qPrintable(QStringLiteral("mean difference %1, largest %2 levels").arg(mean).arg(largest)));
    }

    void viewThatFits_data()
    {
        // The window width, and the index of the candidate expected to show.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("chosen");
        // Fitting means an ideal width no greater than the width given, so 300 at 300 still picks
        // the first candidate.
        QTest::newRow("wide: side by side") << 320 << 0;
        QTest::newRow("exactly fits") << 300 << 0;
        QTest::newRow("narrow: stacked") << 200 << 1;
        // When no candidate fits, the last one shows.
        QTest::newRow("nothing fits: the last") << 100 << 1;
    }
    // The first candidate whose ideal width fits is shown, the others are hidden.
    void viewThatFits()
    {
        QFETCH(int, width);
        load(QStringLiteral(R"(VexViewThatFits {
            Item { objectName: "wide"; implicitWidth: 300; implicitHeight: 20 }
            Item { objectName: "narrow"; implicitWidth: 150; implicitHeight: 40 }
        })"), width, 200);
        // The root reports the index of the candidate it chose.
        QTEST(m_view->root()->property("chosenIndex").toInt(), "chosen");
        const bool wide = FETCHED(int, chosen) == 0;
        QCOMPARE(item("wide")->isVisible(), wide);
        QCOMPARE(item("narrow")->isVisible(), !wide);
        // The root's implicit height follows the chosen candidate.
        QCOMPARE(m_view->root()->implicitHeight(), wide ? 20.0 : 40.0);
        // The chosen candidate is stretched to the full width.
        QCOMPARE((wide ? item("wide") : item("narrow"))->width(), double(width));
    }

    // --- Scrolling pages -------------------------------------------------------------------

    // A page's indicator is hidden at rest, shows in the page's colour while the page scrolls
    // and fades out once the page rests again.
    void scrollIndicatorOnlyWhileScrolling_data()
    {
        // The component to load, and the objectName of its scrolling view.
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QString>("scroll");
        QTest::newRow("lobby") << "VexContentView {}" << "lobbyScroll";
        QTest::newRow("game page") << R"(VexGamePageView { gameID: "holdem"; starter: BroadcastStarter {} })" << "gameScroll";
        QTest::newRow("account page") << "VexAccountView {}" << "accountScroll";
        QTest::newRow("login") << "VexLoginView {}" << "loginScroll";
    }
    void scrollIndicatorOnlyWhileScrolling()
    {
        // A window only 400 high, so every page's content runs past it.
        load(FETCHED(QString, qml), 390, 400);
        m_view->window()->grabWindow(); // lay out
        QQuickItem *scroll = item(FETCHED(QString, scroll));
        // The content must be taller than the view, or there would be nothing to scroll.
        QVERIFY(scroll->property("contentHeight").toReal() > scroll->height());
        QQuickItem *bar = ViewHarness::within(scroll, "scrollIndicatorBar");
        QVERIFY(bar);
        // At rest the indicator is fully transparent.
        QCOMPARE(bar->opacity(), 0.0);
        // Starts a flick of 2000 pixels per second on the vertical axis, by the Flickable's own
        // method.
        QMetaObject::invokeMethod(scroll, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -2000));
        QVERIFY(scroll->property("moving").toBool());
        // The indicator shows at full opacity at once, with no fade in.
        QCOMPARE(bar->opacity(), 1.0);
        const QColor colour = VexHarness::color(bar, "color");
        // Its colour is textSecondary at alpha 0.5.
        QCOMPARE(colour.rgb(), token("textSecondary").rgb());
        QVERIFY(std::abs(colour.alphaF() - 0.5) < 0.005);
        // Stopping the flick ends the motion at once, but the indicator fades out over time, hence
        // the polling wait.
        QMetaObject::invokeMethod(scroll, "cancelFlick");
        QVERIFY(!scroll->property("moving").toBool());
        QTRY_COMPARE(bar->opacity(), 0.0);
    }

    // --- Root navigation -------------------------------------------------------------------

    void accountPushedTwiceShowsTwoPages()
    {
        load(QStringLiteral("VexContentView {}"));
        QCOMPARE(pages(), QStringList{"vexLobby"});
        // Pushing the same route twice keeps both entries. The path holds duplicates, and each
        // gets its own page.
        call("push", QStringLiteral("account"));
        call("push", QStringLiteral("account"));
        QCOMPARE(path(), (QStringList{"account", "account"}));
        QCOMPARE(pages(), (QStringList{"vexLobby", "vexAccountPage", "vexAccountPage"}));
    }

    void enteringAGameReplacesThePath()
    {
        load(QStringLiteral("VexContentView {}"));
        // Builds a deeper path, so that entering a game must drop more than one page.
        setPath({"game/holdem", "feedback"});
        QCOMPARE(pages(), (QStringList{"vexLobby", "vexGamePage:holdem", "vexFeedbackPage"}));
        call("enterGame", QStringLiteral("pineapple"));
        // The model's test double records the call with its argument.
        QCOMPARE(m_fakes.model.calls.last(), QString("enterGame(pineapple)"));
        // The whole path is replaced by the one game route, not pushed on top.
        QCOMPARE(path(), QStringList{"game/pineapple"});
        QCOMPARE(pages(), (QStringList{"vexLobby", "vexGamePage:pineapple"}));
        // The back control of the game page leads to the lobby, not to the other game.
        m_view->tap(ViewHarness::within(currentPage(), "vexBackButton"));
        settleStack();
        // Back from the game page leaves the lobby with an empty path.
        QCOMPARE(path(), QStringList{});
        QCOMPARE(pages(), QStringList{"vexLobby"});
    }

    // A route without a page in the table pushes nothing: the table throws, which the engine
    // reports as a warning at the table's line, the kind every screen suite fails on.
    void unknownRouteOpensNoPage()
    {
        load(QStringLiteral("VexContentView {}"));
        setPath({"account"});
        // The ignore must be registered before the warning is printed, so it comes before the
        // setPath that causes it. The `$` means the message must end right after the route's name.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
            R"(VexRouteDestinations\.qml:\d+: Error: no page for the route "settings"$)"));
        // Only the unknown route is added. The account page already on the stack stays, and no
        // page follows it.
        setPath({"account", "settings"});
        QCOMPARE(pages(), (QStringList{"vexLobby", "vexAccountPage"}));
    }

    void refusedGameKeepsThePath()
    {
        load(QStringLiteral("VexContentView {}"));
        setPath({"game/holdem"});
        // The model's test double refuses the next enterGame.
        m_fakes.model.enterGameResult = false;
        call("enterGame", QStringLiteral("pineapple"));
        // After a refusal the path and the pages are as before.
        QCOMPARE(path(), QStringList{"game/holdem"});
        QCOMPARE(pages(), (QStringList{"vexLobby", "vexGamePage:holdem"}));
    }

    void backTitleNamesThePageBelow()
    {
        load(QStringLiteral("VexContentView {}"));
        setPath({"account", "game/holdem"});
        // The back button's parent is the bar that holds the back title.
        QQuickItem *bar = ViewHarness::within(currentPage(), "vexBackButton")->parentItem();
        // The game page's back title names the account page under it.
        QCOMPARE(bar->property("backTitle").toString(), QString("账号"));
        call("pop");
        bar = ViewHarness::within(currentPage(), "vexBackButton")->parentItem();
        // After the pop, the account page's back title names the lobby, and its own title is "账号".
        QCOMPARE(bar->property("backTitle").toString(), QString("游戏大厅"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(currentPage(), "vexNavigationTitle")), QString("账号"));
    }

    void escapeGoesBackAPage()
    {
        load(QStringLiteral("VexContentView {}"));
        // Activated and waited for, so that the key clicks reach the window.
        m_view->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
        setPath({"account", "feedback"});
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        settleStack();
        QCOMPARE(path(), QStringList{"account"});
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        settleStack();
        QCOMPARE(path(), QStringList{});
        QTest::keyClick(m_view->window(), Qt::Key_Escape); // nothing left to pop
        settleStack();
        // The pages are checked rather than the path, because the path was already empty; the
        // lobby stays under a third Escape.
        QCOMPARE(pages(), QStringList{"vexLobby"});
    }

    // While a sheet or menu is open Escape never goes back a page under it (the sheet itself
    // decides whether Escape closes it); with it closed, Escape goes back again.
    void escapeLeavesThePageUnderAnOpenSheet_data()
    {
        // The sheet's close policy, written into its QML as a Popup enum.
        QTest::addColumn<QString>("closePolicy");
        QTest::newRow("closes on Escape") << "Popup.CloseOnEscape";
        QTest::newRow("stays open") << "Popup.NoAutoClose";
    }
    void escapeLeavesThePageUnderAnOpenSheet()
    {
        load(QStringLiteral("VexContentView {}"));
        m_view->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
        setPath({"account"});
        QQmlComponent sheet(m_engine);
        // A bare Popup that takes the focus, so that Escape goes to it first.
        sheet.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls.Basic\n"
                                     "Popup { width: 200; height: 200; focus: true; closePolicy: %1 }")
                          .arg(FETCHED(QString, closePolicy)).toUtf8(),
                      QUrl());
        // The sheet is parented to the current page through an initial property, so it opens over
        // the account page.
        std::unique_ptr<QObject> popup(sheet.createWithInitialProperties({{"parent", QVariant::fromValue(currentPage())}}));
        QVERIFY(popup);
        QMetaObject::invokeMethod(popup.get(), "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        // With CloseOnEscape the sheet closes itself here; with NoAutoClose it stays open. Either
        // way the page under it stays.
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        settleStack();
        QCOMPARE(path(), QStringList{"account"});
        // The sheet is closed explicitly in both rows, and the test waits until it is no longer
        // visible.
        QMetaObject::invokeMethod(popup.get(), "close");
        QTRY_VERIFY(!popup->property("visible").toBool());
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        settleStack();
        // With the sheet gone, Escape pops the account page again.
        QCOMPARE(path(), QStringList{});
    }

    void pruning_data()
    {
        // The path before, the open platforms set on the model's double, and the path expected
        // after.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QStringList>("after");
        // All four platforms, the set the same-set row sets again.
        const QStringList all{"wpk", "aa", "ypk", "hh"};
        QTest::newRow("closed game with feedback above") << QStringList{"game/pineapple", "feedback"}
                                                         << QStringList{"wpk", "aa"} << QStringList{};
        QTest::newRow("closed game under the account") << QStringList{"account", "game/pineapple"}
                                                       << QStringList{"wpk"} << QStringList{};
        // A path with no game loses nothing, even when every platform closes.
        QTest::newRow("account only, nothing open") << QStringList{"account"} << QStringList{} << QStringList{"account"};
        // With only hh open, the pineapple page and the page above it stay.
        QTest::newRow("game still open on one platform") << QStringList{"game/pineapple", "account"}
                                                         << QStringList{"hh"} << QStringList{"game/pineapple", "account"};
        QTest::newRow("same set again") << QStringList{"game/holdem"} << all << QStringList{"game/holdem"};
    }
    // A change of the open platforms drops the pushed pages when a game on the path closed;
    // the unsent report stays with the root.
    void pruning()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        load(QStringLiteral("VexContentView {}"));
        setPath(before);
        // An unsent report's description and day, set on the root, must outlive the pruning.
        m_view->root()->setProperty("logDesc", "画面卡住");
        m_view->root()->setProperty("logDay", "2026-12-15");
        // Changes the open platforms on the test double, which is what the root reacts to.
        m_fakes.setOpenPlatforms(FETCHED(QStringList, open));
        settleStack();
        QCOMPARE(path(), after);
        // The stack holds the lobby plus one page per route left.
        QCOMPARE(pages().size(), after.size() + 1);
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("画面卡住"));
        QCOMPARE(m_view->root()->property("logDay").toString(), QString("2026-12-15"));
    }

    // The first show never prunes: only a change of the open set does.
    void firstShowKeepsAClosedGame()
    {
        // The platforms are set before the root exists. With only wpk open, pineapple counts as
        // closed, as in the pruning rows.
        m_fakes.setOpenPlatforms({"wpk"});
        load(QStringLiteral("VexContentView { initialPath: [\"game/pineapple\"] }"));
        settleStack();
        QCOMPARE(path(), QStringList{"game/pineapple"});
        // Loaded this way, the closed game's page is still shown.
        QCOMPARE(pages(), (QStringList{"vexLobby", "vexGamePage:pineapple"}));
    }

    void pagesShareTheRootsStarter()
    {
        load(QStringLiteral("VexContentView {}"));
        setPath({"game/holdem", "feedback"});
        // The root's starter, which every page below must share as the very same object.
        QObject *starter = m_view->root()->property("starter").value<QObject *>();
        QVERIFY(starter);
        QCOMPARE(currentPage()->property("starter").value<QObject *>(), starter);
        QCOMPARE(m_view->find("vexLobby")->property("starter").value<QObject *>(), starter);
        // The hidden picker, which is not on the stack, gets the same starter too.
        QCOMPARE(m_view->find("vexHiddenPicker")->property("starter").value<QObject *>(), starter);
    }
};

// QTEST_MAIN builds main with an application object and runs the private slots. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(VexKitTest)
#include "tst_vexkit.moc"
