#pragma once

#include "Loopback.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

// The JSON text messages of a gateway session, both ways: the records that open a session,
// the uplink message builders and the lenient downlink parser.

// This device, as the "device" object of the hello.
struct DeviceDescriptor
{
    QString model;      // the hardware machine identifier (uname)
    QString os;         // system name, a blank, system version
    QString name;       // the device name set by the user
    QString appVersion; // "app_version"
    QString build;      // "build"

    bool operator==(const DeviceDescriptor &) const = default;
};

// The capture and encoder settings in force; the gateway may replace them in its welcome.
struct CaptureSettings
{
    qint64 fps = 8;
    qint64 bitrateKbps = 4000;
    qint64 keyframeInterval = 16;
    BurstBoostSettings boost{300, 2000, 125, 15};
    qint64 burstQuietMs = 10000;
    RateGovernorSettings rate{2500, 1500, 10000};

    bool operator==(const CaptureSettings &) const = default;
};

// The uplink limits in force; the gateway may set them in its welcome.
struct UplinkPolicy
{
    qint64 queueBudgetBytes = 2097152;  // frame bytes handed to the socket, not yet confirmed
    qint64 maxQueueDelayMs = 1500;      // largest tolerated age of the oldest unanswered ping
    qint64 keyframeRequestMinMs = 250;  // least spacing of the uplink's keyframe requests
    qint64 pingIntervalMs = 2000;
    qint64 statsIntervalMs = 5000;

    // None for no object; an empty object gives every default.
    static std::optional<UplinkPolicy> parse(const std::optional<QJsonObject> &object);

    bool operator==(const UplinkPolicy &) const = default;
};

// Everything one gateway session is opened with.
struct HelloContext
{
    QUrl streamURL;       // ws or wss, path ending in "/ws/stream"
    QString platform;     // "wpk", "aa", "ypk", "hh"
    QString wsToken;
    QString machineID;
    DeviceDescriptor device;
    CaptureSettings capture;
    QJsonObject settings; // "advice_model", "squid_multipliers"

    bool operator==(const HelloContext &) const = default;
};

// The gateway's answer to the hello.
struct Welcome
{
    QString sessionID;
    QString serverVersion;
    QString pipelineFingerprint;
    std::optional<CaptureSettings> capture;
    bool requestKeyframe = false;
    std::optional<qint64> gen;
    std::optional<bool> resumed;
    std::optional<UplinkPolicy> uplink;

    bool operator==(const Welcome &) const = default;
};

// One "hud" message.
struct HUDEvent
{
    QString text;
    QString main;
    QString mode;
    QString state;
    QString detail;
    QString hand;
    QString board;
    double atMs = 0; // wall-clock ms since 1970
    qint64 gen = 0;
    QString headline;
    QStringList rows;

    bool operator==(const HUDEvent &) const = default;
};

struct Guidance
{
    QString title;
    QString detail;
    bool operator==(const Guidance &) const = default;
};

struct WorkerStatus
{
    QString worker;
    QString stage;
    QString message;
    bool operator==(const WorkerStatus &) const = default;
};

struct GatewayError
{
    QString code;
    QString message;
    bool fatal = false;
    bool operator==(const GatewayError &) const = default;
};

// One parsed downlink message.
struct GatewayMessage
{
    struct Advice
    {
        QString text;
        QString transport;
        bool operator==(const Advice &) const = default;
    };
    struct Gas
    {
        qint64 gas = 0;
        bool operator==(const Gas &) const = default;
    };
    struct HandCost
    {
        qint64 cost = 0;
        bool operator==(const HandCost &) const = default;
    };
    struct AdviceModel
    {
        QString selected;
        QString active;
        bool operator==(const AdviceModel &) const = default;
    };
    struct AuthRequired
    {
        QString message;
        bool operator==(const AuthRequired &) const = default;
    };
    // An absent guidance clears the one shown.
    struct GuidanceUpdate
    {
        std::optional<Guidance> guidance;
        bool operator==(const GuidanceUpdate &) const = default;
    };
    struct Pong
    {
        double t = 0;
        bool operator==(const Pong &) const = default;
    };
    struct Unknown
    {
        QString type;
        bool operator==(const Unknown &) const = default;
    };
    struct RequestKeyframe
    {
        bool operator==(const RequestKeyframe &) const = default;
    };

    using Payload = std::variant<Welcome, HUDEvent, Advice, Gas, HandCost, AdviceModel,
                                 AuthRequired, GuidanceUpdate, WorkerStatus, GatewayError, Pong,
                                 Unknown, RequestKeyframe>;

    Payload payload;

    // A visitor for std::visit over the payload: one callable per alternative, and no catch-all,
    // so that a new alternative does not compile until every visit has decided it.
    template<typename... Handlers>
    struct Visitor : Handlers...
    {
        using Handlers::operator()...;
    };
    // Clang before 17 deduces no aggregate's template arguments by itself.
    template<typename... Handlers>
    Visitor(Handlers...) -> Visitor<Handlers...>;

    template<typename T> const T *as() const { return std::get_if<T>(&payload); }

    // None when the text is not a JSON object with a text "type"; never fails otherwise.
    static std::optional<GatewayMessage> parse(const QString &text);

    bool operator==(const GatewayMessage &) const = default;
};

// The uplink messages. Each returns the JSON object; WireJson writes it.
namespace ClientMessage {

// {"type": "bye"}
const QJsonObject &bye();
// {"type": "settings"} with every key of `settings` copied beside it.
QJsonObject settings(const QJsonObject &settings);

// The first message on every connection of a session.
QJsonObject hello(const HelloContext &context, const QString &sessionID,
                  const CaptureSettings &capture, qint64 screenWidth, qint64 screenHeight,
                  bool resume);
QJsonObject ping(qint64 wallMs);
QJsonObject broadcast(bool on);
QJsonObject screen(qint64 width, qint64 height);

} // namespace ClientMessage

// A text from the gateway made safe for one log line: control characters and line breaks
// escaped ("\n", "\r", "\u001b"...), cut to `maxChars` characters with "…" after a cut.
QString gatewayTextForLog(const QString &text, qsizetype maxChars = 200);
