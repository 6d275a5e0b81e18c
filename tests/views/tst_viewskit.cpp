// What every screen of the default edition is built on, offscreen: the symbols the screens of both
// editions name draw a glyph, every scrolling page shows its edition's indicator only while it
// scrolls, no screen of the gallery shows a text as markup or reads wrongly to a screen reader,
// and the model's test doubles follow the real types.

#include "GalleryScenes.h"
#include "QmlTypes.h"
#include "ScreenReader.h"
#include "ViewsSuite.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

namespace {

// The operations a type offers to QML ("result name(arguments)"), declared by the type itself.
QStringList invokables(const QMetaObject &meta)
{
    QStringList out;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Method && !(method.attributes() & QMetaMethod::Cloned))
            out << QString::fromLatin1(method.typeName()) + QLatin1Char(' ') + QString::fromLatin1(method.methodSignature());
    }
    out.sort();
    return out;
}

// The properties a type declares itself ("type name").
QStringList properties(const QMetaObject &meta)
{
    QStringList out;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        out << QString::fromLatin1(meta.property(i).typeName()) + QLatin1Char(' ') + QString::fromLatin1(meta.property(i).name());
    out.sort();
    return out;
}

} // namespace

class ViewsKitTest final : public ViewsSuite
{
    Q_OBJECT

private slots:
    // --- Symbols -----------------------------------------------------------------------

    // Every system symbol name the screens of both editions use draws a glyph of the bundled
    // icon font, or is one of the few that Symbol draws itself.
    void symbolsAreMapped()
    {
        QSet<QString> names;
        // Dotted names anywhere, and one-word names given to a symbol or name property.
        const QRegularExpression literal(QStringLiteral(
            "\"([a-z]+(?:\\.[a-z0-9]+)+)\"|\\b(?:symbol|name)\\s*:\\s*\"([a-z]+)\""));
        QDirIterator files(QStringLiteral(TAVRIN_VIEWS_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const auto &match : literal.globalMatch(QString::fromUtf8(file.readAll())))
                names << (match.hasCaptured(1) ? match.captured(1) : match.captured(2));
        }
        QVERIFY(names.contains("exclamationmark.triangle.fill"));
        QVERIFY(names.contains("arrow.triangle.2.circlepath")); // a Vex one
        QVERIFY(names.contains("bolt")); // a one-word name
        QRawFont font(QStringLiteral(":/qt/qml/Tavrin/Views/fonts/materialdesignicons-webfont.ttf"), 16);
        QVERIFY(font.isValid());
        for (const QString &name : std::as_const(names)) {
            load(QStringLiteral("Symbol { name: \"%1\" }").arg(name));
            QVERIFY2(m_view->root()->property("mapped").toBool(), qPrintable("unmapped symbol " + name));
            if (m_view->root()->property("drawn").toBool())
                continue; // drawn by Symbol itself (the Vex kit suite checks the drawing)
            const QString glyph = ViewHarness::text(m_view->root());
            QVERIFY2(font.supportsCharacter(glyph.toUcs4().value(0)), qPrintable("no glyph for " + name));
        }
    }

    // --- Scrolling pages ----------------------------------------------------------------

    // A page's indicator is hidden at rest, shows in the page's colour while the page scrolls
    // and fades out once the page rests again.
    void scrollIndicatorOnlyWhileScrolling_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::newRow("lobby") << "ContentView {}";
        QTest::newRow("login") << "LoginView {}";
    }
    void scrollIndicatorOnlyWhileScrolling()
    {
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->load(FETCHED(QString, qml), 390, 400));
        m_view->window()->grabWindow(); // lay out
        QQuickItem *bar = item("scrollIndicatorBar");
        QVERIFY(bar);
        QQuickItem *scroll = bar->parentItem()->parentItem(); // the indicator's page
        QVERIFY(scroll->property("contentHeight").toReal() > scroll->height());
        QCOMPARE(bar->opacity(), 0.0);
        QMetaObject::invokeMethod(scroll, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -2000));
        QVERIFY(scroll->property("moving").toBool());
        QCOMPARE(bar->opacity(), 1.0);
        const QColor colour = colorOf(bar);
        QVERIFY2(sameColor(colour, QColor(240, 235, 225)), qPrintable(colour.name())); // Theme.text
        QVERIFY(std::abs(colour.alphaF() - 0.4) < 0.005);
        QMetaObject::invokeMethod(scroll, "cancelFlick");
        QVERIFY(!scroll->property("moving").toBool());
        QTRY_COMPARE(bar->opacity(), 0.0);
    }

    // Every scrolling page of both editions attaches its edition's indicator, never the
    // controls' own (a grey bar) nor a scroll bar.
    void scrollingPagesUseTheirEditionsIndicator()
    {
        QDirIterator files(QStringLiteral(TAVRIN_VIEWS_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        const QRegularExpression attached(QStringLiteral("Scroll(?:Indicator|Bar)\\.vertical\\s*:\\s*(\\w+)"));
        int pages = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString want = path.contains(QLatin1String("/Vex/")) ? QStringLiteral("VexScrollIndicator")
                                                                      : QStringLiteral("PageScrollIndicator");
            for (const auto &match : attached.globalMatch(QString::fromUtf8(file.readAll()))) {
                QVERIFY2(match.captured(1) == want, qPrintable(path + ": " + match.captured(0)));
                ++pages;
            }
        }
        QVERIFY(pages > 0);
    }

    // --- Every screen -----------------------------------------------------------------

    // No text shown anywhere in a scene of the gallery reads markup.
    void everyShownTextIsPlain_data() { addSceneRows(galleryScenes()); }
    void everyShownTextIsPlain()
    {
        ViewHarness &view = loadScene(galleryScenes().at(FETCHED(int, scene)));
        const QList<QQuickItem *> texts = ViewHarness::shownTexts(view.window()->contentItem());
        QVERIFY(!texts.isEmpty());
        QStringList marked;
        for (const QQuickItem *text : texts)
            if (ViewHarness::readsMarkup(text))
                marked << (text->objectName().isEmpty() ? ViewHarness::text(text) : text->objectName());
        QVERIFY2(marked.isEmpty(), qPrintable(QStringLiteral("read as markup: ") + marked.join(QStringLiteral(", "))));
    }

    // Every scene of the gallery reads to a screen reader as it shows: each text with its own
    // words, each control and field named with its state, no heading without a name, nothing
    // of the page behind an open sheet. The placeholders are the fields' names.
    void everySceneReadsAsShown_data() { addSceneRows(galleryScenes()); }
    void everySceneReadsAsShown()
    {
        ViewHarness &view = loadScene(galleryScenes().at(FETCHED(int, scene)));
        const QStringList placeholders{"邮箱", "验证码", "请描述问题、出现过程和大概时间"};
        QCOMPARE(ScreenReader(view.window()).faults(placeholders).join(QLatin1Char('\n')), QString());
    }

    // The elements read word for word as the screens name them: field names, the node sheet's
    // and steppers' buttons, the day picker, the support link, the banners (a notification,
    // which a reader speaks as it shows), the headings.
    void elementsReadWordForWord_data()
    {
        addReadingColumns();
        const int button = QAccessible::Button, heading = QAccessible::Heading;
        const int field = QAccessible::EditableText;
        QTest::newRow("e-mail field") << "login-empty" << "emailField/fieldEditor" << field << "邮箱" << false << true;
        QTest::newRow("code field") << "login-empty" << "codeField/fieldEditor" << field << "验证码" << false << true;
        QTest::newRow("send code, no address") << "login-empty" << "sendButton" << button << "发送验证码" << true << true;
        QTest::newRow("login, no code sent") << "login-empty" << "loginButton" << button << "登录" << true << true;
        QTest::newRow("login, code sent") << "login-code-sent" << "loginButton" << button << "登录" << false << true;
        QTest::newRow("page title") << "game-wpk" << "navTitle" << heading << "德州扑克" << false << true;
        QTest::newRow("support link") << "game-wpk" << "supportLink" << int(QAccessible::Link) << "127.0.0.1" << false << true;
        QTest::newRow("day picker") << "lobby-last-game" << "dayMenuButton" << button << "日志日期 12-15" << false << true;
        QTest::newRow("description") << "lobby-last-game" << "descEditor" << field << "请描述问题、出现过程和大概时间"
                                     << false << true;
        QTest::newRow("banner") << "lobby-banner-server" << "serverBanner" << int(QAccessible::Notification)
                                << "安装包未配置云识别服务器\n请安装最新版本后再开始录屏。" << false << true;
        QTest::newRow("node count") << "sheet-multipliers" << "count_3" << button << "3 个节点,已选" << false << true;
        QTest::newRow("node value") << "sheet-multipliers" << "node_1/value_3" << button << "第 2 个节点 3 倍,已选"
                                    << false << true;
        QTest::newRow("value under the floor") << "sheet-multipliers" << "node_1/value_2" << button << "第 2 个节点 2 倍"
                                               << true << true;
        QTest::newRow("sheet title") << "sheet-multipliers" << "squidMultiplierSheet/sheetTitle" << heading << "翻倍倍率"
                                     << false << true;
        QTest::newRow("cancel") << "sheet-multipliers" << "cancelButton" << button << "取消" << false << true;
        QTest::newRow("held count down") << "sheet-aa-table" << "row_0/heldStepper/decrement" << button << "减少 持有 3 条"
                                         << false << true;
        QTest::newRow("multiplier up") << "sheet-aa-table" << "row_1/multiplierStepper/increment" << button << "增加 ×3"
                                       << false << true;
        QTest::newRow("example done") << "sheet-example-wpk" << "exampleDone" << button << "完成" << false << true;
        QTest::newRow("example title") << "sheet-example-aa" << "exampleTitle" << heading << "AaPoker 牌桌设置示例" << false
                                       << true;
    }
    void elementsReadWordForWord()
    {
        loadScene(galleryScenes(), FETCHED(QString, scene));
        checkReading(FETCHED(QString, path), FETCHED(int, role), FETCHED(QString, name), FETCHED(bool, disabled),
                     FETCHED(bool, whole));
    }

    void sheetHidesThePage_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("open");
        QTest::newRow("node sheet") << "SquidSettingsCard { width: 390 }" << "wpk" << "multiplierRow";
        QTest::newRow("AA table sheet") << "SquidSettingsCard { width: 390 }" << "aa" << "aaTableRow";
        QTest::newRow("example sheet") << "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }" << "wpk"
                                       << "showExampleButton";
    }
    void sheetHidesThePage()
    {
        model().set("platform", FETCHED(QString, platform));
        load(FETCHED(QString, qml), 390, 844);
        checkSheetHidesThePage(FETCHED(QString, open));
    }

    // --- Test doubles -------------------------------------------------------------------

    // The doubles offer what the real types offer to the screens, no more and no less.
    void doublesFollowTheRealTypes()
    {
        QStringList modelProperties;
        for (int i = AppModel::staticMetaObject.propertyOffset(); i < AppModel::staticMetaObject.propertyCount(); ++i)
            modelProperties << QString::fromLatin1(AppModel::staticMetaObject.property(i).name());
        modelProperties.sort();
        QStringList fakeProperties = model().keys();
        fakeProperties.sort();
        QCOMPARE(fakeProperties, modelProperties);
        QCOMPARE(invokables(FakeAppModel::staticMetaObject), invokables(AppModel::staticMetaObject));
        QCOMPARE(properties(FakeRemoteHUD::staticMetaObject), properties(RemoteHUD::staticMetaObject));
        QCOMPARE(invokables(FakeRemoteHUD::staticMetaObject), invokables(RemoteHUD::staticMetaObject));
        QCOMPARE(invokables(FakeDiagFile::staticMetaObject), invokables(DiagFileQml::staticMetaObject));
    }
};

QTEST_MAIN(ViewsKitTest)
#include "tst_viewskit.moc"
