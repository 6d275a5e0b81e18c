#include "StreamUplink.h"

#include "Clock.h"
#include "ConnectionDrain.h"
#include "DiagLog.h"
#include "HeapReuse.h"
#include "WireJson.h"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>


namespace {

constexpr double silenceLimitSeconds = 20;
constexpr double pingForgetSeconds = 30;
constexpr double handshakeTimeoutSeconds = 10;
constexpr int sentHistoryLimit = 600;
constexpr double sendRateWindowSeconds = 5;
constexpr qint64 keyframeCapBudgets = 2; // keyframes pass the budget up to this many budgets
// A close frame carries at most 125 bytes: the 2-byte code and a reason of up to 123, which the
// log keeps whole.
constexpr qsizetype closeReasonMaxBytes = 123;
// Of a downlink text that cannot be parsed, the log keeps this many characters.
constexpr qsizetype unparsableTextLogChars = 120;
// Received downlink messages handled in one turn of the uplink's event loop, and the memory
// they may take while waiting before the socket stops reading.
constexpr qsizetype receivedSlice = 32;
constexpr qint64 maxReceivedBytes = 1 << 20;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString describe(QAbstractSocket::SocketError error)
{
    return QStringLiteral("QAbstractSocket#%1").arg(int(error));
}

// Qt closes a socket by itself over a frame it cannot take (a text or close reason that is not
// UTF-8, a message above the size limit, a broken frame, a frame that stops half-way) and reports
// that close like one the gateway sent. Its own reasons, untranslated, tell the two apart.
bool closedByQt(int code, const QString &reason)
{
    struct OwnReason
    {
        int code;
        const char *text; // a prefix where Qt adds a value
    };
    static constexpr OwnReason own[] = {
        {1007, "Invalid UTF-8 code encountered."},
        {1009, "Received message is too big."},
        {1009, "Maximum framesize exceeded."},
        {1002, "Invalid close code "},
        {1002, "Payload of close frame is too small."},
        {1002, "Rsv field is non-zero"},
        {1002, "Used reserved opcode"},
        {1002, "Control frame is larger than 125 bytes"},
        {1002, "Control frames cannot be fragmented"},
        {1002, "Lengths smaller than "},
        {1002, "Highest bit of payload length is not 0."},
        {1002, "Received Continuation frame, while there is nothing to continue."},
        {1002, "All data frames after the initial data frame must have opcode 0 (continuation)."},
        {1002, "Invalid opcode "},
        {1001, "Timeout when reading data from socket."},
        {1001, "Error while reading from the network: "},
        {1001, "Error occurred while reading "},
        {1006, "Some serious error occurred while reading from the network."},
        {1006, "Something went wrong during reading from the network."},
    };
    return std::any_of(std::begin(own), std::end(own), [&](const OwnReason &r) {
        return r.code == code && reason.startsWith(QLatin1String(r.text));
    });
}

QString redactedURL(const QUrl &url)
{
    QString text = url.scheme().isEmpty() ? QStringLiteral("?") : url.scheme();
    text += QLatin1String("://") + (url.host().isEmpty() ? QStringLiteral("?") : url.host());
    if (url.port() != -1)
        text += QLatin1Char(':') + QString::number(url.port());
    return text + url.path();
}

QString sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end());
    return keys.join(QLatin1Char(','));
}

// The wire size of one masked client message as QWebSocket writes it: the payload cut into
// frames of `frameSize` bytes, each with its header and masking key.
qint64 wireSize(qint64 payload, qint64 frameSize)
{
    qint64 total = 0;
    qint64 left = payload;
    do {
        const qint64 chunk = std::min(left, frameSize);
        total += 2 + 4 + (chunk <= 125 ? 0 : chunk <= 0xffff ? 2 : 8) + chunk;
        left -= chunk;
    } while (left > 0);
    return total;
}

QJsonObject statsMessage(const UplinkStats &s, qint64 inflightBytes)
{
    return {
        {QStringLiteral("type"), QStringLiteral("stats")},
        {QStringLiteral("frames_in"), s.framesIn},
        {QStringLiteral("sent"), s.framesSent},
        {QStringLiteral("dropped_budget"), s.droppedBacklog},
        {QStringLiteral("dropped_wait_key"), s.droppedWaitingKeyframe},
        {QStringLiteral("dropped_delay"), s.droppedDelay},
        {QStringLiteral("queue_bytes"), inflightBytes},
        {QStringLiteral("ping_rtt_ms"), s.rttMs ? QJsonValue(*s.rttMs) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("keyframes"), s.keyframesSent},
        {QStringLiteral("reconnects"), s.reconnects},
    };
}

// qint64 product that stops at the ends of the range instead of overflowing.
qint64 saturatingMul(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min()
                                  : std::numeric_limits<qint64>::max();
    return r;
}

} // namespace

// Everything of the uplink that lives on its thread.
class UplinkWorker final : public QObject
{
    Q_DISABLE_COPY_MOVE(UplinkWorker)

public:
    explicit UplinkWorker(StreamUplink &owner) : m_owner(owner) {}
    ~UplinkWorker() override { shutdown(); }

    void startSession(const HelloContext &context, const QString &id);
    void closeSession(const QString &reason, bool notifyServer);
    void updateSettings(const QJsonObject &settings);
    void noteStaleHUD() { ++m_stats.staleHUD; }
    void handle(const LoopbackVideoSample &sample);
    void overflow();
    UplinkStats statsSnapshot();
    void whenClosed(std::function<void()> done);
    void shutdown();

private:
    struct PendingWrite
    {
        qint64 wireBytes = 0;
        qint64 frameBytes = 0; // 0 for a text message
        bool keyframe = false;
    };
    struct ClosingSocket
    {
        QPointer<QWebSocket> socket;
        std::unique_ptr<ClockTimer> deadline;
    };

    Clock &clock() const { return Clock::shared(); }
    double now() const { return clock().uptime(); }
    bool hasSession() const { return m_context.has_value() && !m_sessionID.isEmpty(); }
    bool streaming() const { return m_state.kind == UplinkState::Kind::streaming; }

    void connectSocket();
    void setState(const UplinkState &state, const std::optional<QString> &sessionID = std::nullopt);
    void dropTask(QWebSocketProtocol::CloseCode closeCode, bool goodbye = false);
    void retireSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode closeCode, bool goodbye);
    bool drainAfterClose(QWebSocket *socket, bool goodbye);
    void settleClosed();
    void cancel(std::unique_ptr<ClockTimer> &timer);
    void armHandshakeTimeout(qint64 serial);
    void connectionLost(qint64 serial, const QString &reason);
    void sendJSON(const QJsonObject &message, qint64 serial);
    void sendText(const QByteArray &utf8, qint64 serial);
    void track(const PendingWrite &write);

    void socketDidOpen(qint64 serial);
    void socketDidClose(qint64 serial);
    void socketError(qint64 serial, QAbstractSocket::SocketError error);
    void bytesWritten(qint64 serial, qint64 bytes);
    void completeFrame(const PendingWrite &write);

    // Downlink messages wait between the socket and their handling, so this thread handles them
    // a slice per turn of its event loop (a snapshot or a send waits for one slice at most) and
    // the socket stops reading while too much waits (TCP flow control holds the gateway back).
    struct Received
    {
        QString text;
        qint64 binaryBytes = -1; // a binary message: only its size is kept
        qint64 serial = 0;
    };
    // What a waiting message takes (a binary one too, though only its size is kept).
    static qint64 memoryOf(const Received &message)
    {
        return qint64(sizeof(Received)) + message.text.size() * qint64(sizeof(QChar));
    }
    void receive(Received message);
    void handleReceived(qsizetype max);
    void postReceivedSlice();
    void handleText(const QString &text, qint64 serial);
    void handleWelcome(const Welcome &welcome, qint64 serial);
    void handleError(const GatewayError &error, const GatewayMessage &message);
    void handlePong(double t);
    void startPing(qint64 serial);
    void pingTick(qint64 serial);
    void startStats(qint64 serial);

    double maxQueueDelay() const { return double(m_policy.maxQueueDelayMs) / 1000; }
    double queueAge() const;
    void backlogDrop(double age);
    void noteScreen(qint64 width, qint64 height);
    void requestKeyframe(const QString &reason);
    void refreshBoostHeadroom();
    void emitEvent(UplinkEvent::Payload event) const;

    StreamUplink &m_owner;
    DiagLog m_log = DiagLog::app(QStringLiteral("uplink"));

    // per session
    std::optional<HelloContext> m_context;
    QString m_sessionID;
    bool m_welcomed = false;
    QJsonObject m_settingsSinceHello;
    bool m_broadcastOnSent = false;
    bool m_fatal = false;
    CaptureSettings m_capture;
    qint64 m_screenWidth = 0;
    qint64 m_screenHeight = 0;
    bool m_screenSent = false;
    qint64 m_attempt = 0;
    UplinkStats m_stats;
    std::deque<std::pair<double, qint64>> m_sentHistory;

    // per connection
    QWebSocket *m_socket = nullptr;
    qint64 m_taskSerial = 0;
    bool m_socketOpen = false;
    bool m_closing = false; // a close frame arrived, or Qt closes the socket itself
    std::optional<QAbstractSocket::SocketError> m_socketError; // of an open socket, before its disconnect
    QList<QByteArray> m_unsentTexts; // written before the socket opened
    std::deque<PendingWrite> m_writes;
    qint64 m_writtenCarry = 0;
    qint64 m_inflightBytes = 0;
    bool m_dropUntilKeyframe = true;
    std::map<qint64, double> m_outstandingPings; // ping "t" -> uptime of sending
    bool m_pongSeen = false;
    double m_lastReceiveUptime = 0;
    std::deque<Received> m_received;
    qint64 m_receivedBytes = 0;
    bool m_receivedPosted = false;
    bool m_readPaused = false;

    UplinkState m_state;
    std::unique_ptr<ClockTimer> m_retryWork;
    std::unique_ptr<ClockTimer> m_handshakeWork;
    std::unique_ptr<ClockTimer> m_pingTimer;
    std::unique_ptr<ClockTimer> m_statsTimer;
    std::vector<ClosingSocket> m_retired;
    std::vector<std::unique_ptr<ConnectionDrain>> m_drains;
    std::vector<std::function<void()>> m_whenClosed;

    // per welcome, kept across sessions until replaced
    UplinkPolicy m_policy;
    bool m_serverAcceptsStats = false;
    double m_unsettledSince = 0;
    bool m_boostHeadroom = false;
    double m_lastKeyframeRequestUptime = 0;
};

// --- sessions and connections ---

void UplinkWorker::startSession(const HelloContext &context, const QString &id)
{
    if (hasSession())
        closeSession(QStringLiteral("新会话替换"), true);
    m_context = context;
    m_sessionID = id;
    m_welcomed = m_broadcastOnSent = m_fatal = false;
    m_capture = context.capture;
    m_screenWidth = m_screenHeight = 0;
    m_screenSent = false;
    m_attempt = 0;
    m_stats = {};
    m_sentHistory.clear();
    m_log.log(QStringLiteral("会话开始 session=") + id + QStringLiteral(" 服务器=")
              + redactedURL(context.streamURL) + QStringLiteral(" 平台=") + context.platform);
    connectSocket();
}

void UplinkWorker::connectSocket()
{
    if (!hasSession() || m_fatal)
        return;
    ++m_attempt;
    setState(UplinkState::connecting(m_attempt));

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setMaxAllowedIncomingMessageSize(quint64(StreamUplink::maxIncomingMessageBytes));
    // A frame larger than the read buffer would never be read whole, and the message's size
    // never checked: Qt refuses such a frame by its header (1009) instead.
    socket->setMaxAllowedIncomingFrameSize(quint64(StreamUplink::maxIncomingMessageBytes));
    socket->setReadBufferSize(StreamUplink::readBufferBytes);
    const qint64 serial = ++m_taskSerial;
    m_socket = socket;
    m_socketOpen = false;
    m_closing = false;
    m_socketError.reset();
    m_unsentTexts.clear();
    m_writes.clear();
    m_writtenCarry = 0;
    m_inflightBytes = 0;
    m_dropUntilKeyframe = true;
    m_outstandingPings.clear();
    m_pongSeen = false;
    m_lastReceiveUptime = now();
    m_readPaused = false;

    // Every socket signal hops through the event loop, like a delegate callback, and is
    // dropped once its connection is no longer current.
    const auto queued = Qt::QueuedConnection;
    connect(socket, &QWebSocket::connected, this, [this, serial] { socketDidOpen(serial); }, queued);
    // What arrived before the connection ended is handled before its end.
    connect(socket, &QWebSocket::disconnected, this, [this, serial] {
        handleReceived(qsizetype(m_received.size()));
        socketDidClose(serial);
    }, queued);
    connect(socket, &QWebSocket::aboutToClose, this, [this, serial] {
        if (serial == m_taskSerial)
            m_closing = true;
    }, queued);
    // Qt closes the socket itself right after its close frame (its own over what it received, or
    // its answer to the gateway's): the connection is taken over before that.
    connect(socket, &QWebSocket::aboutToClose, this, [this, socket] { drainAfterClose(socket, false); },
            Qt::DirectConnection);
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, serial](QAbstractSocket::SocketError e) {
        handleReceived(qsizetype(m_received.size()));
        socketError(serial, e);
    }, queued);
    // Counting written bytes touches no socket: it runs at once, without an extra wake-up.
    connect(socket, &QWebSocket::bytesWritten, this,
            [this, serial](qint64 bytes) { bytesWritten(serial, bytes); }, Qt::DirectConnection);
    // Messages are only put aside here: they are handled from the event loop.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, serial](const QString &text) {
        receive({text, -1, serial});
    }, Qt::DirectConnection);
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, serial](const QByteArray &data) {
        receive({QString(), data.size(), serial});
    }, Qt::DirectConnection);

    QNetworkRequest request(m_context->streamURL);
    socket->open(request);

    const QJsonObject hello = ClientMessage::hello(*m_context, m_sessionID, m_capture, m_screenWidth,
                                                   m_screenHeight, m_welcomed);
    if (m_screenWidth > 0)
        m_screenSent = true;
    m_settingsSinceHello = {};
    sendJSON(hello, serial);
    m_log.log(QStringLiteral("连接 第 %1 次 resume=%2 screen=%3x%4")
                  .arg(m_attempt)
                  .arg(boolText(m_welcomed))
                  .arg(m_screenWidth)
                  .arg(m_screenHeight));
    armHandshakeTimeout(serial);
}

void UplinkWorker::armHandshakeTimeout(qint64 serial)
{
    cancel(m_handshakeWork);
    m_handshakeWork = clock().after(this, handshakeTimeoutSeconds, [this, serial] {
        if (serial == m_taskSerial && !streaming())
            connectionLost(serial, QStringLiteral("握手超时"));
    });
}

void UplinkWorker::socketDidOpen(qint64 serial)
{
    if (serial != m_taskSerial || !m_socket)
        return;
    m_socketOpen = true;
    if (!streaming())
        setState(UplinkState::handshaking());
    const QList<QByteArray> texts = std::exchange(m_unsentTexts, {});
    for (const QByteArray &text : texts)
        sendText(text, serial);
}

// How a connection ended, told apart: a connect that failed, a drop, a close that Qt started
// itself (a failed receive) and a close frame from the gateway.
void UplinkWorker::socketDidClose(qint64 serial)
{
    if (serial != m_taskSerial || !m_socket)
        return;
    if (!m_socketOpen) {
        // A refused or unresolvable connect reports the disconnect before its error: the
        // error, queued behind it, ends the attempt first when there is one.
        QMetaObject::invokeMethod(this, [this, serial] { connectionLost(serial, QStringLiteral("连接结束")); },
                                  Qt::QueuedConnection);
        return;
    }
    if (!m_closing) {
        connectionLost(serial, m_socketError ? QStringLiteral("接收失败:") + describe(*m_socketError)
                                             : QStringLiteral("连接结束"));
        return;
    }
    const int code = m_socket->closeCode();
    const QString reason = m_socket->closeReason();
    if (closedByQt(code, reason)) {
        connectionLost(serial, QStringLiteral("接收失败:QWebSocket#%1").arg(code));
        return;
    }
    if (code == QWebSocketProtocol::CloseCodePolicyViolated)
        m_fatal = true;
    connectionLost(serial,
                   QStringLiteral("服务器关闭 code=%1 ").arg(code) + gatewayTextForLog(reason, closeReasonMaxBytes));
}

void UplinkWorker::socketError(qint64 serial, QAbstractSocket::SocketError error)
{
    if (serial != m_taskSerial || !m_socket || m_closing)
        return;
    if (!m_socketOpen) {
        connectionLost(serial, describe(error)); // the connect failed
        return;
    }
    // The receive of an open connection is always pending, so a socket error ends it as a
    // failed receive. The peer closing the socket may show as an error before its close frame
    // is read: that loss is decided when the socket reports itself disconnected.
    m_socketError = error;
    if (error != QAbstractSocket::RemoteHostClosedError)
        connectionLost(serial, QStringLiteral("接收失败:") + describe(error));
}

void UplinkWorker::connectionLost(qint64 serial, const QString &reason)
{
    if (serial != m_taskSerial || !hasSession())
        return;
    m_log.log(QStringLiteral("连接断开:") + reason);
    dropTask(QWebSocketProtocol::CloseCodeGoingAway);
    if (m_fatal) {
        setState(UplinkState::failed(reason));
        return;
    }
    constexpr int steps = int(std::size(StreamUplink::retryLadder));
    const qint64 i = std::clamp<qint64>(m_attempt, 1, steps);
    const double delay = StreamUplink::retryLadder[i - 1];
    // The reconnection is scheduled before the state is reported: whoever learns of the state
    // finds the attempt already due.
    cancel(m_retryWork);
    m_retryWork = clock().after(this, delay, [this] { connectSocket(); });
    setState(UplinkState::retrying(m_attempt, delay, reason));
}

void UplinkWorker::dropTask(QWebSocketProtocol::CloseCode closeCode, bool goodbye)
{
    cancel(m_handshakeWork);
    cancel(m_pingTimer);
    cancel(m_statsTimer);
    ++m_taskSerial;
    if (m_socket)
        retireSocket(std::exchange(m_socket, nullptr), closeCode, goodbye);
    m_socketOpen = false;
    m_unsentTexts.clear();
    m_writes.clear();
    m_writtenCarry = 0;
    m_inflightBytes = 0;
}

// Closes a socket that is no longer current: a close frame when it is open, else the
// connection is dropped. An open one is drained until the gateway ends it too (or a second and a
// half later); one that cannot be drained is torn down when the close completes, or at the same
// bound.
void UplinkWorker::retireSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode closeCode, bool goodbye)
{
    disconnect(socket, nullptr, this, nullptr);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        const bool drained = drainAfterClose(socket, goodbye);
        socket->close(closeCode);
        if (drained)
            return;
    } else {
        socket->abort();
    }
    std::erase_if(m_retired, [](const ClosingSocket &c) { return c.socket.isNull(); });
    QPointer<QWebSocket> guard(socket);
    connect(socket, &QObject::destroyed, this, &UplinkWorker::settleClosed, Qt::QueuedConnection);
    ClosingSocket closing{guard, nullptr};
    closing.deadline = clock().after(this, StreamUplink::closeGraceSeconds, [guard] {
        if (guard) {
            guard->abort();
            guard->deleteLater();
        }
    });
    m_retired.push_back(std::move(closing));
}

bool UplinkWorker::drainAfterClose(QWebSocket *socket, bool goodbye)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (std::any_of(m_drains.begin(), m_drains.end(), [socket](const auto &drain) { return drain->source() == socket; }))
        return true;
    std::unique_ptr<ConnectionDrain> drain =
        ConnectionDrain::take(socket, clock(), StreamUplink::closeGraceSeconds, goodbye, m_log, this);
    if (!drain)
        return false;
    // Queued: the drain is not destroyed from inside its own callback.
    drain->onFinished = [this] { QMetaObject::invokeMethod(this, [this] { settleClosed(); }, Qt::QueuedConnection); };
    m_drains.push_back(std::move(drain));
    return true;
}

// Tells whoever waits for the end of the connections once none is open or closing.
void UplinkWorker::settleClosed()
{
    std::erase_if(m_drains, [](const auto &drain) { return drain->finished(); });
    std::erase_if(m_retired, [](const ClosingSocket &c) { return c.socket.isNull(); });
    if (m_socket || !m_drains.empty() || !m_retired.empty())
        return;
    for (const std::function<void()> &done : std::exchange(m_whenClosed, {}))
        done();
}

void UplinkWorker::whenClosed(std::function<void()> done)
{
    m_whenClosed.push_back(std::move(done));
    settleClosed();
}

// Stops a timer; it is destroyed later, so a timer may be cancelled from its own callback.
void UplinkWorker::cancel(std::unique_ptr<ClockTimer> &timer)
{
    if (!timer)
        return;
    timer->stop();
    std::shared_ptr<ClockTimer> stopped(timer.release());
    QMetaObject::invokeMethod(this, [stopped] {}, Qt::QueuedConnection);
}

void UplinkWorker::closeSession(const QString &reason, bool notifyServer)
{
    if (!hasSession())
        return;
    cancel(m_retryWork);
    const bool graceful = notifyServer && streaming() && m_socket;
    if (graceful) {
        // The goodbye is the task's last write; dropping the task then closes the socket normally.
        m_socket->sendTextMessage(QString::fromUtf8(*WireJson::write(ClientMessage::broadcast(false))));
        m_socket->sendTextMessage(QString::fromUtf8(*WireJson::write(ClientMessage::bye())));
    }
    dropTask(graceful ? QWebSocketProtocol::CloseCodeNormal : QWebSocketProtocol::CloseCodeGoingAway, graceful);
    const QString closedID = m_sessionID;
    m_log.log(QStringLiteral("会话结束 session=") + closedID + QStringLiteral(" 原因=") + reason
              + QStringLiteral(" 通知服务器=") + boolText(graceful));
    m_context.reset();
    m_sessionID.clear();
    m_welcomed = m_fatal = false;
    m_attempt = 0;
    setState(UplinkState::idle(), closedID);
}

void UplinkWorker::shutdown()
{
    cancel(m_retryWork);
    if (m_socket)
        dropTask(QWebSocketProtocol::CloseCodeGoingAway);
    for (ClosingSocket &c : m_retired) {
        if (c.socket)
            c.socket->abort();
    }
    m_retired.clear();
    m_drains.clear();
}

void UplinkWorker::setState(const UplinkState &state, const std::optional<QString> &sessionID)
{
    if (state == m_state)
        return;
    m_state = state;
    if (!streaming())
        m_boostHeadroom = false;
    std::optional<QString> id = sessionID;
    if (!id && !m_sessionID.isEmpty())
        id = m_sessionID;
    emitEvent(UplinkEvent::State{state, id});
}

void UplinkWorker::sendJSON(const QJsonObject &message, qint64 serial)
{
    if (serial != m_taskSerial || !m_socket)
        return;
    const std::optional<QByteArray> text = WireJson::write(message);
    if (!text)
        return;
    sendText(*text, serial);
}

void UplinkWorker::sendText(const QByteArray &utf8, qint64 serial)
{
    if (!m_socketOpen) {
        m_unsentTexts.append(utf8); // Qt drops what is sent before the socket opened
        return;
    }
    const qint64 sent = m_socket->sendTextMessage(QString::fromUtf8(utf8));
    if (sent != utf8.size()) {
        connectionLost(serial, QStringLiteral("发送失败:") + describe(m_socket->error()));
        return;
    }
    track({wireSize(utf8.size(), qint64(m_socket->outgoingFrameSize())), 0, false});
}

// Remembers a message handed to the socket and writes it to the kernel now rather than at the
// event loop's next turn. Its bytes may be confirmed at once (bytesWritten runs directly).
void UplinkWorker::track(const PendingWrite &write)
{
    m_writes.push_back(write);
    m_socket->flush();
}

// Qt has no per-message send completion: the bytes the socket wrote after it opened are
// matched, in order, against the wire size of each message handed to it.
void UplinkWorker::bytesWritten(qint64 serial, qint64 bytes)
{
    if (serial != m_taskSerial || !m_socketOpen)
        return;
    m_writtenCarry += bytes;
    while (!m_writes.empty() && m_writtenCarry >= m_writes.front().wireBytes) {
        const PendingWrite write = m_writes.front();
        m_writes.pop_front();
        m_writtenCarry -= write.wireBytes;
        if (write.frameBytes > 0)
            completeFrame(write);
    }
    if (m_writes.empty())
        m_writtenCarry = 0; // control frames Qt wrote by itself
}

void UplinkWorker::completeFrame(const PendingWrite &write)
{
    m_inflightBytes = std::max<qint64>(0, m_inflightBytes - write.frameBytes);
    ++m_stats.framesSent;
    m_stats.bytesSent += write.frameBytes;
    if (write.keyframe)
        ++m_stats.keyframesSent;
    m_sentHistory.emplace_back(now(), write.frameBytes);
    while (m_sentHistory.size() > size_t(sentHistoryLimit))
        m_sentHistory.pop_front();
}

void UplinkWorker::updateSettings(const QJsonObject &settings)
{
    if (m_context) {
        for (auto it = settings.begin(); it != settings.end(); ++it)
            m_context->settings.insert(it.key(), it.value());
    }
    if (!hasSession() || m_fatal)
        return;
    if (m_welcomed) {
        sendJSON(ClientMessage::settings(settings), m_taskSerial);
        m_log.log(QStringLiteral("手动设置已发 ") + sortedKeys(settings));
    } else {
        for (auto it = settings.begin(); it != settings.end(); ++it)
            m_settingsSinceHello.insert(it.key(), it.value());
    }
}

// --- downlink ---

void UplinkWorker::receive(Received message)
{
    if (message.serial != m_taskSerial)
        return;
    m_lastReceiveUptime = now();
    m_receivedBytes += memoryOf(message);
    m_received.push_back(std::move(message));
    if (m_receivedBytes > maxReceivedBytes && m_socket && !m_readPaused) {
        m_readPaused = true;
        m_socket->setReadBufferSize(1);
    }
    postReceivedSlice();
}

void UplinkWorker::handleReceived(qsizetype max)
{
    for (qsizetype n = 0; n < max && !m_received.empty(); ++n) {
        Received message = std::move(m_received.front());
        m_received.pop_front();
        m_receivedBytes -= memoryOf(message);
        if (message.serial != m_taskSerial)
            continue;
        if (message.binaryBytes >= 0)
            m_log.log(QStringLiteral("忽略下行二进制帧 %1 字节").arg(message.binaryBytes));
        else
            handleText(message.text, message.serial);
    }
    if (m_readPaused && m_receivedBytes <= maxReceivedBytes / 2) {
        m_readPaused = false;
        if (m_socket)
            m_socket->setReadBufferSize(StreamUplink::readBufferBytes);
    }
    if (!m_received.empty())
        postReceivedSlice();
}

void UplinkWorker::postReceivedSlice()
{
    if (m_receivedPosted)
        return;
    m_receivedPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_receivedPosted = false;
        handleReceived(receivedSlice);
    }, Qt::QueuedConnection);
}

void UplinkWorker::handleText(const QString &text, qint64 serial)
{
    if (!hasSession())
        return;
    const std::optional<GatewayMessage> message = GatewayMessage::parse(text);
    if (!message) {
        m_log.log(QStringLiteral("下行消息无法解析(")
                  + gatewayTextForLog(text.left(unparsableTextLogChars), unparsableTextLogChars) + QLatin1Char(')'));
        return;
    }
    if (const auto *welcome = message->as<Welcome>()) {
        handleWelcome(*welcome, serial);
    } else if (const auto *error = message->as<GatewayError>()) {
        handleError(*error, *message);
    } else if (const auto *pong = message->as<GatewayMessage::Pong>()) {
        handlePong(pong->t);
    } else if (const auto *unknown = message->as<GatewayMessage::Unknown>()) {
        m_log.log(QStringLiteral("忽略未知下行 type=") + gatewayTextForLog(unknown->type));
    } else if (message->as<GatewayMessage::RequestKeyframe>()) {
        m_dropUntilKeyframe = true;
        m_lastKeyframeRequestUptime = now();
        emitEvent(UplinkEvent::NeedKeyframe{QStringLiteral("网关要求")});
    } else {
        emitEvent(UplinkEvent::Message{*message, m_sessionID});
    }
}

void UplinkWorker::handleError(const GatewayError &error, const GatewayMessage &message)
{
    m_log.log(QStringLiteral("网关错误 code=") + gatewayTextForLog(error.code)
              + QStringLiteral(" fatal=") + boolText(error.fatal) + QLatin1Char(' ')
              + gatewayTextForLog(error.message));
    if (error.fatal)
        m_fatal = true;
    emitEvent(UplinkEvent::Message{message, m_sessionID});
    if (!error.fatal)
        return;
    dropTask(QWebSocketProtocol::CloseCodeNormal);
    cancel(m_retryWork);
    setState(UplinkState::failed(error.message.isEmpty() ? error.code
                                                         : error.code + QLatin1Char(' ') + error.message));
}

void UplinkWorker::handleWelcome(const Welcome &welcome, qint64 serial)
{
    if (!hasSession())
        return;
    cancel(m_handshakeWork);
    const bool resumed = m_welcomed;
    m_welcomed = true;
    if (resumed)
        ++m_stats.reconnects;
    m_attempt = 0;
    if (welcome.capture)
        m_capture = *welcome.capture;
    m_policy = welcome.uplink.value_or(UplinkPolicy{});
    m_serverAcceptsStats = welcome.uplink.has_value();
    m_dropUntilKeyframe = true;
    m_unsettledSince = now();
    m_boostHeadroom = false;

    if (!welcome.sessionID.isEmpty() && welcome.sessionID != m_sessionID) {
        m_log.log(QStringLiteral("⚠️ welcome.session_id=") + gatewayTextForLog(welcome.sessionID)
                  + QStringLiteral(" 与本地 ") + m_sessionID + QStringLiteral(" 不一致(按本地继续)"));
    }
    // One pass, so a "%1" in the gateway's text stays as it is.
    m_log.log(QStringLiteral("welcome resume=%1 server=%2 capture=%3fps/%4kbps/key%5 uplink=预算%6B/排队%7ms/关键帧请求%8ms/ping%9ms")
                  .arg(boolText(resumed), gatewayTextForLog(welcome.serverVersion),
                       QString::number(m_capture.fps), QString::number(m_capture.bitrateKbps),
                       QString::number(m_capture.keyframeInterval),
                       QString::number(m_policy.queueBudgetBytes),
                       QString::number(m_policy.maxQueueDelayMs),
                       QString::number(m_policy.keyframeRequestMinMs),
                       QString::number(m_policy.pingIntervalMs))
              + (m_serverAcceptsStats ? QStringLiteral("/stats%1ms").arg(m_policy.statsIntervalMs)
                                      : QStringLiteral("/stats关")));

    // The connection's timers run before streaming is reported.
    startPing(serial);
    startStats(serial);
    if (!streaming())
        setState(UplinkState::streaming(), m_sessionID);
    emitEvent(UplinkEvent::WelcomeReceived{welcome, resumed, m_sessionID});

    bool sendOn = false;
    if (!welcome.resumed) {
        sendOn = !m_broadcastOnSent;
    } else if (!*welcome.resumed) {
        sendOn = true;
        if (resumed) {
            m_log.log(QStringLiteral("⚠️ 请求续会话但网关开了新会话(网关重启或超过宽限期)gen=")
                      + (welcome.gen ? QString::number(*welcome.gen) : QStringLiteral("-")));
        }
    }
    if (sendOn) {
        m_broadcastOnSent = true;
        sendJSON(ClientMessage::broadcast(true), serial);
    }
    if (m_screenWidth >= 1 && !m_screenSent) {
        m_screenSent = true;
        sendJSON(ClientMessage::screen(m_screenWidth, m_screenHeight), serial);
    }
    if (!m_settingsSinceHello.isEmpty()) {
        sendJSON(ClientMessage::settings(m_settingsSinceHello), serial);
        m_log.log(QStringLiteral("握手期间的手动设置已补发 ") + sortedKeys(m_settingsSinceHello));
        m_settingsSinceHello = {};
    }
}

void UplinkWorker::startPing(qint64 serial)
{
    cancel(m_pingTimer);
    m_pingTimer = clock().every(this, double(m_policy.pingIntervalMs) / 1000,
                                [this, serial] { pingTick(serial); });
}

void UplinkWorker::pingTick(qint64 serial)
{
    if (serial != m_taskSerial)
        return;
    const double silence = now() - m_lastReceiveUptime;
    if (silence > silenceLimitSeconds) {
        connectionLost(serial, QStringLiteral("心跳超时(%1 s 无下行)").arg(qint64(silence)));
        return;
    }
    const qint64 t = clock().wallMs();
    const double sentAt = now();
    std::erase_if(m_outstandingPings, [&](const auto &entry) {
        return sentAt - entry.second >= pingForgetSeconds;
    });
    m_outstandingPings[t] = sentAt;
    sendJSON(ClientMessage::ping(t), serial);
}

void UplinkWorker::handlePong(double t)
{
    if (!std::isfinite(t) || t < -9.2e18 || t > 9.2e18)
        return; // no ping was ever sent with such a time
    const auto found = m_outstandingPings.find(qint64(t));
    if (found == m_outstandingPings.end())
        return;
    const double sentAt = found->second;
    m_stats.rttMs = qint64((now() - sentAt) * 1000);
    m_pongSeen = true;
    std::erase_if(m_outstandingPings, [&](const auto &entry) { return entry.second <= sentAt; });
}

void UplinkWorker::startStats(qint64 serial)
{
    cancel(m_statsTimer);
    if (!m_serverAcceptsStats)
        return;
    m_statsTimer = clock().every(this, double(m_policy.statsIntervalMs) / 1000, [this, serial] {
        if (serial == m_taskSerial && streaming())
            sendJSON(statsMessage(m_stats, m_inflightBytes), serial);
    });
}

// --- send path ---

// The age of the oldest unanswered ping. Before the first pong of a connection a young ping
// tells nothing yet (0). An old one counts only while frames are in flight: then the kernel's
// buffers are full too, and a gateway that stopped reading must not make the queue grow. With
// nothing in flight the socket keeps up: the gateway may just never answer pings.
double UplinkWorker::queueAge() const
{
    if (m_outstandingPings.empty())
        return 0;
    double oldest = std::numeric_limits<double>::infinity();
    for (const auto &entry : m_outstandingPings)
        oldest = std::min(oldest, entry.second);
    const double age = now() - oldest;
    if (m_pongSeen)
        return age;
    return m_inflightBytes > 0 && age > maxQueueDelay() ? age : 0;
}

void UplinkWorker::overflow()
{
    ++m_stats.framesIn;
    ++m_stats.droppedBacklog;
    m_dropUntilKeyframe = true;
    m_unsettledSince = now();
    refreshBoostHeadroom();
    requestKeyframe(QStringLiteral("上行队列积压"));
}

void UplinkWorker::handle(const LoopbackVideoSample &sample)
{
    ++m_stats.framesIn;
    m_stats.lastSeq = sample.header.seq;
    m_stats.lastPtsMs = sample.ptsMs;
    noteScreen(sample.width, sample.height);

    if (!streaming() || !m_socket) {
        ++m_stats.droppedNotStreaming;
        refreshBoostHeadroom();
        return;
    }
    const bool keyframe = sample.header.isKeyframe();
    const double age = queueAge();
    if (age > maxQueueDelay()) {
        ++m_stats.droppedDelay;
        backlogDrop(age);
        return;
    }
    // A keyframe passes the budget, but not beyond a hard cap: twice the budget once a pong has
    // shown that the gateway reads, the budget itself before (no queue age exists yet, and a
    // gateway that never reads must not make the bytes in flight grow).
    const qint64 keyframeCap = m_policy.queueBudgetBytes * (m_pongSeen ? keyframeCapBudgets : 1);
    if (m_inflightBytes > m_policy.queueBudgetBytes && (!keyframe || m_inflightBytes > keyframeCap)) {
        ++m_stats.droppedBacklog;
        backlogDrop(age);
        return;
    }
    if (m_dropUntilKeyframe) {
        if (!keyframe) {
            ++m_stats.droppedWaitingKeyframe;
            m_unsettledSince = now();
            requestKeyframe(QStringLiteral("等关键帧"));
            refreshBoostHeadroom();
            return;
        }
        m_dropUntilKeyframe = false;
    }
    const std::optional<QByteArray> frame = StreamUplink::videoFrame(sample);
    if (!frame) {
        ++m_stats.droppedInvalid;
        m_dropUntilKeyframe = true;
        m_unsettledSince = now();
        requestKeyframe(QStringLiteral("包超限"));
        refreshBoostHeadroom();
        return;
    }
    const qint64 length = frame->size();
    m_inflightBytes += length;
    const qint64 sent = m_socket->sendBinaryMessage(*frame);
    if (sent != length) {
        connectionLost(m_taskSerial, QStringLiteral("发送失败:") + describe(m_socket->error()));
        return;
    }
    track({wireSize(length, qint64(m_socket->outgoingFrameSize())), length, keyframe});
    refreshBoostHeadroom();
}

void UplinkWorker::backlogDrop(double age)
{
    m_unsettledSince = now();
    const bool overDelay = age > maxQueueDelay();
    if (!m_dropUntilKeyframe) {
        m_dropUntilKeyframe = true;
        m_log.log(QStringLiteral("上行积压(在途 %1 字节 / 预算 %2,排队 %3 ms / 上限 %4 ms) → 丢到下一个关键帧")
                      .arg(m_inflightBytes)
                      .arg(m_policy.queueBudgetBytes)
                      .arg(qint64(age * 1000))
                      .arg(m_policy.maxQueueDelayMs));
    }
    requestKeyframe(overDelay ? QStringLiteral("排队超时") : QStringLiteral("上行积压"));
    refreshBoostHeadroom();
}

void UplinkWorker::noteScreen(qint64 width, qint64 height)
{
    if (width < 1 || height < 1 || (width == m_screenWidth && height == m_screenHeight))
        return;
    m_screenWidth = width;
    m_screenHeight = height;
    m_screenSent = false;
    m_log.log(QStringLiteral("扩展 buffer 尺寸 %1x%2").arg(width).arg(height));
    if (streaming()) {
        m_screenSent = true;
        sendJSON(ClientMessage::screen(width, height), m_taskSerial);
    }
}

void UplinkWorker::requestKeyframe(const QString &reason)
{
    if (now() - m_lastKeyframeRequestUptime < double(m_policy.keyframeRequestMinMs) / 1000)
        return;
    m_lastKeyframeRequestUptime = now();
    emitEvent(UplinkEvent::NeedKeyframe{reason});
}

void UplinkWorker::refreshBoostHeadroom()
{
    const qint64 bitrate = m_capture.bitrateKbps;
    const qint64 target = m_capture.rate.targetKbps;
    const qint64 effective = target <= 0 ? bitrate : std::min(bitrate, target);
    // One second of the encoder's output: kbit/s * 1000 / 8 bytes.
    const qint64 limit = saturatingMul(effective, 125);
    const bool wanted = streaming() && m_socket && !m_dropUntilKeyframe
        && (now() - m_unsettledSince) * 1000 >= double(m_capture.burstQuietMs)
        && m_inflightBytes <= limit
        && queueAge() * 1000 <= double(m_policy.maxQueueDelayMs) / 3;
    if (wanted == m_boostHeadroom)
        return;
    m_boostHeadroom = wanted;
    emitEvent(UplinkEvent::BoostHeadroom{wanted});
}

UplinkStats UplinkWorker::statsSnapshot()
{
    UplinkStats copy = m_stats;
    copy.inflightBytes = m_inflightBytes;
    const double cutoff = now() - sendRateWindowSeconds;
    std::erase_if(m_sentHistory, [&](const auto &entry) { return entry.first < cutoff; });
    double bytes = 0;
    for (const auto &entry : m_sentHistory)
        bytes += double(entry.second);
    copy.sendKbps = qint64(bytes * 8 / 1000 / sendRateWindowSeconds);
    return copy;
}

void UplinkWorker::emitEvent(UplinkEvent::Payload event) const
{
    m_owner.emitEvent(UplinkEvent{std::move(event)});
}

// --- public side ---

StreamUplink::StreamUplink(QObject *parent) : QObject(parent)
{
    keepFreedHeapForReuse();
    m_thread.setObjectName(QStringLiteral("tavrin.uplink"));
    m_worker = new UplinkWorker(*this);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, [this] { m_wake.adoptCurrentThread(); });
    m_thread.start();
}

StreamUplink::~StreamUplink()
{
    UplinkWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString StreamUplink::startSession(const HelloContext &context)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    QMetaObject::invokeMethod(m_worker, [w = m_worker, context, id] { w->startSession(context, id); },
                              Qt::QueuedConnection);
    return id;
}

void StreamUplink::endSession(const QString &reason, bool notifyServer)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, reason, notifyServer] {
        w->closeSession(reason, notifyServer);
    }, Qt::QueuedConnection);
}

void StreamUplink::updateSettings(const QJsonObject &settings)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, settings] { w->updateSettings(settings); },
                              Qt::QueuedConnection);
}

void StreamUplink::whenClosed(std::function<void()> done)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, done = std::move(done)]() mutable {
        w->whenClosed(std::move(done));
    }, Qt::QueuedConnection);
}

void StreamUplink::noteStaleHUD()
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->noteStaleHUD(); }, Qt::QueuedConnection);
}

void StreamUplink::submit(const LoopbackVideoSample &sample)
{
    bool accepted = false;
    {
        QMutexLocker lock(&m_pendingLock);
        if (m_pendingSamples < maxPendingSamples) {
            ++m_pendingSamples;
            accepted = true;
        }
    }
    if (!accepted) {
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->overflow(); }, Qt::QueuedConnection);
        return;
    }
    m_wake.beforeWaking();
    QMetaObject::invokeMethod(m_worker, [this, sample] {
        takePending();
        m_worker->handle(sample);
    }, Qt::QueuedConnection);
}

void StreamUplink::takePending()
{
    QMutexLocker lock(&m_pendingLock);
    --m_pendingSamples;
}

UplinkStats StreamUplink::statsSnapshot()
{
    if (QThread::currentThread() == &m_thread)
        return m_worker->statsSnapshot();
    UplinkStats stats;
    QMetaObject::invokeMethod(m_worker, [&stats, w = m_worker] { stats = w->statsSnapshot(); },
                              Qt::BlockingQueuedConnection);
    return stats;
}

void StreamUplink::emitEvent(const UplinkEvent &event) const
{
    if (onEvent)
        onEvent(event);
}

std::optional<QByteArray> StreamUplink::videoFrame(const LoopbackVideoSample &sample)
{
    const qint64 payload = sample.annexB.size();
    if (payload == 0 || payload > maxPayloadBytes || sample.width < 0 || sample.height < 0
        || sample.width >= 65536 || sample.height >= 65536) {
        return std::nullopt;
    }
    QByteArray frame;
    frame.reserve(frameHeaderSize + payload);
    frame.append("TRV1", 4);
    frame.append(char(1));
    frame.append(char(sample.header.flags & 0x3));
    frame.append(2, '\0');
    Loopback::appendBE32(frame, sample.header.seq);
    Loopback::appendBE64(frame, sample.ptsMs);
    Loopback::appendBE64(frame, sample.header.wallMs);
    frame.append(char((sample.width >> 8) & 0xff)).append(char(sample.width & 0xff));
    frame.append(char((sample.height >> 8) & 0xff)).append(char(sample.height & 0xff));
    Loopback::appendBE32(frame, quint32(payload));
    frame.append(sample.annexB);
    return frame;
}
