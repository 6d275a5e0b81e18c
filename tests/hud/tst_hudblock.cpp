/*
 * Drives the overlay's block layout through HUDPipViewController and checks what it lays out:
 * where the dot and labels sit on a 128 by 96 unit grid scaled to the view, which text, colour,
 * weight and pill a frame gets, how text is fitted by shrinking the font and then cutting it, when
 * the first-use guide replaces the labels, and how a frame renders to an image. Each case builds a
 * controller, loads its view, shows a frame and then sets the size, and only then reads back the
 * label and box models. Guide state lives in the shared settings, so init marks both guides done
 * before every test, and only the guide tests clear them.
 */
#include <AppSettings.h>
#include <HUDPipViewController.h>
#include <SettingKeys.h>
#include <UserDefaults.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

#include <cmath>

namespace {

// Divides each 0–255 channel into a float fraction and makes the colour opaque, so exact QCOMPARE
// checks against colours built from floats can pass.
QColor rgb255(int r, int g, int b)
{
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

// Builds a local frame with detail "BTN"; the guide tests look for that detail in the info label
// and the strip message when no guide is shown.
HUDFrame frameOf(PipState state, const QString &text, const QString &platform = QStringLiteral("wpk"))
{
    HUDFrame frame = HUDFrame::local(text, state, QStringLiteral("BTN"), 0);
    frame.platform = platform;
    return frame;
}

// Both first-use guides of the overlay done, as the game page records them; or neither, as on a
// fresh device (the settings keep a done guide done).
void setGuidesDone(bool done)
{
    if (done) {
        AppSettings::shared().setPipGuideDone();
        AppSettings::shared().setPipStripGuideDone();
        return;
    }
    // Clearing has to remove the keys from the standard store directly, because the settings only
    // offer a way to mark a guide done.
    for (const QString &key : {SettingKeys::pipGuideDone, SettingKeys::pipStripGuideDone})
        UserDefaults::standard().remove(key);
}

// The colour plays no part in the width; it is there only to build the AttributedText.
qreal widthOf(const QString &text, const QFont &font)
{
    return AttributedText(text, font, Qt::white).width();
}

} // namespace

// Needed before std::optional<QColor> can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(std::optional<QColor>)

// A loaded content view showing `frame` at `size` in the block layout.
struct BlockView
{
    // The size is set last, so the frame is laid out at that size; tooSmallLaysNothingOut depends
    // on that first layout at full size.
    BlockView(const HUDFrame &frame, QSizeF size)
    {
        view.loadViewIfNeeded();
        view.show(frame);
        view.setViewSize(size);
    }
    HUDPipViewController view;
};

class TestHUDBlock : public QObject
{
    Q_OBJECT
private slots:
    // Marks both guides done before every test, so the guide never takes over the labels unless a
    // test clears it.
    void init() { setGuidesDone(true); }

    void grid_data();
    void grid();
    void tooSmallLaysNothingOut_data();
    void tooSmallLaysNothingOut();
    void apply_data();
    void apply();
    void pillFitting_data();
    void pillFitting();
    void textFitting_data();
    void textFitting();
    void modeAndInfo_data();
    void modeAndInfo();
    void oneLineLabelsShrinkThenCut_data();
    void oneLineLabelsShrinkThenCut();
    void guides_data();
    void guides();
    void guideLeavesWhenTheWindowShrinks();
    void rendersWithoutAWindow();
    void textsBeyondWhatShowsAreCutBeforeLayout_data();
    void textsBeyondWhatShowsAreCutBeforeLayout();
};

// The unit is min(height / 96, width / 128), and the origin centres the 128 by 96 unit grid in the
// view.
void TestHUDBlock::grid_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<qreal>("unit");
    QTest::addColumn<QPointF>("origin");

    QTest::newRow("preferred 400x300") << QSizeF(400, 300) << 3.125 << QPointF(0, 0);
    // With 300x300 the unit is 300 / 128 = 2.34375. The grid is then 225 high, so it starts (300 −
    // 225) / 2 = 37.5 down.
    QTest::newRow("square 300x300") << QSizeF(300, 300) << 2.34375 << QPointF(0, 37.5);
    // With 800x300 the height sets the unit, 3.125, so the 400-wide grid starts (800 − 400) / 2 =
    // 200 across.
    QTest::newRow("wide 800x300") << QSizeF(800, 300) << 3.125 << QPointF(200, 0);
    QTest::newRow("smallest 160x120") << QSizeF(160, 120) << 1.25 << QPointF(0, 0);
}

void TestHUDBlock::grid()
{
    QFETCH(QSizeF, size);
    QFETCH(qreal, unit);
    QFETCH(QPointF, origin);

    BlockView b(frameOf(PipState::thinking, QStringLiteral("计算中")), size);
    const qreal u = unit, ox = origin.x(), oy = origin.y();
    // The dot is 7 units square with a corner radius of half its side, so it is drawn round.
    QCOMPARE(b.view.dot().frame, QRectF(ox + 9 * u, oy + 12.5 * u, 7 * u, 7 * u));
    QCOMPARE(b.view.dot().cornerRadius, 3.5 * u);
    QCOMPARE(b.view.mainLabel().frame, QRectF(ox + 9 * u, oy + 27 * u, 110 * u, 61 * u));
    QCOMPARE(b.view.infoLabel().font.pointSizeF(), 12 * u);
}

// Each size is 19 in one dimension or empty, and each is too small for a layout.
void TestHUDBlock::tooSmallLaysNothingOut_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("19 wide") << QSizeF(19, 200);
    QTest::newRow("19 high") << QSizeF(200, 19);
    QTest::newRow("empty") << QSizeF(0, 0);
}

void TestHUDBlock::tooSmallLaysNothingOut()
{
    QFETCH(QSizeF, size);
    BlockView b(frameOf(PipState::thinking, QStringLiteral("计算中")), QSizeF(400, 300));
    const HUDLabel main = b.view.mainLabel(), info = b.view.infoLabel();
    const HUDBox dot = b.view.dot();
    // The view is laid out at 400x300 first; after it shrinks, every frame must still be the one
    // from that layout.
    b.view.setViewSize(size);
    QCOMPARE(b.view.mainLabel().frame, main.frame);
    QCOMPARE(b.view.infoLabel().frame, info.frame);
    QCOMPARE(b.view.dot().frame, dot.frame);
}

void TestHUDBlock::apply_data()
{
    QTest::addColumn<HUDFrame>("frame");
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<std::optional<QColor>>("pill");
    QTest::addColumn<int>("weight");
    using C = std::optional<QColor>;

    // Raise on wpk is localized to 加注 and takes that platform's Raise button colour as a pill,
    // with white text.
    QTest::newRow("advice word on a pill") << frameOf(PipState::advice, "Raise") << "加注" << QColor(Qt::white)
                                           << C(rgb255(38, 166, 226)) << int(QFont::ExtraBold);
    QTest::newRow("advice outside the table") << frameOf(PipState::advice, "Limp") << "Limp"
                                              << HUDColors::adviceGold() << C() << int(QFont::ExtraBold);
    // When the mode is set, the main field is used instead of the text, and Bet on aa reads as 加注
    // with aa's Raise colour.
    HUDFrame aaBet = frameOf(PipState::advice, "ignored", "aa");
    aaBet.mode = "GTO";
    aaBet.main = "Bet 1/2";
    QTest::newRow("aa bet from main") << aaBet << "加注 1/2" << QColor(Qt::white) << C(rgb255(28, 156, 229))
                                      << int(QFont::ExtraBold);
    QTest::newRow("adjust settings in white") << frameOf(PipState::adjustSettings, "请先登录") << "请先登录"
                                              << QColor(Qt::white) << C() << int(QFont::Bold);
    QTest::newRow("net down in grey") << frameOf(PipState::netDown, "云识别断开·重连中") << "云识别断开·重连中"
                                      << HUDColors::mainGray() << C() << int(QFont::Bold);
    // An empty main line is shown as an ellipsis, not as nothing.
    QTest::newRow("empty main line") << frameOf(PipState::thinking, "") << "…" << HUDColors::mainGray() << C()
                                     << int(QFont::Bold);
    // An advice word is neither localized nor put on a pill unless the state is advice.
    QTest::newRow("advice word outside advice") << frameOf(PipState::out, "Fold") << "Fold"
                                                << HUDColors::mainGray() << C() << int(QFont::Bold);
}

void TestHUDBlock::apply()
{
    QFETCH(HUDFrame, frame);
    QFETCH(QString, mainText);
    QFETCH(QColor, color);
    QFETCH(std::optional<QColor>, pill);
    QFETCH(int, weight);

    BlockView b(frame, QSizeF(400, 300));
    QCOMPARE(b.view.mainText(), mainText);
    QCOMPARE(b.view.mainLabel().color, color);
    QCOMPARE(b.view.pillColor(), pill);
    // The pill is hidden exactly when the frame has no pill colour.
    QCOMPARE(b.view.advicePill().hidden, !pill.has_value());
    if (pill)
        QCOMPARE(b.view.advicePill().background, *pill);
    QCOMPARE(int(b.view.mainWeight()), weight);
    QCOMPARE(b.view.mainLabel().font.weight(), QFont::Weight(weight));
    QCOMPARE(b.view.infoLabel().text, frame.detail);
    QCOMPARE(b.view.dot().background, pipStateTint(frame.state));
    // The strip bar always stays hidden in the block layout.
    QVERIFY(b.view.stripBar().hidden);
    QVERIFY(!b.view.mainLabel().hidden);
}

void TestHUDBlock::pillFitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("one word at the largest size") << "Raise" << QSizeF(400, 300);
    QTest::newRow("a line that shrinks") << "Raise to 12.5BB then shove" << QSizeF(400, 300);
    QTest::newRow("too long for the smallest size") << "Call 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"
                                                    << QSizeF(400, 300);
    QTest::newRow("smallest window") << "All-in" << QSizeF(160, 120);
}

void TestHUDBlock::pillFitting()
{
    QFETCH(QString, text);
    QFETCH(QSizeF, size);

    BlockView b(frameOf(PipState::advice, text), size);
    // Works out the grid unit and origin the same way grid_data does, so the pill's position can
    // be checked at any size.
    const qreal u = std::min(size.height() / 96, size.width() / 128);
    const qreal ox = (size.width() - 128 * u) / 2, oy = (size.height() - 96 * u) / 2;
    // p is the pill's side padding, and a is the text width left inside the 110-unit main area, 90
    // units in all.
    const qreal p = 10 * u, a = 110 * u - 2 * p;
    const HUDLabel &label = b.view.mainLabel();
    const qreal fontSize = label.font.pointSizeF();
    const qreal measured = widthOf(label.text, label.font);

    QCOMPARE(label.numberOfLines, 1);
    QVERIFY(fontSize >= 11 * u - 1e-9 && fontSize <= 19 * u + 1e-9);
    // Above the 11-unit floor the text must fit, and a size half a point larger must not, so the
    // chosen size is the largest fitting one on a half-point step down from 19 units.
    if (fontSize > 11 * u + 1e-9) {
        QVERIFY(measured <= a);
        // The first size that fits: half a point larger did not.
        if (fontSize + 0.5 <= 19 * u + 1e-9)
            QVERIFY(widthOf(label.text, hudFont(fontSize + 0.5, QFont::ExtraBold)) > a);
    }
    // At the floor the text may overflow, so its share of the pill width is capped at a.
    const qreal t = std::min(a, std::ceil(measured));
    const QRectF pill = b.view.advicePill().frame;
    // Measured against the device the HUD uses for metrics; QFontMetricsF takes a non-const
    // pointer, hence the const_cast.
    const qreal h = 8 * u + std::ceil(QFontMetricsF(label.font, const_cast<QPaintDevice *>(hudMetricsDevice())).lineSpacing());
    QCOMPARE(pill.height(), h);
    QCOMPARE(pill.width(), 2 * p + t);
    QCOMPARE(pill.left(), ox + 9 * u);
    // The pill is centred on the middle of the main area: top 27 units plus half of its 61-unit
    // height.
    QCOMPARE(pill.center().y(), oy + 27 * u + 30.5 * u);
    QCOMPARE(b.view.advicePill().cornerRadius, h / 2);
    // The label sits inside the pill, inset by the padding on the left and right only.
    QCOMPARE(label.frame, pill.adjusted(p, 0, -p, 0));
}

void TestHUDBlock::textFitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("status line") << "云识别已连接·等待画面" << 2;
    QTest::newRow("short") << "请先登录" << 1;
    // 200 repeats of one character are too much for any size in the main area.
    QTest::newRow("long gateway text") << QString(200, QChar(0x724C)) << -1;
}

void TestHUDBlock::textFitting()
{
    QFETCH(QString, text);
    QFETCH(int, lines);

    BlockView b(frameOf(PipState::idle, text), QSizeF(400, 300));
    const qreal u = 3.125;
    const HUDLabel &label = b.view.mainLabel();
    QCOMPARE(label.numberOfLines, 0);
    QCOMPARE(label.alignment, Qt::AlignLeft);
    // The text may wrap without a limit, and each middle dot becomes a line break, so the status
    // line shows as two lines.
    QCOMPARE(label.text, QString(text).replace(QChar(0x00B7), QLatin1Char('\n')));
    const qreal size = label.font.pointSizeF();
    const QSizeF needed = AttributedText(label.text, label.font, Qt::white).boundingSize(110 * u);
    // When no size fits, the fitting stops at its 9-unit floor.
    if (lines < 0) {
        QCOMPARE(size, 9 * u); // nothing fits: the smallest size
        return;
    }
    // Otherwise the size lies between the floor and the 15-unit top, and the text wrapped at the
    // 110-unit width fits 61 units high.
    QVERIFY(size <= 15 * u && size > 9 * u);
    QVERIFY(std::ceil(needed.height()) <= 61 * u);
    QVERIFY(std::ceil(needed.width()) <= 110 * u);
    const qreal lineHeight = QFontMetricsF(label.font, const_cast<QPaintDevice *>(hudMetricsDevice())).lineSpacing();
    // Divides the wrapped height by one line's spacing and rounds, which gives the number of lines
    // shown.
    QCOMPARE(qRound(needed.height() / lineHeight), lines);
}

void TestHUDBlock::modeAndInfo_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("no mode") << "";
    QTest::newRow("short mode") << "GTO";
    QTest::newRow("mode wider than its cap") << "EXPLOITATIVE MODE 3";
}

void TestHUDBlock::modeAndInfo()
{
    QFETCH(QString, mode);
    HUDFrame frame = frameOf(PipState::advice, "Call");
    frame.mode = mode;
    frame.main = QStringLiteral("Check");
    BlockView b(frame, QSizeF(400, 300));
    const qreal u = 3.125;
    const HUDLabel &modeLabel = b.view.modeLabel();
    // The mode label's width is its measured text width, rounded up and capped at 64 units.
    const qreal w = std::min(64 * u, std::ceil(widthOf(mode, modeLabel.font)));
    QCOMPARE(modeLabel.text, mode);
    QCOMPARE(modeLabel.frame, QRectF(119 * u - w, 8 * u, w, 16 * u));
    QCOMPARE(modeLabel.alignment, Qt::AlignRight);
    // The info label runs from 21 units up to a 5-unit gap before the mode label, and its width
    // never goes below zero. With no mode that width is 98 units.
    QCOMPARE(b.view.infoLabel().frame, QRectF(21 * u, 8 * u, std::max(0.0, 119 * u - w - 5 * u - 21 * u), 16 * u));
    // With a mode set, the main field Check is shown as 让牌; without one, the frame text Call is
    // shown as 跟注.
    QCOMPARE(b.view.mainText(), mode.isEmpty() ? QStringLiteral("跟注") : QStringLiteral("让牌"));
}

// shrunk means the drawn font is smaller than the label's font, and cut means the line ends in an
// ellipsis.
void TestHUDBlock::oneLineLabelsShrinkThenCut_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("shrunk");
    QTest::addColumn<bool>("cut");

    QTest::newRow("fits") << "BTN" << QSizeF(400, 300) << false << false;
    QTest::newRow("shrinks at the smallest size") << "BTN vs BB · 100BB" << QSizeF(160, 120) << true << false;
    // Forty repeats of one character cannot fit even at the smallest scale, so the line is also
    // cut.
    QTest::newRow("cut below the minimum scale") << QString(40, QChar(0x724C)) << QSizeF(400, 300) << true << true;
}

void TestHUDBlock::oneLineLabelsShrinkThenCut()
{
    QFETCH(QString, detail);
    QFETCH(QSizeF, size);
    QFETCH(bool, shrunk);
    QFETCH(bool, cut);

    HUDFrame frame = frameOf(PipState::thinking, QStringLiteral("计算中"));
    frame.detail = detail;
    BlockView b(frame, size);
    const HUDLabel &info = b.view.infoLabel();
    // fittedLine is the text as it is drawn: the label's text at a smaller font and, if that still
    // does not fit, cut.
    const AttributedText drawn = info.fittedLine();
    QVERIFY(std::ceil(drawn.width()) <= std::ceil(info.frame.width()));
    // Compares the drawn font with the label's font; the scale never drops below 0.55.
    const qreal scale = drawn.runs().first().font.pointSizeF() / info.font.pointSizeF();
    QCOMPARE(scale < 1, shrunk);
    QVERIFY(scale >= 0.55 - 1e-9);
    QCOMPARE(drawn.string().endsWith(QStringLiteral("…")), cut);
    if (!cut)
        QCOMPARE(drawn.string(), detail);
}

// shown means the guide replaces the labels for that layout, state, size and guide setting.
void TestHUDBlock::guides_data()
{
    QTest::addColumn<bool>("done");
    QTest::addColumn<PipLayout>("layout");
    QTest::addColumn<PipState>("state");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("shown");

    QTest::newRow("block idle full size") << false << PipLayout::block << PipState::idle << QSizeF(300, 300) << true;
    QTest::newRow("block waiting at 170") << false << PipLayout::block << PipState::waiting << QSizeF(170, 128) << true;
    // 170x128 still shows the block guide and 169x127 does not.
    QTest::newRow("block below 170 wide") << false << PipLayout::block << PipState::idle << QSizeF(169, 127) << false;
    QTest::newRow("block thinking") << false << PipLayout::block << PipState::thinking << QSizeF(400, 300) << false;
    QTest::newRow("block finished") << true << PipLayout::block << PipState::idle << QSizeF(400, 300) << false;
    QTest::newRow("strip idle") << false << PipLayout::strip << PipState::idle << QSizeF(180, 15) << true;
    QTest::newRow("strip advice") << false << PipLayout::strip << PipState::advice << QSizeF(420, 35) << false;
    QTest::newRow("strip finished") << true << PipLayout::strip << PipState::waiting << QSizeF(420, 35) << false;
}

// The layout mode is set before the frame is shown and the size is set, so the guide is decided
// for that layout.
void TestHUDBlock::guides()
{
    QFETCH(bool, done);
    QFETCH(PipLayout, layout);
    QFETCH(PipState, state);
    QFETCH(QSizeF, size);
    QFETCH(bool, shown);

    setGuidesDone(done);
    HUDPipViewController view;
    view.loadViewIfNeeded();
    view.setLayoutMode(layout);
    view.show(frameOf(state, QStringLiteral("等待开始录屏")));
    view.setViewSize(size);
    QCOMPARE(view.hintShown(), shown);
    if (layout == PipLayout::block) {
        // The block guide puts its heading in the info label and its two-line hint in the main
        // label.
        QCOMPARE(view.infoLabel().text, shown ? QStringLiteral("第一次用") : QStringLiteral("BTN"));
        QCOMPARE(view.mainLabel().text, shown ? QStringLiteral("双指捏小我\n再拖到右下角 ↘") : QStringLiteral("等待开始录屏"));
    } else {
        // In the strip, the message is the main text and the detail joined by two spaces, or the
        // guide text and its heading joined the same way.
        QCOMPARE(view.stripMessageLabel().content().string(),
                 shown ? QStringLiteral("按住我·拖到屏幕最上边 ↑  第一次用") : QStringLiteral("等待开始录屏  BTN"));
    }
    // The guide is drawn, never stored.
    QCOMPARE(view.current().text, QStringLiteral("等待开始录屏"));
}

void TestHUDBlock::guideLeavesWhenTheWindowShrinks()
{
    setGuidesDone(false);
    BlockView b(frameOf(PipState::idle, QStringLiteral("等待开始录屏")), QSizeF(300, 225));
    QVERIFY(b.view.hintShown());
    QList<QSizeF> reported;
    // Records each size the view reports when it lays out again, to count those reports.
    b.view.onLayout = [&](const QSizeF &size) { reported.append(size); };
    b.view.setViewSize(QSizeF(160, 120));
    QVERIFY(!b.view.hintShown());
    QCOMPARE(b.view.mainLabel().text, QStringLiteral("等待开始录屏"));
    // Shrinking reports exactly one layout, at the new size.
    QCOMPARE(reported, QList<QSizeF>({QSizeF(160, 120)}));

    // Finishing the guide elsewhere and refreshing keeps it away at full size.
    setGuidesDone(true);
    b.view.setViewSize(QSizeF(400, 300));
    // refresh re-reads the settings; since the guides are now done, the guide stays hidden even at
    // a size that would show it.
    b.view.refresh();
    QVERIFY(!b.view.hintShown());
}

void TestHUDBlock::rendersWithoutAWindow()
{
    // Renders at scale 2, so the image has twice as many pixels as the logical size, and its
    // device-independent size is 400x300.
    const QImage image = HUDPipViewController::renderFrame(frameOf(PipState::advice, QStringLiteral("Fold")),
                                                           PipLayout::block, QSizeF(400, 300), 2);
    QCOMPARE(image.size(), QSize(800, 600));
    QCOMPARE(image.deviceIndependentSize(), QSizeF(400, 300));
    const QColor background = HUDPipViewController::viewBackground();
    const QColor corner = image.pixelColor(799, 599);
    // The bottom-right pixel's red channel equals the background's red scaled by its alpha, within
    // 0.02.
    QVERIFY(qAbs(corner.redF() - background.redF() * background.alphaF()) < 0.02);
    // The left end of the pill carries the advice colour.
    BlockView b(frameOf(PipState::advice, QStringLiteral("Fold")), QSizeF(400, 300));
    const QRectF pill = b.view.advicePill().frame;
    // Samples a point half the pill's height in from its left edge and a third of its height above
    // its centre, doubled to reach image pixels; the colour there is wpk's Fold colour.
    const QColor inside = image.pixelColor(QPointF(pill.left() + pill.height() / 2, pill.center().y() - pill.height() / 3).toPoint() * 2);
    QCOMPARE(inside.rgb(), rgb255(216, 46, 85).rgb());
}

// A gateway's texts of 10,000 characters: the views hold them cut to what the overlay can show,
// and the picture is the one of the same texts cut well before that bound, so nothing that
// shows was cut. Narrow characters show the most of a text.
void TestHUDBlock::textsBeyondWhatShowsAreCutBeforeLayout_data()
{
    QTest::addColumn<QString>("filler");
    QTest::addColumn<PipLayout>("layout");
    QTest::addColumn<PipState>("state");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QSizeF>("size");

    const QList<std::pair<const char *, QString>> fillers = {
        {"dots", QStringLiteral(".")}, {"i", QStringLiteral("i")}, {"apostrophes", QStringLiteral("'")},
        {"bars and blanks", QStringLiteral("| ")}, {"Chinese and cards", QStringLiteral("加注 3BB ♠A·")},
    };
    // Each filler gets four cases: wrapped block text, the advice pill at the smallest block size,
    // the strip message, and the strip with rows.
    for (const auto &[name, filler] : fillers) {
        const QByteArray n(name);
        QTest::newRow(n + ", block text") << filler << PipLayout::block << PipState::thinking << false << QSizeF(400, 300);
        QTest::newRow(n + ", block pill, small") << filler << PipLayout::block << PipState::advice << false << QSizeF(160, 120);
        QTest::newRow(n + ", strip message") << filler << PipLayout::strip << PipState::thinking << false << QSizeF(420, 35);
        QTest::newRow(n + ", strip rows") << filler << PipLayout::strip << PipState::advice << true << QSizeF(840, 70);
    }
}

void TestHUDBlock::textsBeyondWhatShowsAreCutBeforeLayout()
{
    QFETCH(QString, filler);
    QFETCH(PipLayout, layout);
    QFETCH(PipState, state);
    QFETCH(bool, rows);
    QFETCH(QSizeF, size);

    // Repeats the filler up to about 10,000 characters, for example 5,000 repeats of the
    // two-character "| ".
    const QString text = filler.repeated(10000 / filler.size());
    HUDFrame full = frameOf(state, QStringLiteral("Raise ") + text);
    full.detail = text;
    full.mode = text;
    // A strip with rows gets a short headline, so the long texts reach the rows.
    if (layout == PipLayout::strip)
        full.headline = rows ? QStringLiteral("范特西") : text;
    if (rows)
        full.rows = {QStringLiteral("头 ") + text, QStringLiteral("中 ") + text, QStringLiteral("尾 ") + text};

    // shorter cuts every field to 40 characters below the shown bound, so the views do not cut it
    // any further.
    HUDFrame shorter = full;
    const qsizetype shortLength = HUDFrame::maxShownChars - 40;
    for (QString *field : {&shorter.text, &shorter.detail, &shorter.mode, &shorter.headline})
        *field = HUDFrame::cutText(*field, shortLength);
    for (QString &row : shorter.rows)
        row = HUDFrame::cutText(row, shortLength);

    HUDPipViewController view;
    view.loadViewIfNeeded();
    view.setLayoutMode(layout);
    view.show(full);
    view.setViewSize(size);
    // The view keeps the frame it was given uncut; only what it lays out is cut.
    QCOMPARE(view.current(), full);
    // A cut text holds at most maxShownChars characters and then the ellipsis.
    const qsizetype bound = HUDFrame::maxShownChars + 1;
    for (const HUDLabel *label : {&view.mainLabel(), &view.infoLabel(), &view.modeLabel(), &view.stripTagLabel()})
        QVERIFY(label->text.size() <= bound);
    QVERIFY(view.mainText().size() <= bound);
    for (int i = 0; i < 2; ++i)
        QVERIFY(view.stripLineLabel(i).attributedText.string().size() <= 3 * (bound + 4));
    // The strip message is the main text and the detail, each cut, joined by two spaces.
    QVERIFY(view.stripMessageLabel().attributedText.string().size() <= 2 * bound + 2);

    const QImage shown = view.render(1);
    // The two images must match, so cutting the long texts changed nothing that shows.
    QCOMPARE(shown, HUDPipViewController::renderFrame(shorter, layout, size));
}

// QTEST_MAIN creates a QGuiApplication here, which the font metrics and the rendering need.
QTEST_MAIN(TestHUDBlock)
#include "tst_hudblock.moc"
