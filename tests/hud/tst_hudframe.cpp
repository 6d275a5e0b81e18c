/*
 * Checks the HUDFrame value type and its helpers without any view. PipState keeps a fixed order, a
 * raw name for each state and a tint, and parsing a raw name is exact. The main line uses the main
 * field only when a mode is set. The first advice word is localized per platform and mapped to a
 * per-platform button colour. Frames compare by every field, including their source, and cutText
 * shortens text by UTF-16 units without splitting a surrogate pair.
 */
#include <HUDFrame.h>

#include <QTest>

namespace {

QColor rgb255(int r, int g, int b)
{
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

// Narrows the double channels to float so the colour compares exactly with tints built from
// floats.
QColor rgbF(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QColor>)

class TestHUDFrame : public QObject
{
    Q_OBJECT
private slots:
    void states_data();
    void states();
    void rawValueIsExact_data();
    void rawValueIsExact();
    void mainLine_data();
    void mainLine();
    void localizedAdvice_data();
    void localizedAdvice();
    void adviceButtonColor_data();
    void adviceButtonColor();
    void equalityAndSource();
    void cutText_data();
    void cutText();
};

// position is the state's index in allPipStates, and raw is exactly the enum's own name. Idle and
// waiting share a tint, and so do adjustSettings and occluded.
void TestHUDFrame::states_data()
{
    QTest::addColumn<PipState>("state");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QColor>("tint");

    QTest::newRow("idle") << PipState::idle << 0 << "idle" << rgbF(0.62, 0.62, 0.62);
    QTest::newRow("waiting") << PipState::waiting << 1 << "waiting" << rgbF(0.62, 0.62, 0.62);
    QTest::newRow("thinking") << PipState::thinking << 2 << "thinking" << rgbF(0.95, 0.62, 0.11);
    QTest::newRow("advice") << PipState::advice << 3 << "advice" << rgbF(0.1, 0.72, 0.42);
    QTest::newRow("out") << PipState::out << 4 << "out" << rgbF(0.85, 0.28, 0.28);
    QTest::newRow("adjustSettings") << PipState::adjustSettings << 5 << "adjustSettings" << rgbF(1.0, 0.76, 0.2);
    QTest::newRow("occluded") << PipState::occluded << 6 << "occluded" << rgbF(1.0, 0.76, 0.2);
    QTest::newRow("netDown") << PipState::netDown << 7 << "netDown" << rgbF(0.95, 0.7, 0.2);
}

void TestHUDFrame::states()
{
    QFETCH(PipState, state);
    QFETCH(int, position);
    QFETCH(QString, raw);
    QFETCH(QColor, tint);

    QCOMPARE(allPipStates[position], state);
    QCOMPARE(pipStateRawValue(state), raw);
    QCOMPARE(pipStateFromRawValue(raw), std::optional<PipState>(state));
    QCOMPARE(pipStateTint(state), tint);
    // Every tint is opaque.
    QCOMPARE(pipStateTint(state).alphaF(), 1.0f);
}

// Parsing a raw name neither ignores case nor trims, so each of these gives no state.
void TestHUDFrame::rawValueIsExact_data()
{
    QTest::addColumn<QString>("raw");
    QTest::newRow("gateway blocked") << "blocked";
    QTest::newRow("gateway error") << "error";
    QTest::newRow("other capitalisation") << "Advice";
    QTest::newRow("lower-cased camel case") << "netdown";
    QTest::newRow("padded") << " idle";
    QTest::newRow("empty") << "";
}

void TestHUDFrame::rawValueIsExact()
{
    QFETCH(QString, raw);
    QCOMPARE(pipStateFromRawValue(raw), std::nullopt);
}

// The main field replaces the text only when both the mode and the main field are non-empty.
void TestHUDFrame::mainLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mode and main") << "t" << "Raise 3BB" << "GTO" << "Raise 3BB";
    QTest::newRow("mode without main") << "t" << "" << "GTO" << "t";
    QTest::newRow("main without mode") << "t" << "Raise" << "" << "t";
    QTest::newRow("neither") << "等待开始录屏" << "" << "" << "等待开始录屏";
}

void TestHUDFrame::mainLine()
{
    QFETCH(QString, text);
    QFETCH(QString, main);
    QFETCH(QString, mode);
    QFETCH(QString, expected);

    // The detail is empty because only the main line is under test.
    HUDFrame frame = HUDFrame::local(text, PipState::advice, QString(), 0);
    frame.main = main;
    frame.mode = mode;
    QCOMPARE(frame.mainLine(), expected);
}

// Only the word before the first space is translated, and the rest is kept byte for byte, double
// spaces included. Bet becomes 加注 only on exactly "aa" and 下注 on any other platform. Text that
// starts with a space is left as it is.
void TestHUDFrame::localizedAdvice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Fold") << "Fold" << "wpk" << "弃牌";
    QTest::newRow("Check") << "Check" << "wpk" << "让牌";
    QTest::newRow("Call") << "Call" << "wpk" << "跟注";
    QTest::newRow("Raise") << "Raise" << "wpk" << "加注";
    QTest::newRow("Bet on wpk") << "Bet" << "wpk" << "下注";
    QTest::newRow("Bet on aa") << "Bet" << "aa" << "加注";
    QTest::newRow("Bet line on aa") << "Bet 2/3 pot" << "aa" << "加注 2/3 pot";
    QTest::newRow("Bet line on wpk") << "Bet 2/3 pot" << "wpk" << "下注 2/3 pot";
    QTest::newRow("Bet on AA in capitals is not aa") << "Bet" << "AA" << "下注";
    QTest::newRow("All-in on wpk") << "All-in" << "wpk" << "All in";
    QTest::newRow("All-in on aa") << "All-in" << "aa" << "All in";
    QTest::newRow("rest kept from the first space") << "Raise  3BB  now" << "hh" << "加注  3BB  now";
    QTest::newRow("lower case word") << "raise 3BB" << "wpk" << "raise 3BB";
    QTest::newRow("unknown word") << "Limp" << "wpk" << "Limp";
    QTest::newRow("leading space") << " Call" << "wpk" << " Call";
    QTest::newRow("empty") << "" << "wpk" << "";
    QTest::newRow("Chinese kept") << "弃牌" << "wpk" << "弃牌";
}

void TestHUDFrame::localizedAdvice()
{
    QFETCH(QString, text);
    QFETCH(QString, platform);
    QFETCH(QString, expected);
    QCOMPARE(HUDFrame::localizedAdvice(text, platform), expected);
}

// Unlike localizedAdvice, leading spaces are skipped before the word is looked up. aa gives Call,
// Check and All-in one colour, while wpk gives Raise, Bet and Call one colour. ypk gets the same
// Bet colour wpk gets for Raise.
void TestHUDFrame::adviceButtonColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<std::optional<QColor>>("expected");
    using C = std::optional<QColor>;

    QTest::newRow("Fold aa") << "Fold" << "aa" << C(rgb255(230, 64, 84));
    QTest::newRow("Fold wpk") << "Fold" << "wpk" << C(rgb255(216, 46, 85));
    QTest::newRow("Raise aa") << "Raise 3BB" << "aa" << C(rgb255(28, 156, 229));
    QTest::newRow("Raise wpk") << "Raise" << "wpk" << C(rgb255(38, 166, 226));
    QTest::newRow("Bet aa") << "Bet" << "aa" << C(rgb255(28, 156, 229));
    QTest::newRow("Bet ypk") << "Bet" << "ypk" << C(rgb255(38, 166, 226));
    QTest::newRow("Call aa") << "Call" << "aa" << C(rgb255(58, 190, 95));
    QTest::newRow("Call wpk") << "Call" << "wpk" << C(rgb255(38, 166, 226));
    QTest::newRow("Check aa") << "Check" << "aa" << C(rgb255(58, 190, 95));
    QTest::newRow("Check wpk") << "Check" << "wpk" << C(rgb255(34, 182, 64));
    QTest::newRow("All-in aa") << "All-in" << "aa" << C(rgb255(58, 190, 95));
    QTest::newRow("All-in wpk") << "All-in" << "wpk" << C(rgb255(43, 221, 81));
    QTest::newRow("leading spaces before Call") << "   Call 5" << "wpk" << C(rgb255(38, 166, 226));
    // Only the English key words match; a Chinese label, lower case, an unknown word, empty text
    // and text of spaces alone give no colour.
    QTest::newRow("Chinese label is not a key") << "加注" << "wpk" << C();
    QTest::newRow("lower case") << "fold" << "wpk" << C();
    QTest::newRow("unknown word") << "Limp 2" << "wpk" << C();
    QTest::newRow("empty") << "" << "wpk" << C();
    QTest::newRow("only spaces") << "   " << "aa" << C();
}

void TestHUDFrame::adviceButtonColor()
{
    QFETCH(QString, text);
    QFETCH(QString, platform);
    QFETCH(std::optional<QColor>, expected);
    QCOMPARE(HUDFrame::adviceButtonColor(text, platform), expected);
}

void TestHUDFrame::equalityAndSource()
{
    // The initial frame waits to start recording in the idle state, on wpk, from a local source.
    const HUDFrame initial = HUDFrame::initial(5);
    QCOMPARE(initial.text, QStringLiteral("等待开始录屏"));
    QCOMPARE(initial.state, PipState::idle);
    QCOMPARE(initial.platform, QStringLiteral("wpk"));
    QCOMPARE(initial.source, HUDFrame::Source::local());

    HUDFrame other = initial;
    QCOMPARE(other, initial);
    // Equality covers the rows and atMs as well, so changing either one makes the frames differ.
    other.rows = {QStringLiteral("头 A♠")};
    QVERIFY(other != initial);
    other = initial;
    other.atMs = 6;
    QVERIFY(other != initial);

    // Server sources are equal only with the same number, and server(0) still differs from the
    // local source.
    QCOMPARE(HUDFrame::Source::server(7), HUDFrame::Source::server(7));
    QVERIFY(HUDFrame::Source::server(7) != HUDFrame::Source::server(8));
    QVERIFY(HUDFrame::Source::server(0) != HUDFrame::Source::local());
}

// maxChars counts UTF-16 units. A longer text keeps that many units and gets an ellipsis, so the
// result can be one unit over the limit.
void TestHUDFrame::cutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");
    const QString card = QString::fromUcs4(U"\U0001F0D1"); // outside the BMP: a surrogate pair

    QTest::newRow("shorter") << "加注 3BB" << 10 << "加注 3BB";
    QTest::newRow("exactly as long") << "Raise" << 5 << "Raise";
    QTest::newRow("longer") << "Raise 3BB" << 5 << "Raise…";
    QTest::newRow("empty") << "" << 5 << "";
    // Three units would end halfway through the pair, so the whole pair is dropped before the
    // ellipsis.
    QTest::newRow("pair at the cut stays whole") << ("ab" + card + "cd") << 3 << "ab…";
    QTest::newRow("pair before the cut") << ("ab" + card + "cd") << 4 << ("ab" + card + "…");
}

void TestHUDFrame::cutText()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    QCOMPARE(HUDFrame::cutText(text, maxChars), expected);
}

// No application object is created; none of these helpers needs one.
QTEST_APPLESS_MAIN(TestHUDFrame)
#include "tst_hudframe.moc"
