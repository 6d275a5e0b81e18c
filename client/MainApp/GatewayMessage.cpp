/*
 * Turns gateway text frames into GatewayMessage values and builds the JSON objects the client
 * sends. GatewayMessage::parse requires a JSON object with a string type, then parsePayload
 * dispatches on that type to a reader that fills one payload struct. Fields go through Lenient,
 * which accepts numbers, booleans and numeric strings where it can and yields a default or none
 * rather than failing the message. Tunable settings are clamped to ranges. gatewayTextForLog makes
 * raw frame text printable and bounded for logs.
 */
#include "GatewayMessage.h"

#include "WireJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// The first double that no longer fits in qint64. It is exact in double, unlike the largest
// qint64.
constexpr double int64Limit = 9223372036854775808.0; // 2^63

// The C library's strtod in the C locale over the whole text; leading white space is refused.
std::optional<double> parseCNumber(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // An embedded NUL would stop strtod early, and empty text is no number.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    // Created once, so the decimal point is '.' whatever the process locale is.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // strtod would skip leading white space itself, so it is refused here; trailing white space or
    // junk fails the end check. Example: "12.5" gives 12.5, while " 3", "3 " and "1x" give none.
    if (isspace_l(static_cast<unsigned char>(bytes.front()), cLocale))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}


// The decimal text of a number: no fraction part when it is integral.
QString numberText(const QJsonValue &value)
{
    return QString::fromLatin1(WireJson::numberText(value));
}

// The lenient readers of downlink values. A missing key reads as an undefined value.
struct Lenient
{
    // Numbers stay as they are, booleans become 1 or 0, and strings go through parseCNumber; null,
    // arrays, objects and missing keys give none.
    static std::optional<double> number(const QJsonValue &v)
    {
        if (v.isDouble())
            return v.toDouble();
        if (v.isBool())
            return v.toBool() ? 1.0 : 0.0;
        if (v.isString())
            return parseCNumber(v.toString());
        return std::nullopt;
    }

    // Truncated toward zero; none for what is not finite or does not fit in 64 bits.
    static std::optional<qint64> integer(const QJsonValue &v)
    {
        const std::optional<double> d = number(v);
        if (!d || !std::isfinite(*d))
            return std::nullopt;
        // Example: 2.9 gives 2, -2.9 gives -2 and 1e19 gives none; -2^63 itself fits but 2^63 does
        // not.
        const double t = std::trunc(*d);
        if (t < -int64Limit || t >= int64Limit)
            return std::nullopt;
        return qint64(t);
    }

    // Booleans become "1" or "0" and numbers their decimal text; null, arrays, objects and missing
    // keys give empty text.
    static QString text(const QJsonValue &v)
    {
        if (v.isString())
            return v.toString();
        if (v.isBool())
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        if (v.isDouble())
            return numberText(v);
        return {};
    }

    static QString compact(const QJsonValue &v)
    {
        if (v.isString())
            return v.toString();
        // Serialised by WireJson::write, giving empty text when that fails; numbers and booleans
        // also give empty text.
        if (v.isObject() || v.isArray()) {
            const std::optional<QByteArray> bytes = WireJson::write(v);
            return bytes ? QString::fromUtf8(*bytes) : QString();
        }
        return {};
    }

    // Booleans, and the numbers 1 and 0.
    static std::optional<bool> boolean(const QJsonValue &v)
    {
        if (v.isBool())
            return v.toBool();
        if (v.isDouble()) {
            // Only exactly 1 and 0 count; 2, 0.5 and the string "true" give none.
            const double d = v.toDouble();
            if (d == 1)
                return true;
            if (d == 0)
                return false;
        }
        return std::nullopt;
    }
};

// A limit of the "uplink" object: integers (and booleans) limited to the range, fractions
// truncated first; anything else gives the fallback. Limited in floating point, so no value
// can overflow.
qint64 pick(const QJsonObject &object, const QString &key, qint64 fallback, qint64 low, qint64 high)
{
    if (object.isEmpty())
        return fallback;
    const QJsonValue v = object.value(key);
    if (!v.isDouble() && !v.isBool())
        return fallback;
    // Values WireJson::isInteger accepts are clamped as qint64; a queue_budget_bytes of 100 gives
    // 65536.
    if (WireJson::isInteger(v))
        return std::clamp(v.toInteger(), low, high);
    // v is a number or boolean here, so Lenient::number always has a value. For example,
    // max_queue_delay_ms 1500.7 truncates to 1500, and 1e30 clamps to 30000 before the cast.
    const double d = std::trunc(*Lenient::number(v));
    return qint64(std::clamp(d, double(low), double(high)));
}

qint64 valueInRange(const QJsonObject &o, const QString &key, qint64 fallback, qint64 low, qint64 high)
{
    // Missing, unreadable, non-finite or out-of-range values take the fallback before clamping. So
    // burst_boost_percent 50 becomes 100, and "abc" becomes 300.
    return std::clamp(Lenient::integer(o.value(key)).value_or(fallback), low, high);
}

std::optional<CaptureSettings> parseCapture(const QJsonObject &o)
{
    const std::optional<qint64> fps = Lenient::integer(o.value(QLatin1String("fps")));
    const std::optional<qint64> bitrate = Lenient::integer(o.value(QLatin1String("bitrate_kbps")));
    // Without a readable fps and bitrate there are no capture settings at all.
    if (!fps || !bitrate)
        return std::nullopt;

    CaptureSettings c;
    c.fps = *fps;
    c.bitrateKbps = *bitrate;
    // A missing keyframe interval defaults to twice the fps, so 30 gives 60.
    if (const auto interval = Lenient::integer(o.value(QLatin1String("keyframe_interval"))))
        c.keyframeInterval = *interval;
    else if (__builtin_mul_overflow(*fps, 2, &c.keyframeInterval))
        return std::nullopt; // twice such an fps is no number: the capture cannot be read
    c.boost.percent = valueInRange(o, QStringLiteral("burst_boost_percent"), 300, 100, 500);
    c.boost.durationMs = valueInRange(o, QStringLiteral("burst_boost_ms"), 2000, 250, 10000);
    c.boost.triggerPercent = valueInRange(o, QStringLiteral("burst_trigger_percent"), 125, 50, 1000);
    c.boost.starvedKeyPercent = valueInRange(o, QStringLiteral("starved_key_percent"), 15, 0, 100);
    c.burstQuietMs = valueInRange(o, QStringLiteral("burst_quiet_ms"), 10000, 0, 60000);
    c.rate.targetKbps = valueInRange(o, QStringLiteral("target_kbps"), 2500, 0, 12000);
    c.rate.minBitrateKbps = valueInRange(o, QStringLiteral("min_bitrate_kbps"), 1500, 500, 12000);
    // The window is at least 2000 ms and at most 60000 ms, rounded down to whole hundreds: 500
    // gives 2000, 2550 gives 2500 and 70000 gives 60000. No readable value gives 10000.
    if (const auto window = Lenient::integer(o.value(QLatin1String("rate_window_ms"))))
        c.rate.windowMs = *window <= 2000 ? 2000 : std::min<qint64>(*window, 60000) / 100 * 100;
    else
        c.rate.windowMs = 10000;
    return c;
}

Welcome parseWelcome(const QJsonObject &o)
{
    Welcome w;
    w.sessionID = Lenient::text(o.value(QLatin1String("session_id")));
    const QJsonObject server = o.value(QLatin1String("server")).toObject();
    w.serverVersion = Lenient::text(server.value(QLatin1String("version")));
    w.pipelineFingerprint = Lenient::compact(server.value(QLatin1String("pipeline_fingerprint")));
    const QJsonValue capture = o.value(QLatin1String("capture"));
    // Only an object is read; anything else leaves w.capture untouched.
    if (capture.isObject())
        w.capture = parseCapture(capture.toObject());
    w.requestKeyframe = Lenient::boolean(o.value(QLatin1String("request_keyframe"))).value_or(false);
    // gen and resumed stay optional, so an absent value can be told apart from 0 or false.
    w.gen = Lenient::integer(o.value(QLatin1String("gen")));
    w.resumed = Lenient::boolean(o.value(QLatin1String("resumed")));
    const QJsonValue uplink = o.value(QLatin1String("uplink"));
    // A non-object uplink leaves w.uplink untouched; an object gets fallbacks for its missing
    // keys.
    if (uplink.isObject())
        w.uplink = UplinkPolicy::parse(uplink.toObject());
    return w;
}

HUDEvent parseHUD(const QJsonObject &o)
{
    auto text = [&](const char *key) { return Lenient::text(o.value(QLatin1String(key))); };
    HUDEvent e;
    e.text = text("text");
    e.main = text("main");
    e.mode = text("mode");
    e.state = text("state");
    e.detail = text("detail");
    e.hand = text("hand");
    e.board = text("board");
    e.atMs = Lenient::number(o.value(QLatin1String("at_ms"))).value_or(0);
    e.gen = Lenient::integer(o.value(QLatin1String("gen"))).value_or(0);
    e.headline = text("headline");
    const QJsonValue rows = o.value(QLatin1String("rows"));
    if (rows.isArray()) {
        // Non-string rows are skipped, and rows that are not an array leave the list empty.
        for (const QJsonValue &row : rows.toArray()) {
            if (row.isString())
                e.rows.append(row.toString());
        }
    }
    return e;
}

std::optional<Guidance> parseGuidance(const QJsonObject &o)
{
    const QJsonValue nested = o.value(QLatin1String("guidance"));
    // Fields come from a nested guidance object when there is one, else from the message itself.
    const QJsonObject source = nested.isObject() ? nested.toObject() : o;
    Guidance g;
    g.title = Lenient::text(source.value(QLatin1String("title")));
    // An empty or missing title gives none, whatever the detail holds.
    if (g.title.isEmpty())
        return std::nullopt;
    g.detail = Lenient::text(source.value(QLatin1String("detail")));
    return g;
}

GatewayMessage::Payload parsePayload(const QString &type, const QJsonObject &o)
{
    auto text = [&](const char *key) { return Lenient::text(o.value(QLatin1String(key))); };
    using M = GatewayMessage;
    // Exact, case-sensitive matches on the type; the first match decides.
    if (type == QLatin1String("welcome"))
        return parseWelcome(o);
    if (type == QLatin1String("hud"))
        return parseHUD(o);
    if (type == QLatin1String("advice"))
        return M::Advice{text("text"), text("transport")};
    if (type == QLatin1String("gas"))
        return M::Gas{Lenient::integer(o.value(QLatin1String("gas"))).value_or(0)};
    if (type == QLatin1String("hand_cost"))
        return M::HandCost{Lenient::integer(o.value(QLatin1String("cost"))).value_or(0)};
    if (type == QLatin1String("advice_model"))
        return M::AdviceModel{text("selected"), text("active")};
    if (type == QLatin1String("auth_required"))
        return M::AuthRequired{text("message")};
    if (type == QLatin1String("guidance"))
        return M::GuidanceUpdate{parseGuidance(o)};
    if (type == QLatin1String("status"))
        return WorkerStatus{text("worker"), text("stage"), text("message")};
    if (type == QLatin1String("request_keyframe"))
        return M::RequestKeyframe{};
    if (type == QLatin1String("error"))
        return GatewayError{text("code"), text("message"),
                            Lenient::boolean(o.value(QLatin1String("fatal"))).value_or(false)};
    if (type == QLatin1String("pong"))
        return M::Pong{Lenient::number(o.value(QLatin1String("t"))).value_or(0)};
    // An unrecognised type is not an error: it yields Unknown carrying the type string.
    return M::Unknown{type};
}


} // namespace

std::optional<UplinkPolicy> UplinkPolicy::parse(const std::optional<QJsonObject> &object)
{
    // Only an absent object gives none. A present one always yields a policy, with fallbacks where
    // keys are missing or unreadable.
    if (!object)
        return std::nullopt;
    const QJsonObject &o = *object;
    UplinkPolicy p;
    p.queueBudgetBytes = pick(o, QStringLiteral("queue_budget_bytes"), 2097152, 65536, 67108864);
    p.maxQueueDelayMs = pick(o, QStringLiteral("max_queue_delay_ms"), 1500, 100, 30000);
    p.keyframeRequestMinMs = pick(o, QStringLiteral("keyframe_request_min_ms"), 250, 0, 10000);
    p.pingIntervalMs = pick(o, QStringLiteral("ping_interval_ms"), 2000, 250, 60000);
    p.statsIntervalMs = pick(o, QStringLiteral("stats_interval_ms"), 5000, 1000, 600000);
    return p;
}

std::optional<GatewayMessage> GatewayMessage::parse(const QString &text)
{
    QJsonParseError error;
    // Parsed from the UTF-8 of the text; malformed JSON, a top-level array or scalar, or a type
    // that is not a string all give none.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    return GatewayMessage{parsePayload(type.toString(), object)};
}

namespace ClientMessage {

const QJsonObject &bye()
{
    static const QJsonObject message{{QStringLiteral("type"), QStringLiteral("bye")}};
    return message;
}

QJsonObject settings(const QJsonObject &settings)
{
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("settings")}};
    // Each settings key is copied to the top level of the frame beside type, not nested.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        message.insert(it.key(), it.value());
    return message;
}

QJsonObject hello(const HelloContext &context, const QString &sessionID,
                  const CaptureSettings &capture, qint64 screenWidth, qint64 screenHeight,
                  bool resume)
{
    const DeviceDescriptor &d = context.device;
    // Only fps and bitrate of the capture settings are sent; the codec is always h264 and the
    // schema 1.
    QJsonObject message{
        {QStringLiteral("type"), QStringLiteral("hello")},
        {QStringLiteral("schema"), 1},
        {QStringLiteral("session_id"), sessionID},
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("model"), d.model},
                                                {QStringLiteral("os"), d.os},
                                                {QStringLiteral("name"), d.name},
                                                {QStringLiteral("app_version"), d.appVersion},
                                                {QStringLiteral("build"), d.build}}},
        {QStringLiteral("platform"), context.platform},
        {QStringLiteral("credentials"), QJsonObject{{QStringLiteral("ws_token"), context.wsToken},
                                                     {QStringLiteral("machine_id"), context.machineID}}},
        {QStringLiteral("screen"), QJsonObject{{QStringLiteral("width"), screenWidth},
                                                {QStringLiteral("height"), screenHeight}}},
        {QStringLiteral("capture"), QJsonObject{{QStringLiteral("fps"), capture.fps},
                                                 {QStringLiteral("bitrate_kbps"), capture.bitrateKbps},
                                                 {QStringLiteral("codec"), QStringLiteral("h264")}}},
        {QStringLiteral("resume"), resume},
    };
    // An empty settings object is left out rather than sent as {}.
    if (!context.settings.isEmpty())
        message.insert(QStringLiteral("settings"), context.settings);
    return message;
}

QJsonObject ping(qint64 wallMs)
{
    // t is the given wall time in ms; parsePayload reads a pong's t back as a double.
    return {{QStringLiteral("type"), QStringLiteral("ping")}, {QStringLiteral("t"), wallMs}};
}

QJsonObject broadcast(bool on)
{
    return {{QStringLiteral("type"), QStringLiteral("broadcast")}, {QStringLiteral("on"), on}};
}

QJsonObject screen(qint64 width, qint64 height)
{
    return {{QStringLiteral("type"), QStringLiteral("screen")},
            {QStringLiteral("width"), width},
            {QStringLiteral("height"), height}};
}

} // namespace ClientMessage


QString gatewayTextForLog(const QString &text, qsizetype maxChars)
{
    QString out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // maxChars counts input UTF-16 units, not output, and escapes can make the output longer. For
    // example, "a\nb" with maxChars 10 gives a, backslash, n, b.
    for (; i < n && i < maxChars; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            // A surrogate pair is never split: if its low half would pass the limit, the loop
            // stops before the pair and the ellipsis follows.
            if (i + 1 >= maxChars)
                break;
            out.append(c).append(text.at(++i));
            continue;
        }
        if (u == '\n') {
            out.append(QLatin1String("\\n"));
        } else if (u == '\r') {
            out.append(QLatin1String("\\r"));
        } else if (u == '\t') {
            out.append(QLatin1String("\\t"));
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029
                   || c.isSurrogate()) {
            out.append(QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0')));
        } else {
            out.append(c);
        }
    }
    // An ellipsis marks unread input, so "abc" with maxChars 2 gives "ab…". A maxChars of 0 gives
    // only the ellipsis for any nonempty text.
    if (i < n)
        out.append(QChar(0x2026));
    return out;
}
