/*
 * Tests the strip layout of the HUD overlay's view controller. It checks how a frame splits into
 * headline, card rows and detail, how rows become labelled segments, how suit symbols are
 * coloured, and how card lines and messages get their runs and fonts. The static helpers are
 * called directly on frames and strings. The layout cases build a loaded view through StripView,
 * switch it to the strip layout, show a frame and size it, then read back label visibility, frames
 * and runs. initTestCase marks the strip guide as done in the shared settings before any case
 * runs.
 */
#include <AppSettings.h>
#include <HUDPipViewController.h>

#include <QTest>

#include <cmath>

namespace {

using Segments = QList<StripSegment>;
// A run as the test sees it: its text and colour.
using Piece = std::pair<QString, QColor>;

// Suit colours the coloured text is expected to use. Spades are expected in plain Qt::white (see
// the "each suit" row), so they have no constant here.
const QColor hearts = QColor::fromRgbF(1.0f, 0.42f, 0.42f);
const QColor diamonds = QColor::fromRgbF(0.42f, 0.7f, 1.0f);
const QColor clubs = QColor::fromRgbF(0.45f, 0.85f, 0.45f);

// Opaque grey with the same level on all three channels. 0.5 is the base colour passed to
// suitAttributed; 0.7 and 0.45 are the label and dash colours checked in line().
QColor white(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

// Flattens the runs into text and colour pairs, so one QCOMPARE checks both while fonts are left
// to separate checks.
QList<Piece> piecesOf(const AttributedText &text)
{
    QList<Piece> pieces;
    for (const TextRun &run : text.runs())
        pieces.append({run.text, run.color});
    return pieces;
}

// Starts from HUDFrame::local with the text, state and detail. It then sets a server source, a
// platform, the headline and the rows, so each case controls exactly the fields stripParts reads.
HUDFrame frameOf(PipState state, const QString &text, const QString &detail = QString(),
                 const QString &headline = QString(), const QStringList &rows = {})
{
    HUDFrame frame = HUDFrame::local(text, state, detail, 0);
    frame.source = HUDFrame::Source::server(2);
    frame.platform = QStringLiteral("hh");
    frame.headline = headline;
    frame.rows = rows;
    return frame;
}

// Three labelled rows shared by the parts and layout cases. "more than three rows" appends a
// fourth and expects it to be dropped.
const QStringList threeRows = {QStringLiteral("头 A♠ K♠"), QStringLiteral("中 9♥ 9♦ 4♣"),
                               QStringLiteral("尾 T♣ J♣ Q♣")};

} // namespace

// A loaded content view showing `frame` at `size` in the strip layout.
struct StripView
{
    // The view is loaded, put in strip mode and given the frame before it is sized, so the size
    // applies to a view that already holds the content to lay out.
    StripView(const HUDFrame &frame, QSizeF size)
    {
        view.loadViewIfNeeded();
        view.setLayoutMode(PipLayout::strip);
        view.show(frame);
        view.setViewSize(size);
    }
    HUDPipViewController view;
};

class TestHUDStrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { AppSettings::shared().setPipStripGuideDone(); }

    void parts_data();
    void parts();
    void segments_data();
    void segments();
    void suitColours_data();
    void suitColours();
    void line();
    void message();
    void cardForm_data();
    void cardForm();
    void twoLines();
    void messageForm();
    void unitAndLimits();
};

void TestHUDStrip::parts_data()
{
    QTest::addColumn<HUDFrame>("frame");
    QTest::addColumn<StripParts>("parts");

    QTest::newRow("headline and rows") << frameOf(PipState::thinking, "t", "d", "范特西", threeRows)
                                       << StripParts {"范特西", threeRows, "d"};
    // With rows but no headline, the main text becomes the headline. For the advice state it is
    // translated, so "Raise 2" is expected as "加注 2".
    QTest::newRow("rows without headline take the translated main line")
        << frameOf(PipState::advice, "Raise 2", "", "", threeRows) << StripParts {"加注 2", threeRows, ""};
    QTest::newRow("more than three rows") << frameOf(PipState::idle, "t", "", "h", threeRows + QStringList {"x"})
                                          << StripParts {"h", threeRows, ""};
    QTest::newRow("one line") << frameOf(PipState::idle, "等待开始录屏", "hh") << StripParts {"等待开始录屏", {}, "hh"};
    // An empty main line is shown as "…".
    QTest::newRow("empty line") << frameOf(PipState::idle, "", "x") << StripParts {"…", {}, "x"};
    // A text whose only content line is "head" is kept whole as the headline, blank lines
    // included.
    QTest::newRow("empty lines dropped") << frameOf(PipState::idle, "\n\nhead\n\n", "x") << StripParts {"\n\nhead\n\n", {}, "x"};
    // For multi-line text, lines that start like rows become rows and the frame's own detail is
    // not used.
    QTest::newRow("three lines, two rows") << frameOf(PipState::idle, "范特西\n头 A♠ A♦\n尾 K♣ K♥", "ignored")
                                           << StripParts {"范特西", {"头 A♠ A♦", "尾 K♣ K♥"}, ""};
    // A single row candidate is not kept as a row; it becomes the detail instead.
    QTest::newRow("one row candidate becomes detail") << frameOf(PipState::idle, "摆法\n中 8♠ 8♣", "ignored")
                                                      << StripParts {"摆法", {}, "中 8♠ 8♣"};
    // Lines that are not rows are joined with one space into the detail, in order: "备注 一" then
    // "再注".
    QTest::newRow("other lines become detail") << frameOf(PipState::idle, "摆法\n头 A♠\n备注 一\n中 8♠\n再注")
                                               << StripParts {"摆法", {"头 A♠", "中 8♠"}, "备注 一 再注"};
    QTest::newRow("advice lines translated") << frameOf(PipState::advice, "Raise 2\n头 2♠\n尾 3♠")
                                             << StripParts {"加注 2", {"头 2♠", "尾 3♠"}, ""};
}

void TestHUDStrip::parts()
{
    QFETCH(HUDFrame, frame);
    QFETCH(StripParts, parts);
    const StripParts found = HUDPipViewController::stripParts(frame);
    QCOMPARE(found.headline, parts.headline);
    QCOMPARE(found.rows, parts.rows);
    QCOMPARE(found.detail, parts.detail);
}

void TestHUDStrip::segments_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<Segments>("segments");

    QTest::newRow("label and cards") << QStringList {"头 A♠ K♠"} << Segments {{"头", "A♠ K♠"}};
    // A "弃" part is split off its row and placed after all rows as its own segment.
    QTest::newRow("discard after the rows") << QStringList {"中 8♠ 8♣ 弃 2♦", "尾 3♥"}
                                            << Segments {{"中", "8♠ 8♣"}, {"尾", "3♥"}, {"弃", "2♦"}};
    // With two discards only the later one is kept, and its surrounding spaces are trimmed: " y "
    // gives "y".
    QTest::newRow("later discard wins") << QStringList {"头 A 弃 x", "中 B 弃  y "}
                                        << Segments {{"头", "A"}, {"中", "B"}, {"弃", "y"}};
    // A lone dash means the row has no cards, so the cards text is empty.
    QTest::newRow("dash is empty") << QStringList {"头 —", "中  — "} << Segments {{"头", ""}, {"中", ""}};
    QTest::newRow("label only") << QStringList {"尾"} << Segments {{"尾", ""}};
    QTest::newRow("empty row") << QStringList {""} << Segments {{"", ""}};
    QTest::newRow("leading spaces skipped") << QStringList {"  中  9♥ 9♦ "} << Segments {{"中", "9♥ 9♦"}};
    // Only the first three rows are read, so the discard in the fourth row is never seen.
    QTest::newRow("only three rows") << QStringList {"a 1", "b 2", "c 3", "d 4 弃 5"}
                                     << Segments {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    // "弃" counts as a discard only as a separate word; here "弃牌" stays the cards text.
    QTest::newRow("discard needs spaces around") << QStringList {"中 弃牌"} << Segments {{"中", "弃牌"}};
}

void TestHUDStrip::segments()
{
    QFETCH(QStringList, rows);
    QFETCH(Segments, segments);
    QCOMPARE(HUDPipViewController::stripSegments(rows), segments);
}

void TestHUDStrip::suitColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Piece>>("pieces");
    const QColor base = white(0.5);

    // Spades are expected in white, other suits in their colour, and spaces and non-card text in
    // the base colour. Each space is its own run.
    QTest::newRow("each suit") << "A♠ 9♥ 9♦ 4♣ x"
                               << QList<Piece> {{"A♠", Qt::white}, {" ", base}, {"9♥", hearts}, {" ", base},
                                                {"9♦", diamonds}, {" ", base}, {"4♣", clubs}, {" ", base},
                                                {"x", base}};
    // A token holding two suit symbols gets the colour of the first rule that matches, which here
    // is hearts, not spades.
    QTest::newRow("first matching rule") << "♠♥" << QList<Piece> {{"♠♥", hearts}};
    QTest::newRow("two spaces kept") << "A♠  K♠"
                                     << QList<Piece> {{"A♠", Qt::white}, {" ", base}, {" ", base}, {"K♠", Qt::white}};
}

void TestHUDStrip::suitColours()
{
    QFETCH(QString, text);
    QFETCH(QList<Piece>, pieces);
    // The font argument reaches the runs, but this case compares only text and colours.
    const AttributedText coloured = HUDPipViewController::suitAttributed(text, hudFont(10, QFont::Bold), white(0.5));
    QCOMPARE(coloured.string(), text);
    QCOMPARE(piecesOf(coloured), pieces);
}

void TestHUDStrip::line()
{
    // At size 20, the label run "中 " is expected in 0.7 grey at 16 points (0.8 × 20) demibold, and
    // the cards in white monospaced bold at 20. Segments are joined by two spaces, and an empty
    // segment is shown as a 0.45-grey "—".
    const AttributedText line = HUDPipViewController::stripLine({{"中", "8♠"}, {"头", ""}}, 20);
    QCOMPARE(line.string(), QStringLiteral("中 8♠  头 —"));
    QCOMPARE(piecesOf(line), (QList<Piece> {{"中 ", white(0.7)}, {"8♠", Qt::white}, {"  ", Qt::white},
                                            {"头 ", white(0.7)}, {"—", white(0.45)}}));
    const QList<TextRun> &runs = line.runs();
    QCOMPARE(runs[0].font.pointSizeF(), 16.0);
    QCOMPARE(runs[0].font.weight(), QFont::DemiBold);
    QCOMPARE(runs[1].font, hudMonospacedFont(20, QFont::Bold));
    QCOMPARE(runs[4].font, hudMonospacedFont(20, QFont::Bold));
}

void TestHUDStrip::message()
{
    // With no text, the message is a single white "…". Otherwise the text and detail are joined by
    // two spaces; the text is bold at the given size 10, and the detail ends in infoGray at 8
    // points medium.
    const AttributedText plain = HUDPipViewController::stripMessage(QString(), QString(), 10);
    QCOMPARE(piecesOf(plain), QList<Piece>({{"…", Qt::white}}));
    const AttributedText full = HUDPipViewController::stripMessage("设备绑定失败", "A♥ 无效", 10);
    QCOMPARE(full.string(), QStringLiteral("设备绑定失败  A♥ 无效"));
    QCOMPARE(piecesOf(full).last(), Piece("无效", HUDColors::infoGray()));
    QCOMPARE(full.runs().last().font, hudFont(8, QFont::Medium));
    QCOMPARE(full.runs().first().font, hudFont(10, QFont::Bold));
}

void TestHUDStrip::cardForm_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("tag");
    // With an empty detail the headline is the tag; otherwise the detail is.
    QTest::newRow("headline as tag") << "" << "范特西";
    QTest::newRow("detail as tag") << "EV +3.2" << "EV +3.2";
}

void TestHUDStrip::cardForm()
{
    QFETCH(QString, detail);
    QFETCH(QString, tag);

    StripView s(frameOf(PipState::advice, "", detail, "范特西", threeRows), QSizeF(420, 35));
    const HUDPipViewController &v = s.view;
    QVERIFY(v.stripMessageLabel().hidden);
    QVERIFY(!v.stripLineLabel(0).hidden);
    QVERIFY(v.stripLineLabel(1).hidden);
    QCOMPARE(v.stripTagLabel().text, tag);
    QVERIFY(!v.stripTagLabel().hidden);

    // The tag's width t is its rounded-up width at 9 points demibold. The content spans 402 from x
    // = 12, the tag sits at its right end, and the line gets what is left after a 5-point gap. If
    // t were 40, the tag would start at 374 and the line would be 357 wide.
    const qreal t = std::ceil(AttributedText(tag, hudFont(9, QFont::DemiBold), Qt::white).width());
    const qreal a = 402 - (5 + t);
    QCOMPARE(v.stripTagLabel().frame, QRectF(12 + 402 - t, 0, t, 35));
    QCOMPARE(v.stripLineLabel(0).frame, QRectF(12, 0, a, 35));
    const AttributedText &line = v.stripLineLabel(0).attributedText;
    QCOMPARE(line.string(), QStringLiteral("头 A♠ K♠  中 9♥ 9♦ 4♣  尾 T♣ J♣ Q♣"));
    const qreal size = line.runs().at(1).font.pointSizeF();
    // The card font is shrunk within 14 to 20 points until the line fits its label width.
    QVERIFY(size >= 14 && size <= 20);
    QVERIFY(std::ceil(line.width()) <= a);
    QCOMPARE(v.stripBar().background, pipStateTint(PipState::advice));
}

void TestHUDStrip::twoLines()
{
    // These rows are too long for one line, so they go on two labels, each 17.5 high (half of 35).
    // The tail row with its discard goes on the second label, and the font stays within 10.5 to
    // 14.
    const QStringList rows = {"头 A♠ K♠ Q♠", "中 9♥ 9♦ 4♣ 4♦ 8♠", "尾 T♣ J♣ Q♣ K♦ 2♥ 弃 7♦"};
    StripView s(frameOf(PipState::advice, "", "胜率 62%", "摆法", rows), QSizeF(420, 35));
    const HUDPipViewController &v = s.view;
    QVERIFY(!v.stripLineLabel(0).hidden);
    QVERIFY(!v.stripLineLabel(1).hidden);
    QCOMPARE(v.stripLineLabel(0).attributedText.string(), QStringLiteral("头 A♠ K♠ Q♠  中 9♥ 9♦ 4♣ 4♦ 8♠"));
    QCOMPARE(v.stripLineLabel(1).attributedText.string(), QStringLiteral("尾 T♣ J♣ Q♣ K♦ 2♥  弃 7♦"));
    QCOMPARE(v.stripLineLabel(0).frame.height(), 17.5);
    QCOMPARE(v.stripLineLabel(1).frame.top(), 17.5);
    QCOMPARE(v.stripTagLabel().frame.height(), 17.5);
    const qreal size = v.stripLineLabel(0).attributedText.runs().at(1).font.pointSizeF();
    QVERIFY(size >= 10.5 && size <= 14);
}

void TestHUDStrip::messageForm()
{
    // Plain text with no rows uses only the message label: one line across the whole 402 × 35
    // area, at 17.5 points (half the height). The block-layout dot, main, info and mode labels
    // stay hidden, while the bar is shown.
    StripView s(frameOf(PipState::idle, QStringLiteral("等待开始录屏")), QSizeF(420, 35));
    const HUDPipViewController &v = s.view;
    QVERIFY(!v.stripMessageLabel().hidden);
    QVERIFY(v.stripLineLabel(0).hidden && v.stripLineLabel(1).hidden && v.stripTagLabel().hidden);
    QCOMPARE(v.stripMessageLabel().numberOfLines, 1);
    QCOMPARE(v.stripMessageLabel().frame, QRectF(12, 0, 402, 35));
    QCOMPARE(piecesOf(v.stripMessageLabel().attributedText), QList<Piece>({{"等待开始录屏", Qt::white}}));
    QCOMPARE(v.stripMessageLabel().attributedText.runs().first().font, hudFont(17.5, QFont::Bold));
    QVERIFY(v.dot().hidden && v.mainLabel().hidden && v.infoLabel().hidden && v.modeLabel().hidden);
    QVERIFY(!v.stripBar().hidden);

    // Sixty copies of one character do not fit on one line. The message then takes two lines in a
    // frame inset 1.5 from the top and 32 high, with the font reduced to 12.
    StripView tooLong(frameOf(PipState::out, QString(60, QChar(0x724C)), QStringLiteral("E1")), QSizeF(420, 35));
    QCOMPARE(tooLong.view.stripMessageLabel().numberOfLines, 2);
    QCOMPARE(tooLong.view.stripMessageLabel().frame, QRectF(12, 1.5, 402, 32));
    QCOMPARE(tooLong.view.stripMessageLabel().attributedText.runs().first().font, hudFont(12, QFont::Bold));
}

void TestHUDStrip::unitAndLimits()
{
    StripView s(frameOf(PipState::thinking, QStringLiteral("计算中")), QSizeF(420, 10));
    // At height 10, the unit u is 10/35 ≈ 0.286. The 420 × 35 layout is scaled to 120 wide and
    // centred, so ox = (420 − 120) / 2 = 150 and the bar is 0.857 × 6.57 at x ≈ 151.4.
    const qreal u = 10.0 / 35, ox = (420 - 420 * u) / 2;
    QCOMPARE(s.view.stripBar().frame, QRectF(ox + 5 * u, 6 * u, 3 * u, 23 * u));
    QCOMPARE(s.view.stripBar().cornerRadius, 1.5 * u);

    const QRectF before = s.view.stripBar().frame;
    // Sizes this small in either dimension leave the bar where the last accepted size put it.
    s.view.setViewSize(QSizeF(420, 5));
    QCOMPARE(s.view.stripBar().frame, before);
    s.view.setViewSize(QSizeF(19, 35));
    QCOMPARE(s.view.stripBar().frame, before);
}

// The .moc include is needed because TestHUDStrip declares Q_OBJECT inside this .cpp file.
QTEST_MAIN(TestHUDStrip)
#include "tst_hudstrip.moc"
