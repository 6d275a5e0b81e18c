/*
 * Table-driven tests of the gateway wire layer: GatewayMessage::parse turning downlink text into a
 * typed payload or into nothing, the range limits that CaptureSettings and UplinkPolicy put on
 * their fields, the exact bytes WireJson::write produces, the ClientMessage builders, and
 * gatewayTextForLog. Each _data slot fills rows of input and expected result, and the slot of the
 * same name fetches one row at a time and compares. Expected messages come from the helpers in the
 * anonymous namespace, so a row states only what differs from a minimal welcome or a default HUD
 * event. An empty Parsed in a row means the text must be rejected outright.
 */
#include "GatewayMessage.h"
#include "WireJson.h"

#include <QJsonArray>
#include <QTest>

using Parsed = std::optional<GatewayMessage>;
// Registered so a row can carry an optional message as a column for QFETCH.
Q_DECLARE_METATYPE(Parsed)

namespace {

// Wraps one payload alternative into a whole message, so rows compare complete messages, variant
// index included.
GatewayMessage message(GatewayMessage::Payload payload)
{
    return GatewayMessage{std::move(payload)};
}

// The welcome that a text with only a session id parses to; cases change what they test.
Welcome welcomeWith(std::optional<CaptureSettings> capture = std::nullopt,
                    std::optional<UplinkPolicy> uplink = std::nullopt)
{
    // Fields left at their defaults are what parse yields for absent keys, as the "welcome
    // minimal" row checks.
    Welcome w;
    w.sessionID = "s";
    w.capture = capture;
    w.uplink = uplink;
    return w;
}

CaptureSettings capture(qint64 fps, qint64 bitrate)
{
    CaptureSettings c;
    c.fps = fps;
    c.bitrateKbps = bitrate;
    // Twice the fps, matching what parse fills in when keyframe_interval is absent: fps 10 gives
    // 20 in the "capture defaults" row and in the null keyframe_interval row of captureRanges. All
    // other fields stay default, so any row built with this also asserts that the rate and boost
    // fields come out at their defaults.
    c.keyframeInterval = 2 * fps;
    return c;
}

HUDEvent hud(std::function<void(HUDEvent &)> change)
{
    // Starts from a default event and lets the row's lambda set only the fields it expects to
    // differ.
    HUDEvent e;
    change(e);
    return e;
}

} // namespace

class GatewayMessageTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void captureRanges_data();
    void captureRanges();
    void uplinkLimits_data();
    void uplinkLimits();
    void writer_data();
    void writer();
    void helloBytes();
    void settingsMessage();
    void textForLog_data();
    void textForLog();
};

// Rows run from texts that give no message at all, through unknown types, to each known type and
// the coercions its fields allow.
void GatewayMessageTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Parsed>("expected");
    using M = GatewayMessage;

    // No message at all: the top level is not an object, the text is not valid JSON, or something
    // follows the object.
    QTest::newRow("array") << R"([1])" << Parsed();
    QTest::newRow("string") << R"("welcome")" << Parsed();
    QTest::newRow("number") << "3" << Parsed();
    QTest::newRow("not json") << "{type: hud}" << Parsed();
    QTest::newRow("trailing garbage") << R"({"type":"gas"} x)" << Parsed();
    // Objects whose type is missing or not a string are rejected just like non-objects.
    QTest::newRow("empty object") << "{}" << Parsed();
    QTest::newRow("no type") << R"({"gas":1})" << Parsed();
    QTest::newRow("numeric type") << R"({"type":3})" << Parsed();
    // The type is matched exactly, so "Welcome" is kept as Unknown carrying its own text rather
    // than parsed as a welcome.
    QTest::newRow("type case-sensitive") << R"({"type":"Welcome"})" << Parsed(message(M::Unknown{"Welcome"}));
    QTest::newRow("unknown type") << R"({"type":"weather","x":1})" << Parsed(message(M::Unknown{"weather"}));

    QTest::newRow("welcome minimal") << R"({"type":"welcome","session_id":"s"})" << Parsed(message(welcomeWith()));
    // A capture object without bitrate_kbps is dropped as a whole; the welcome keeps capture empty
    // rather than half filled.
    QTest::newRow("capture without bitrate")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":10}})" << Parsed(message(welcomeWith()));
    QTest::newRow("capture defaults")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":10,"bitrate_kbps":3000}})"
        << Parsed(message(welcomeWith(capture(10, 3000))));
    // Text numbers are accepted only in full: "12" and hexadecimal "0x10" (16) pass, while a unit
    // suffix or a leading blank drops the capture.
    QTest::newRow("capture fps as text")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":"12","bitrate_kbps":3000}})"
        << Parsed(message(welcomeWith(capture(12, 3000))));
    QTest::newRow("capture fps with unit")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":"12fps","bitrate_kbps":3000}})"
        << Parsed(message(welcomeWith()));
    QTest::newRow("capture fps with leading blank")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":" 12","bitrate_kbps":3000}})"
        << Parsed(message(welcomeWith()));
    QTest::newRow("capture fps hexadecimal text")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":"0x10","bitrate_kbps":3000}})"
        << Parsed(message(welcomeWith(capture(16, 3000))));
    // A boolean true coerces to 1.
    QTest::newRow("capture fps boolean")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":true,"bitrate_kbps":3000}})"
        << Parsed(message(welcomeWith(capture(1, 3000))));
    // A value that cannot be held in 64 bits drops the capture rather than being clamped.
    QTest::newRow("capture fps beyond 64 bits")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":1e300,"bitrate_kbps":3000}})"
        << Parsed(message(welcomeWith()));
    // 5e18 fits a qint64, but its doubled keyframe interval, 1e19, does not, so the capture is
    // dropped.
    QTest::newRow("capture fps whose keyframe interval overflows")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":5e18,"bitrate_kbps":3000}})"
        << Parsed(message(welcomeWith()));
    // Values past 32 bits pass unchanged, and the bitrate is not clamped here even when negative.
    QTest::newRow("capture values beyond 32 bits")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":4294967306,"bitrate_kbps":-4294967296}})"
        << Parsed(message(welcomeWith(capture(4294967306, -4294967296))));
    // The largest pair accepted: the fps doubled still fits a qint64, and the bitrate sits just
    // under the qint64 limit.
    QTest::newRow("capture largest values")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":2305843009213693952,"bitrate_kbps":9223372036854774784}})"
        << Parsed(message(welcomeWith(capture(2305843009213693952, 9223372036854774784))));
    // A text that parses to infinity drops the capture.
    QTest::newRow("capture bitrate infinite text")
        << R"({"type":"welcome","session_id":"s","capture":{"fps":10,"bitrate_kbps":"1e999"}})"
        << Parsed(message(welcomeWith()));
    QTest::newRow("capture not an object")
        << R"({"type":"welcome","session_id":"s","capture":[10,3000]})" << Parsed(message(welcomeWith()));
    // An empty uplink object gives a policy with every default, which differs from an absent one
    // that stays nullopt; a string in its place is ignored.
    QTest::newRow("uplink empty object")
        << R"({"type":"welcome","session_id":"s","uplink":{}})" << Parsed(message(welcomeWith(std::nullopt, UplinkPolicy{})));
    QTest::newRow("uplink a string")
        << R"({"type":"welcome","session_id":"s","uplink":"fast"})" << Parsed(message(welcomeWith()));
    {
        // One welcome is reused across three rows; each later row resets exactly the fields its
        // text no longer yields.
        Welcome w = welcomeWith();
        w.serverVersion = "2.1";
        w.pipelineFingerprint = R"({"a":2,"b":1})";
        w.requestKeyframe = true;
        w.gen = 3;
        w.resumed = true;
        // Coercions in this row: numeric version 2.1 becomes the text "2.1", the fingerprint
        // object is stored as compact JSON with sorted keys, request_keyframe 1 becomes true, gen
        // 3.9 is truncated to 3 and resumed 1 becomes true.
        QTest::newRow("welcome fields")
            << R"({"type":"welcome","session_id":"s","server":{"version":2.1,"pipeline_fingerprint":{"b":1,"a":2}},"request_keyframe":1,"gen":3.9,"resumed":1})"
            << Parsed(message(w));
        // The version given as text "2.1" stays "2.1"; a non-object fingerprint, "yes" for
        // request_keyframe, "x" for gen and 2 for resumed all count as absent or false.
        w.pipelineFingerprint.clear();
        w.requestKeyframe = false;
        w.gen.reset();
        w.resumed.reset();
        QTest::newRow("welcome fields not coercible")
            << R"({"type":"welcome","session_id":"s","server":{"version":"2.1","pipeline_fingerprint":7},"request_keyframe":"yes","gen":"x","resumed":2})"
            << Parsed(message(w));
        // A server given as a string yields no version, and gen 1e19 is past qint64, so gen stays
        // absent.
        w.serverVersion.clear();
        w.gen.reset();
        QTest::newRow("welcome gen beyond 64 bits")
            << R"({"type":"welcome","session_id":"s","server":"x","gen":1e19})" << Parsed(message(w));
    }

    // Rows keeps only its string elements (1 and null are dropped), gen 3.9 truncates to 3, the
    // text at_ms parses with its fraction, and hand true becomes the text "1".
    QTest::newRow("hud rows and coercions")
        << R"({"type":"hud","text":"加注","state":"advice","rows":[1,"a",null,"b"],"gen":3.9,"at_ms":"1700000000000.5","hand":true})"
        << Parsed(message(hud([](HUDEvent &e) {
               e.text = "加注";
               e.state = "advice";
               e.rows = QStringList{"a", "b"};
               e.gen = 3;
               e.atMs = 1700000000000.5;
               e.hand = "1";
           })));
    // Rows that is not an array leaves the list empty, main 2.5 becomes "2.5", a null detail stays
    // default, and gen -2.7 truncates toward zero to -2.
    QTest::newRow("hud rows not an array")
        << R"({"type":"hud","rows":"a","main":2.5,"detail":null,"gen":-2.7})"
        << Parsed(message(hud([](HUDEvent &e) {
               e.main = "2.5";
               e.gen = -2;
           })));
    // Numbers in text fields become their decimal text: transport 3 gives "3".
    QTest::newRow("advice") << R"({"type":"advice","text":"跟注","transport":3})" << Parsed(message(M::Advice{"跟注", "3"}));
    // Integral doubles past 64 bits are still written in full, so -1.5e19 gives twenty digits
    // after the sign.
    QTest::newRow("integral numbers beyond 64 bits as text")
        << R"({"type":"advice","text":1e20,"transport":-1.5e19})"
        << Parsed(message(M::Advice{"100000000000000000000", "-15000000000000000000"}));
    // The largest qint64 keeps every digit, and 1e300 is written as a 1 followed by 300 zeros.
    QTest::newRow("numbers as text") << R"({"type":"advice","text":9223372036854775807,"transport":1e300})"
                                     << Parsed(message(M::Advice{"9223372036854775807", "1" + QString(300, '0')}));
    // Gas takes text "1200" as 1200 but falls back to 0 for a non-number or a value past qint64,
    // unlike the optional welcome fields, which become absent.
    QTest::newRow("gas") << R"({"type":"gas","gas":"1200"})" << Parsed(message(M::Gas{1200}));
    QTest::newRow("gas not a number") << R"({"type":"gas","gas":[1]})" << Parsed(message(M::Gas{0}));
    QTest::newRow("gas beyond 64 bits") << R"({"type":"gas","gas":9.3e18})" << Parsed(message(M::Gas{0}));
    // A fractional cost is truncated: 12.9 gives 12.
    QTest::newRow("hand cost") << R"({"type":"hand_cost","cost":12.9})" << Parsed(message(M::HandCost{12}));
    QTest::newRow("advice model") << R"({"type":"advice_model","selected":"heron","active":"heronx"})"
                                  << Parsed(message(M::AdviceModel{"heron", "heronx"}));
    // A missing text leaves an empty string.
    QTest::newRow("auth required") << R"({"type":"auth_required"})" << Parsed(message(M::AuthRequired{""}));
    // A nested guidance with an empty title gives an update that carries no guidance.
    QTest::newRow("guidance nested, empty title")
        << R"({"type":"guidance","guidance":{"title":"","detail":"x"}})" << Parsed(message(M::GuidanceUpdate{}));
    // With no nested object the top-level title is used; when both exist, the nested object wins.
    QTest::newRow("guidance top level")
        << R"({"type":"guidance","title":"T"})" << Parsed(message(M::GuidanceUpdate{Guidance{"T", ""}}));
    QTest::newRow("guidance nested")
        << R"({"type":"guidance","title":"outer","guidance":{"title":"T","detail":"D"}})"
        << Parsed(message(M::GuidanceUpdate{Guidance{"T", "D"}}));
    // The third field is empty when its key is absent.
    QTest::newRow("status") << R"({"type":"status","worker":"failed","stage":"ocr"})"
                            << Parsed(message(WorkerStatus{"failed", "ocr", ""}));
    QTest::newRow("request keyframe") << R"({"type":"request_keyframe","x":1})" << Parsed(message(M::RequestKeyframe{}));
    // Fatal accepts 1 as true but not the text "true"; the numeric code 401 becomes the text
    // "401".
    QTest::newRow("error fatal number") << R"({"type":"error","code":"E1","message":"m","fatal":1})"
                                        << Parsed(message(GatewayError{"E1", "m", true}));
    QTest::newRow("error fatal text") << R"({"type":"error","code":401,"fatal":"true"})"
                                      << Parsed(message(GatewayError{"401", "", false}));
    // A missing t gives 0, and the text "17.5" parses to 17.5.
    QTest::newRow("pong without t") << R"({"type":"pong"})" << Parsed(message(M::Pong{0}));
    QTest::newRow("pong t text") << R"({"type":"pong","t":"17.5"})" << Parsed(message(M::Pong{17.5}));
}

void GatewayMessageTest::parse()
{
    QFETCH(QString, text);
    QFETCH(Parsed, expected);
    const Parsed actual = GatewayMessage::parse(text);
    QCOMPARE(actual.has_value(), expected.has_value());
    if (actual) {
        // The payload indices are compared first so that a wrong alternative fails with a readable
        // index difference before the full equality check.
        QCOMPARE(actual->payload.index(), expected->payload.index());
        QVERIFY(*actual == *expected);
    }
}

// Each row sets one key on top of fps 10 and bitrate 3000 and expects the field after limiting.
// The window is cut down to a multiple of 100 and then held within 2000 to 60000: 1999 rises to
// 2000, 2050 and 2099 both fall to 2000, 12345 gives 12300, and 60099 and 99999 give 60000.
void GatewayMessageTest::captureRanges_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("window 1999") << "rate_window_ms" << QJsonValue(1999) << qint64(2000);
    QTest::newRow("window 2050") << "rate_window_ms" << QJsonValue(2050) << qint64(2000);
    QTest::newRow("window 2099") << "rate_window_ms" << QJsonValue(2099) << qint64(2000);
    QTest::newRow("window 12345") << "rate_window_ms" << QJsonValue(12345) << qint64(12300);
    QTest::newRow("window 60099") << "rate_window_ms" << QJsonValue(60099) << qint64(60000);
    QTest::newRow("window 99999") << "rate_window_ms" << QJsonValue(99999) << qint64(60000);
    // A window that cannot fit 64 bits falls back to 10000 instead of being clamped to 60000.
    QTest::newRow("window 1e300") << "rate_window_ms" << QJsonValue(1e300) << qint64(10000);
    // Lower limits: the target never goes below 0, the minimum bitrate rises to 500, boost ms
    // rises to 250, and a hugely negative trigger comes out at 50.
    QTest::newRow("target -5") << "target_kbps" << QJsonValue(-5) << qint64(0);
    QTest::newRow("target 0") << "target_kbps" << QJsonValue(0) << qint64(0);
    QTest::newRow("min bitrate 100") << "min_bitrate_kbps" << QJsonValue(100) << qint64(500);
    // Upper limits: the boost percent is capped at 500, starved-key percent at 100 and quiet ms at
    // 60000.
    QTest::newRow("boost 9999") << "burst_boost_percent" << QJsonValue(9999) << qint64(500);
    QTest::newRow("boost ms 100") << "burst_boost_ms" << QJsonValue(100) << qint64(250);
    QTest::newRow("trigger -1e18") << "burst_trigger_percent" << QJsonValue(-1e18) << qint64(50);
    QTest::newRow("starved 101") << "starved_key_percent" << QJsonValue(101) << qint64(100);
    QTest::newRow("quiet 70000") << "burst_quiet_ms" << QJsonValue(70000) << qint64(60000);
    // Text numbers are accepted in capture fields, unlike max_queue_delay_ms in UplinkPolicy.
    QTest::newRow("quiet text") << "burst_quiet_ms" << QJsonValue("500") << qint64(500);
    QTest::newRow("keyframe interval given") << "keyframe_interval" << QJsonValue(7) << qint64(7);
    // A null keyframe interval is filled with twice the fps, here 20, while a given 7 is kept.
    QTest::newRow("keyframe interval null") << "keyframe_interval" << QJsonValue(QJsonValue::Null) << qint64(20);
}

void GatewayMessageTest::captureRanges()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(qint64, expected);
    // No session_id is set, yet every row expects a welcome back, so its absence does not reject a
    // welcome.
    QJsonObject object{{"type", "welcome"},
                       {"capture", QJsonObject{{"fps", 10}, {"bitrate_kbps", 3000}, {key, value}}}};
    // The object goes through WireJson::write, so parse sees the value exactly as the writer emits
    // it.
    const Parsed parsed = GatewayMessage::parse(QString::fromUtf8(*WireJson::write(object)));
    QVERIFY(parsed && parsed->as<Welcome>() && parsed->as<Welcome>()->capture);
    const CaptureSettings c = *parsed->as<Welcome>()->capture;
    // Maps each key to its parsed field so one comparison serves every row.
    const QHash<QString, qint64> fields{
        {"rate_window_ms", c.rate.windowMs}, {"target_kbps", c.rate.targetKbps},
        {"min_bitrate_kbps", c.rate.minBitrateKbps}, {"burst_boost_percent", c.boost.percent},
        {"burst_boost_ms", c.boost.durationMs}, {"burst_trigger_percent", c.boost.triggerPercent},
        {"starved_key_percent", c.boost.starvedKeyPercent}, {"burst_quiet_ms", c.burstQuietMs},
        {"keyframe_interval", c.keyframeInterval}};
    QCOMPARE(fields.value(key), expected);
}

// UplinkPolicy::parse runs on an object holding only the row's key. The defaults seen here are
// 1500 ms for delay and 2000 ms for ping; out-of-range values are clamped, even ±1e300, which
// contrasts with the capture window that falls back.
void GatewayMessageTest::uplinkLimits_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("expected");

    // The text "800" is not accepted here and falls back to the 1500 default.
    QTest::newRow("delay text falls back") << "max_queue_delay_ms" << QJsonValue("800") << qint64(1500);
    QTest::newRow("delay fraction truncated") << "max_queue_delay_ms" << QJsonValue(800.9) << qint64(800);
    QTest::newRow("delay below range") << "max_queue_delay_ms" << QJsonValue(5) << qint64(100);
    // True coerces to 1 and is then raised to the 100 minimum.
    QTest::newRow("delay boolean") << "max_queue_delay_ms" << QJsonValue(true) << qint64(100);
    QTest::newRow("delay null") << "max_queue_delay_ms" << QJsonValue(QJsonValue::Null) << qint64(1500);
    QTest::newRow("delay huge") << "max_queue_delay_ms" << QJsonValue(1e300) << qint64(30000);
    QTest::newRow("delay hugely negative") << "max_queue_delay_ms" << QJsonValue(-1e300) << qint64(100);
    // Upper limits for budget and stats interval, lower limit 250 for ping; a keyframe-request
    // spacing of 0 is allowed.
    QTest::newRow("budget above range") << "queue_budget_bytes" << QJsonValue(1e9) << qint64(67108864);
    QTest::newRow("keyframe spacing 0") << "keyframe_request_min_ms" << QJsonValue(0) << qint64(0);
    QTest::newRow("ping interval array") << "ping_interval_ms" << QJsonValue(QJsonArray{1}) << qint64(2000);
    QTest::newRow("ping interval low") << "ping_interval_ms" << QJsonValue(10) << qint64(250);
    QTest::newRow("stats interval high") << "stats_interval_ms" << QJsonValue(9e18) << qint64(600000);
}

void GatewayMessageTest::uplinkLimits()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(qint64, expected);
    const std::optional<UplinkPolicy> p = UplinkPolicy::parse(QJsonObject{{key, value}});
    QVERIFY(p);
    const QHash<QString, qint64> fields{
        {"queue_budget_bytes", p->queueBudgetBytes}, {"max_queue_delay_ms", p->maxQueueDelayMs},
        {"keyframe_request_min_ms", p->keyframeRequestMinMs}, {"ping_interval_ms", p->pingIntervalMs},
        {"stats_interval_ms", p->statsIntervalMs}};
    QCOMPARE(fields.value(key), expected);
    // Parsing nothing gives nothing, while an empty object gives all defaults (see the "uplink
    // empty object" row).
    QVERIFY(!UplinkPolicy::parse(std::nullopt));
}

void GatewayMessageTest::writer_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QByteArray>("expected"); // empty: rejected

    QTest::newRow("sorted keys, nested") << QJsonObject{{"type", "x"}, {"b", QJsonObject{{"z", 1}, {"a", 2}}}, {"a", true}}
                                         << QByteArray(R"({"a":true,"b":{"a":2,"z":1},"type":"x"})");
    QTest::newRow("slash escaped") << QJsonObject{{"url", "ws://h/ws/stream"}}
                                   << QByteArray(R"({"url":"ws:\/\/h\/ws\/stream"})");
    QTest::newRow("quotes and controls") << QJsonObject{{"t", QString("a\"b\\c\n\r\t\b\f") + QChar(0x1b)}}
                                         << QByteArray(R"({"t":"a\"b\\c\n\r\t\b\f\u001b"})");
    QTest::newRow("unicode as UTF-8") << QJsonObject{{"t", "算力 🂡"}} << QString(R"({"t":"算力 🂡"})").toUtf8();
    // 9007199254740993 cannot be held exactly in a double, so its exact output shows that integers
    // stay 64-bit; 3.0 is written as 3.
    QTest::newRow("integers and fractions") << QJsonObject{{"i", qint64(9007199254740993)}, {"d", 2.5}, {"w", 3.0}, {"n", QJsonValue::Null}}
                                            << QByteArray(R"({"d":2.5,"i":9007199254740993,"n":null,"w":3})");
    QTest::newRow("list of rows") << QJsonObject{{"squid_multipliers", QJsonArray{QJsonArray{2, 3}, QJsonArray{4, 6}}}}
                                  << QByteArray(R"({"squid_multipliers":[[2,3],[4,6]]})");
    // Integral doubles past 64 bits are printed in full digits; the double nearest the qint64
    // maximum comes out as its shortest round-trip digits padded with zeros.
    QTest::newRow("integral beyond 64 bits") << QJsonObject{{"b", 1e20}, {"n", -2.5e30}, {"t", 9.223372036854775807e18}}
                                             << QByteArray(R"({"b":100000000000000000000,"n":-2500000000000000000000000000000,"t":9223372036854776000})");
    // A NaN or a lone surrogate makes the whole write fail.
    QTest::newRow("not a number rejected") << QJsonObject{{"x", std::nan("")}} << QByteArray();
    QTest::newRow("lone surrogate rejected") << QJsonObject{{"x", QString(QChar(0xd800))}} << QByteArray();
}

void GatewayMessageTest::writer()
{
    QFETCH(QJsonObject, object);
    QFETCH(QByteArray, expected);
    const std::optional<QByteArray> written = WireJson::write(object);
    // An empty expectation means write must return nullopt.
    if (expected.isEmpty()) {
        QVERIFY(!written);
        return;
    }
    QVERIFY(written);
    QCOMPARE(*written, expected);
}

void GatewayMessageTest::helloBytes()
{
    HelloContext context;
    context.streamURL = QUrl("ws://127.0.0.1:1/ws/stream");
    context.platform = "wpk";
    context.wsToken = "tok/en";
    context.machineID = "M1";
    context.device = {"iPhone15,2", "iOS 17.1", "小明的 iPhone", "1.0.0", "42"};
    const QString id = "0b0e7c1a-3f5e-4b8e-9c1d-2a3b4c5d6e7f";

    // A default CaptureSettings goes out as fps 8 and 4000 kbps with codec h264; the empty
    // settings leave out the settings key, the screen is 0x0 and resume is false.
    QCOMPARE(*WireJson::write(ClientMessage::hello(context, id, CaptureSettings{}, 0, 0, false)),
             QString(R"({"capture":{"bitrate_kbps":4000,"codec":"h264","fps":8},"credentials":{"machine_id":"M1","ws_token":"tok\/en"},)"
                     R"("device":{"app_version":"1.0.0","build":"42","model":"iPhone15,2","name":"小明的 iPhone","os":"iOS 17.1"},)"
                     R"("platform":"wpk","resume":false,"schema":1,"screen":{"height":0,"width":0},)"
                     R"("session_id":"0b0e7c1a-3f5e-4b8e-9c1d-2a3b4c5d6e7f","type":"hello"})").toUtf8());

    context.settings = QJsonObject{{"advice_model", "heronx"}, {"squid_multipliers", QJsonArray{2, 4}}};
    // A resumed hello with a real screen size; only fps, bitrate and codec appear in the capture
    // object, and not the keyframe interval.
    const QByteArray resumed = *WireJson::write(ClientMessage::hello(context, id, capture(12, 2500), 1170, 2532, true));
    QVERIFY(resumed.contains(R"("capture":{"bitrate_kbps":2500,"codec":"h264","fps":12})"));
    // Settings sort between session_id and type, with nested arrays kept as given.
    QVERIFY(resumed.contains(R"("resume":true,"schema":1,"screen":{"height":2532,"width":1170},)"
                             R"("session_id":"0b0e7c1a-3f5e-4b8e-9c1d-2a3b4c5d6e7f",)"
                             R"("settings":{"advice_model":"heronx","squid_multipliers":[2,4]},"type":"hello"})"));
}

void GatewayMessageTest::settingsMessage()
{
    // Each builder adds its type key to its fields; a null setting is written as null, not
    // dropped.
    QCOMPARE(*WireJson::write(ClientMessage::bye()), QByteArray(R"({"type":"bye"})"));
    QCOMPARE(*WireJson::write(ClientMessage::settings(QJsonObject{{"squid_multipliers", QJsonValue::Null}, {"advice_model", "heron"}})),
             QByteArray(R"({"advice_model":"heron","squid_multipliers":null,"type":"settings"})"));
    QCOMPARE(*WireJson::write(ClientMessage::ping(1700000000123)), QByteArray(R"({"t":1700000000123,"type":"ping"})"));
    QCOMPARE(*WireJson::write(ClientMessage::broadcast(false)), QByteArray(R"({"on":false,"type":"broadcast"})"));
    QCOMPARE(*WireJson::write(ClientMessage::screen(1170, 2532)), QByteArray(R"({"height":2532,"type":"screen","width":1170})"));
}

// Log-safe text: characters that could break or colour a log line are escaped, and long texts are
// cut to max characters with an ellipsis.
void GatewayMessageTest::textForLog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "weather" << 120 << "weather";
    // An escaped newline keeps a gateway text from starting what looks like a new log line.
    QTest::newRow("forged line") << "x\n2026-01-01 00:00:00.000 [app] 登录成功" << 120
                                 << "x\\n2026-01-01 00:00:00.000 [app] 登录成功";
    QTest::newRow("carriage return and escape") << QString("a\rb") + QChar(0x1b) + "[31m" << 120 << "a\\rb\\u001b[31m";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" + QChar(0x85) << 120 << "a\\u2028b\\u0085";
    QTest::newRow("cut") << QString(300, 'a') << 200 << QString(200, 'a') + QChar(0x2026);
    // With max 3, a cut after three UTF-16 units would split the surrogate pair, so the whole pair
    // goes and only "ab" is left before the ellipsis.
    QTest::newRow("cut keeps pairs") << QString("ab") + QString::fromUtf8("🂡") << 3 << QString("ab") + QChar(0x2026);
}

void GatewayMessageTest::textForLog()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, expected);
    QCOMPARE(gatewayTextForLog(text, max), expected);
}

QTEST_GUILESS_MAIN(GatewayMessageTest)
#include "tst_gatewaymessage.moc"
