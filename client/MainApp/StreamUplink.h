#pragma once

#include "GatewayMessage.h"
#include "Loopback.h"
#include "SameCoreWake.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>
#include <variant>

class UplinkWorker;

// The uplink's connection state.
struct UplinkState
{
    enum class Kind { connecting, retrying, failed, idle, handshaking, streaming };

    Kind kind = Kind::idle;
    qint64 attempt = 0; // connecting, retrying
    double delay = 0;   // retrying: seconds until the next attempt
    QString reason;     // retrying, failed

    static UplinkState connecting(qint64 attempt) { return {Kind::connecting, attempt, 0, {}}; }
    static UplinkState retrying(qint64 attempt, double delay, const QString &reason)
    {
        return {Kind::retrying, attempt, delay, reason};
    }
    static UplinkState failed(const QString &reason) { return {Kind::failed, 0, 0, reason}; }
    static UplinkState idle() { return {}; }
    static UplinkState handshaking() { return {Kind::handshaking, 0, 0, {}}; }
    static UplinkState streaming() { return {Kind::streaming, 0, 0, {}}; }

    bool operator==(const UplinkState &) const = default;
};

// An event from the uplink to the model.
struct UplinkEvent
{
    struct State
    {
        UplinkState state;
        std::optional<QString> sessionID;
        bool operator==(const State &) const = default;
    };
    // `resumed`: this session had been welcomed before (a reconnection), not the gateway's flag.
    struct WelcomeReceived
    {
        Welcome welcome;
        bool resumed = false;
        QString sessionID;
        bool operator==(const WelcomeReceived &) const = default;
    };
    struct Message
    {
        GatewayMessage message;
        QString sessionID;
        bool operator==(const Message &) const = default;
    };
    struct NeedKeyframe
    {
        QString reason;
        bool operator==(const NeedKeyframe &) const = default;
    };
    struct BoostHeadroom
    {
        bool headroom = false;
        bool operator==(const BoostHeadroom &) const = default;
    };

    using Payload = std::variant<State, WelcomeReceived, Message, NeedKeyframe, BoostHeadroom>;
    Payload value;

    template<typename T> const T *as() const { return std::get_if<T>(&value); }

    bool operator==(const UplinkEvent &) const = default;
};

// The uplink's counters of one session, listed once as FIELD(type, name): the record below
// and the screens' view of it are made from this list. All start at zero (rttMs: none).
#define TAVRIN_UPLINK_STATS(FIELD) \
    FIELD(qint64, framesIn) \
    FIELD(qint64, framesSent) \
    FIELD(qint64, keyframesSent) \
    FIELD(qint64, bytesSent) \
    FIELD(qint64, droppedNotStreaming) \
    FIELD(qint64, droppedBacklog) \
    FIELD(qint64, droppedWaitingKeyframe) \
    FIELD(qint64, droppedDelay) \
    FIELD(qint64, droppedInvalid) \
    FIELD(quint32, lastSeq) \
    FIELD(quint64, lastPtsMs) \
    FIELD(qint64, inflightBytes) /* snapshot only */ \
    FIELD(qint64, sendKbps) /* snapshot only: the last 5 seconds */ \
    FIELD(std::optional<qint64>, rttMs) \
    FIELD(qint64, reconnects) \
    FIELD(qint64, staleHUD)

struct UplinkStats
{
#define TAVRIN_UPLINK_STATS_MEMBER(type, name) type name{};
    TAVRIN_UPLINK_STATS(TAVRIN_UPLINK_STATS_MEMBER)
#undef TAVRIN_UPLINK_STATS_MEMBER

    bool operator==(const UplinkStats &) const = default;
};

// The app's only client of the gateway: one WebSocket at a time, hello and welcome, the retry
// ladder, pings and statistics, and the video send path with its backlog, delay and keyframe
// rules. All of its work runs on its own thread "tavrin.uplink"; the public operations hop
// there and return at once, except statsSnapshot(), which waits for the answer. Timers run on
// Clock::shared().
class StreamUplink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StreamUplink)

public:
    static constexpr double retryLadder[] = {0.5, 1, 2, 4, 8, 10};
    static constexpr int maxPendingSamples = 24;
    static constexpr qint64 maxPayloadBytes = 8388608;
    static constexpr int frameHeaderSize = 36;
    static constexpr qint64 maxIncomingMessageBytes = 4194304;
    // The socket reads at most this much ahead of the messages handled: a gateway that sends
    // faster than they are handled waits (TCP flow control) instead of filling the uplink's
    // queue, and a snapshot never waits behind more than this much of the downlink. Qt reads a
    // frame only once it is whole in this buffer: it holds the largest message and its header.
    static constexpr qint64 readBufferBytes = maxIncomingMessageBytes + 65536;
    // How long a closed connection is kept open for the gateway to read its end (the goodbye and
    // the close frame) and end it too.
    static constexpr double closeGraceSeconds = 1.5;

    explicit StreamUplink(QObject *parent = nullptr);
    ~StreamUplink() override;

    // The model's event sink, called on the uplink's thread; set it before the first session.
    std::function<void(const UplinkEvent &)> onEvent;

    // Opens a session (closing the open one first, telling the gateway) and returns its id, a
    // lower-case UUID, before the work runs.
    QString startSession(const HelloContext &context);
    // Ends the session; `reason` only reaches the log.
    void endSession(const QString &reason, bool notifyServer);
    // Setting changes for the gateway: into the next hello, and sent at once once welcomed.
    void updateSettings(const QJsonObject &settings);
    // Counts a HUD message the model dropped as stale.
    void noteStaleHUD();
    // Calls `done` on the uplink's thread once no connection is open or closing (at once when
    // none is), for example after the end of the session: the gateway has ended the connection
    // too, or the close grace is over.
    void whenClosed(std::function<void()> done);

    // Takes a sample from the receiver's thread; at most 24 wait for the uplink's thread.
    void submit(const LoopbackVideoSample &sample);
    // The counters with the bytes in flight and the send rate; waits for the uplink's thread.
    UplinkStats statsSnapshot();

    // The binary frame of one sample: "TRV1", version 1, flags bits 0-1, seq, pts, wall clock,
    // width, height, payload length, payload (big-endian). None when it cannot be framed.
    static std::optional<QByteArray> videoFrame(const LoopbackVideoSample &sample);

private:
    friend class UplinkWorker;
    void emitEvent(const UplinkEvent &event) const;
    void takePending();

    QThread m_thread;
    UplinkWorker *m_worker = nullptr;
    QMutex m_pendingLock; // guards m_pendingSamples only
    qint64 m_pendingSamples = 0;
    SameCoreWake m_wake; // a submitted sample wakes the uplink's thread on the submitter's core
};
