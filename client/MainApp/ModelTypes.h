#pragma once

// The value types that the screens read from AppModel, as QML value types. Each mirrors one
// record of the pipeline, the gateway protocol or the settings; AppModel converts at the
// boundary, so the screens never depend on the pipeline's own headers.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqml.h>

// The gateway link's state: kind is one of "connecting", "retrying", "failed", "idle",
// "handshaking", "streaming"; attempt (connecting, retrying), delay in seconds (retrying) and
// reason (retrying, failed) are the payload of their kinds and 0 or "" otherwise.
struct UplinkStateInfo
{
    Q_GADGET
    QML_VALUE_TYPE(uplinkStateInfo)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(int attempt MEMBER attempt CONSTANT)
    Q_PROPERTY(double delay MEMBER delay CONSTANT)
    Q_PROPERTY(QString reason MEMBER reason CONSTANT)
    Q_PROPERTY(bool streaming READ isStreaming CONSTANT)
public:
    QString kind = QStringLiteral("idle");
    int attempt = 0;
    double delay = 0;
    QString reason;

    bool isStreaming() const { return kind == QLatin1String("streaming"); }
    bool operator==(const UplinkStateInfo &) const = default;
};

// The gateway's answer to the hello. gen is undefined when the welcome carried none.
struct WelcomeInfo
{
    Q_GADGET
    QML_VALUE_TYPE(welcomeInfo)
    Q_PROPERTY(QString sessionID MEMBER sessionID CONSTANT)
    Q_PROPERTY(QString serverVersion MEMBER serverVersion CONSTANT)
    Q_PROPERTY(QString pipelineFingerprint MEMBER pipelineFingerprint CONSTANT)
    Q_PROPERTY(bool requestKeyframe MEMBER requestKeyframe CONSTANT)
    Q_PROPERTY(QVariant gen MEMBER gen CONSTANT)
    Q_PROPERTY(QVariant resumed MEMBER resumed CONSTANT)
    Q_PROPERTY(bool hasCapture MEMBER hasCapture CONSTANT)
public:
    QString sessionID;
    QString serverVersion;
    QString pipelineFingerprint;
    bool requestKeyframe = false;
    QVariant gen;
    QVariant resumed;
    bool hasCapture = false;
    bool operator==(const WelcomeInfo &) const = default;
};

struct GuidanceInfo
{
    Q_GADGET
    QML_VALUE_TYPE(guidanceInfo)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
public:
    QString title;
    QString detail;
    bool operator==(const GuidanceInfo &) const = default;
};

struct WorkerStatusInfo
{
    Q_GADGET
    QML_VALUE_TYPE(workerStatusInfo)
    Q_PROPERTY(QString worker MEMBER worker CONSTANT)
    Q_PROPERTY(QString stage MEMBER stage CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
public:
    QString worker;
    QString stage;
    QString message;
    bool operator==(const WorkerStatusInfo &) const = default;
};

struct GatewayErrorInfo
{
    Q_GADGET
    QML_VALUE_TYPE(gatewayErrorInfo)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(bool fatal MEMBER fatal CONSTANT)
public:
    QString code;
    QString message;
    bool fatal = false;
    bool operator==(const GatewayErrorInfo &) const = default;
};

// The encoder settings in force.
struct CaptureInfo
{
    Q_GADGET
    QML_VALUE_TYPE(captureInfo)
    Q_PROPERTY(qint64 fps MEMBER fps CONSTANT)
    Q_PROPERTY(qint64 bitrateKbps MEMBER bitrateKbps CONSTANT)
    Q_PROPERTY(qint64 keyframeInterval MEMBER keyframeInterval CONSTANT)
    Q_PROPERTY(qint64 burstQuietMs MEMBER burstQuietMs CONSTANT)
public:
    qint64 fps = 8;
    qint64 bitrateKbps = 4000;
    qint64 keyframeInterval = 16;
    qint64 burstQuietMs = 10000;
    bool operator==(const CaptureInfo &) const = default;
};

// The loopback receiver's counters.
struct LoopbackCountersInfo
{
    Q_GADGET
    QML_VALUE_TYPE(loopbackCountersInfo)
    Q_PROPERTY(qint64 connections MEMBER connections CONSTANT)
    Q_PROPERTY(qint64 samples MEMBER samples CONSTANT)
    Q_PROPERTY(qint64 bytes MEMBER bytes CONSTANT)
    Q_PROPERTY(qint64 keyframes MEMBER keyframes CONSTANT)
    Q_PROPERTY(qint64 lastSeq MEMBER lastSeq CONSTANT)
    Q_PROPERTY(qint64 lastPtsMs MEMBER lastPtsMs CONSTANT)
    Q_PROPERTY(qint64 ignoredPackets MEMBER ignoredPackets CONSTANT)
    Q_PROPERTY(qint64 controlsSent MEMBER controlsSent CONSTANT)
public:
    qint64 connections = 0;
    qint64 samples = 0;
    qint64 bytes = 0;
    qint64 keyframes = 0;
    qint64 lastSeq = 0;
    qint64 lastPtsMs = 0;
    qint64 ignoredPackets = 0;
    qint64 controlsSent = 0;
    bool operator==(const LoopbackCountersInfo &) const = default;
};

// The extension's status record as of the last one-second read.
struct ExtensionHeartbeatInfo
{
    Q_GADGET
    QML_VALUE_TYPE(extensionHeartbeatInfo)
    Q_PROPERTY(qint64 ageSec MEMBER ageSec CONSTANT)
    Q_PROPERTY(QString event MEMBER event CONSTANT)
    Q_PROPERTY(bool connected MEMBER connected CONSTANT)
    Q_PROPERTY(bool encoding MEMBER encoding CONSTANT)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)
public:
    qint64 ageSec = 0;
    QString event;
    bool connected = false;
    bool encoding = false;
    QString summary;
    bool operator==(const ExtensionHeartbeatInfo &) const = default;
};

// The squid node multipliers in force (always a valid list).
struct SquidManualInfo
{
    Q_GADGET
    QML_VALUE_TYPE(squidManualInfo)
    Q_PROPERTY(QVariantList multipliers MEMBER multipliers CONSTANT)
    Q_PROPERTY(QString logText MEMBER logText CONSTANT)
public:
    QVariantList multipliers; // ints
    QString logText;
    bool operator==(const SquidManualInfo &) const = default;
};

// The AA squid multiplier table: rows of [held count, multiplier]; hasTable false when not set.
struct AaSquidInfo
{
    Q_GADGET
    QML_VALUE_TYPE(aaSquidInfo)
    Q_PROPERTY(bool hasTable MEMBER hasTable CONSTANT)
    Q_PROPERTY(QVariantList multiplierTable MEMBER multiplierTable CONSTANT)
    Q_PROPERTY(QString logText MEMBER logText CONSTANT)
public:
    bool hasTable = false;
    QVariantList multiplierTable; // lists of two ints
    QString logText;
    bool operator==(const AaSquidInfo &) const = default;
};

// The last overlay frame. state is the overlay state's name ("idle", "waiting", "thinking",
// "advice", "out", "adjustSettings", "occluded", "netDown"); serverGen is -1 for local frames.
struct HudFrameInfo
{
    Q_GADGET
    QML_VALUE_TYPE(hudFrameInfo)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString state MEMBER state CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    Q_PROPERTY(QString main MEMBER main CONSTANT)
    Q_PROPERTY(QString mode MEMBER mode CONSTANT)
    Q_PROPERTY(double atMs MEMBER atMs CONSTANT)
    Q_PROPERTY(bool fromServer READ fromServer CONSTANT)
    Q_PROPERTY(qint64 serverGen MEMBER serverGen CONSTANT)
    Q_PROPERTY(QString platform MEMBER platform CONSTANT)
    Q_PROPERTY(QString headline MEMBER headline CONSTANT)
    Q_PROPERTY(QStringList rows MEMBER rows CONSTANT)
public:
    QString text;
    QString state;
    QString detail;
    QString main;
    QString mode;
    double atMs = 0;
    qint64 serverGen = -1;
    QString platform;
    QString headline;
    QStringList rows;

    bool fromServer() const { return serverGen >= 0; }
    bool operator==(const HudFrameInfo &) const = default;
};
