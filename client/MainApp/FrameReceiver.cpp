/*
 * Runs the whole loopback receiver on its own QThread, with every state change going through
 * m_context: post() queues work there, and blocking() waits for it. The listener takes only
 * sockets owned by this process's effective uid. Each accepted socket replaces the previous
 * Connection, and one queue turn later it becomes ready, raises the broadcast-on edge and receives
 * the stored encoder control. readAvailable() pulls exactly what the parser still misses, and
 * handle() drops the connection on bad framing. Broadcast and listener callbacks are queued to the
 * receiver object's own thread, while onVideoSample runs inline on the receiver thread.
 */
#include "FrameReceiver.h"

#include <Clock.h>
#include <LoopbackSockets.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace {

// Why the listener cannot take `port`, in the user's words.
QString listenFailure(const QTcpServer &listener, quint16 port)
{
    // Turns the listener's error code into the text that start() and onListenerError report.
    switch (listener.serverError()) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("端口 %1 已被另一个程序占用,它让出端口后本 App 自动开始监听").arg(port);
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("没有权限监听端口 %1").arg(port);
    default:
        return QStringLiteral("端口 %1 无法监听(%2)").arg(port).arg(listener.errorString());
    }
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// The current connection. Its events carry its id: once a newer connection took over, they
// are ignored.
struct FrameReceiver::Connection
{
    Connection(int id, QTcpSocket *socket)
        : id(id)
        , socket(socket)
    {
    }
    // Cancels the connection. abort() reports synchronously, so the socket is cut off first.
    ~Connection()
    {
        // Disconnecting first means the errorOccurred or disconnected signal that abort() emits at
        // once reaches no handler while this connection is being destroyed.
        socket->disconnect();
        socket->abort();
        // deleteLater rather than delete, because the connection can be reset from inside one of
        // this socket's own signals (readyRead leading to cancelCurrent).
        socket->deleteLater();
    }
    Q_DISABLE_COPY_MOVE(Connection)

    const int id;
    QTcpSocket *const socket;
    // Set by connectionReady; until then readAvailable reads nothing and sendControl writes
    // nothing.
    bool ready = false;
    bool ended = false; // the extension closed its side; what it sent before is still read
    LoopbackPacketParser parser;
};

template<typename Fn>
void FrameReceiver::post(Fn &&fn)
{
    // Queued on m_context, so fn runs on the receiver thread after the caller returns, in posting
    // order.
    QMetaObject::invokeMethod(m_context, std::forward<Fn>(fn), Qt::QueuedConnection);
}

template<typename Fn>
auto FrameReceiver::blocking(Fn &&fn) const
{
    // On the receiver thread fn runs directly, since a blocking queued call to one's own thread
    // would never return.
    if (QThread::currentThread() == &m_thread)
        return fn();
    using Result = decltype(fn());
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(m_context, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    } else {
        // The lambda fills the result on the receiver thread while the caller waits, so Result
        // must be default-constructible.
        Result result{};
        QMetaObject::invokeMethod(
            m_context, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

FrameReceiver::FrameReceiver(std::optional<quint16> port, QObject *parent)
    : QObject(parent)
    , m_context(new QObject)
    , m_log(DiagLog::app(QStringLiteral("loopback")))
    , m_port(port)
{
    m_thread.setObjectName(QStringLiteral("tavrin.loopback.rx"));
    m_context->moveToThread(&m_thread);
    // Deleting m_context as the thread finishes destroys its children (listener, sockets) on the
    // thread that owns them.
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

FrameReceiver::~FrameReceiver()
{
    // Timer, connection and listener are torn down on the receiver thread, where they live, before
    // that thread stops.
    blocking([this] {
        m_rebuildTimer.reset();
        m_connection.reset();
        delete m_listener;
        m_listener = nullptr;
    });
    m_thread.quit();
    m_thread.wait(); // deletes m_context on its own thread as it finishes
}

std::optional<FrameReceiver::Error> FrameReceiver::start()
{
    return blocking([this] {
        // Only this first attempt logs a failure; the retries pass false, so a port held by
        // another program is logged once.
        std::optional<Error> error = startListener(true);
        // An unusable port (-1) is never retried, because no attempt could succeed.
        if (error && error->code != -1)
            retryListener();
        return error;
    });
}

void FrameReceiver::setEncoderControl(const EncoderControl &control)
{
    post([this, control] {
        const EncoderControl previous = m_encoderControl;
        m_encoderControl = control;
        // The stored copy never keeps keyframeNow, so later comparisons and resends do not ask for
        // another keyframe.
        m_encoderControl.keyframeNow = false;
        // Setting the same control twice writes only once.
        if (!control.keyframeNow && m_encoderControl == previous)
            return;
        sendControl(control);
    });
}

void FrameReceiver::requestKeyframe()
{
    post([this] {
        // Nothing is written while the encoder is disabled or stopped.
        if (!m_encoderControl.enabled || m_encoderControl.stop)
            return;
        EncoderControl keyframe = m_encoderControl;
        keyframe.keyframeNow = true;
        sendControl(keyframe);
    });
}

void FrameReceiver::setBoostHeadroom(bool headroom)
{
    post([this, headroom] {
        if (!m_encoderControl.enabled || m_encoderControl.stop
            || m_encoderControl.boostHeadroom == headroom)
            return;
        // The flag is stored even without a ready connection; sendControl then writes nothing, and
        // connectionReady sends it later.
        m_encoderControl.boostHeadroom = headroom;
        sendControl(m_encoderControl);
    });
}

FrameReceiver::Counters FrameReceiver::countersSnapshot() const
{
    // The counters are copied on the receiver thread, so the caller never sees a half-updated
    // struct.
    return blocking([this] { return m_counters; });
}

quint16 FrameReceiver::listeningPort() const
{
    return blocking([this] { return m_listener ? m_listener->serverPort() : quint16(0); });
}

// Listener

std::optional<FrameReceiver::Error> FrameReceiver::startListener(bool logFailure)
{
    if (!m_port) {
        return Error{QStringLiteral("FrameReceiver"), -1,
                     QStringLiteral("FrameReceiver error -1 (TavrinLoopbackPort is no usable port)")};
    }
    // A rebuilt listener keeps the port the extension already knows.
    const quint16 port = m_boundPort ? m_boundPort : *m_port;
    // Parented to m_context, so the listener lives on the receiver thread.
    auto *listener = new QTcpServer(m_context);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        const Error error{QStringLiteral("QAbstractSocket"), int(listener->serverError()),
                          listenFailure(*listener, port)};
        delete listener;
        if (logFailure)
            m_log.log(QStringLiteral("监听 ") + QString::number(port) + QStringLiteral(" 启动失败:") + error.description);
        return error;
    }
    connect(listener, &QTcpServer::newConnection, m_context, [this] { acceptPending(); });
    connect(listener, &QTcpServer::acceptError, m_context, [this] { listenerFailed(); });
    // The old listener goes only once the new one listens, so a failed attempt leaves m_listener
    // as it was.
    delete m_listener;
    m_listener = listener;
    m_boundPort = listener->serverPort();
    m_log.log(QStringLiteral("已监听 127.0.0.1:") + QString::number(m_boundPort));
    return std::nullopt;
}

void FrameReceiver::retryListener()
{
    // Repeats every listenerRetryDelay seconds. A failure keeps the timer running without logging;
    // a success stops it and tells the main thread through onListening.
    m_rebuildTimer = Clock::shared().every(m_context, listenerRetryDelay, [this] {
        if (startListener(false))
            return;
        releaseRunningTimer();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (onListening)
                    onListening();
            },
            Qt::QueuedConnection);
    });
}

void FrameReceiver::listenerFailed()
{
    m_log.log(QStringLiteral("监听器失败(") + m_listener->errorString()
              + QStringLiteral(")→ 0.5 s 后重建"));
    // A failed listener accepts nothing more: let the port go, so the rebuild can take it.
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
    // One rebuild after listenerRebuildDelay. If that fails too, the main thread gets
    // onListenerError once and the slower retry loop takes over.
    m_rebuildTimer = Clock::shared().after(m_context, listenerRebuildDelay, [this] {
        const std::optional<Error> error = startListener(true);
        if (!error)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, description = error->description] {
                if (onListenerError)
                    onListenerError(description);
            },
            Qt::QueuedConnection);
        // The running timer must be moved out before retryListener assigns m_rebuildTimer;
        // otherwise that assignment would destroy the timer whose callback is executing.
        releaseRunningTimer();
        retryListener();
    });
}

void FrameReceiver::releaseRunningTimer()
{
    // Destroyed once its callback has returned: destroying it now would end the callback's state.
    QMetaObject::invokeMethod(
        m_context, [timer = std::shared_ptr<ClockTimer>(std::move(m_rebuildTimer))] {}, Qt::QueuedConnection);
}

void FrameReceiver::acceptPending()
{
    // Drains every pending connection in one go.
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        // The extension's end of the connection is the socket whose local end is its remote end.
        const std::optional<uint> uid =
            LoopbackSockets::owner({socket->peerAddress().toIPv4Address(), socket->peerPort()},
                                   {socket->localAddress().toIPv4Address(), socket->localPort()});
        // An owner that cannot be found (none) never equals geteuid(), so unidentified sockets are
        // refused too.
        if (uid != geteuid()) {
            m_log.log(QStringLiteral("拒绝回环连接:对端 uid=")
                      + (uid ? QString::number(*uid) : QStringLiteral("?"))
                      + QStringLiteral(" 不是本用户 uid=") + QString::number(geteuid()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        accept(socket);
    }
}

// Connections: newest wins

void FrameReceiver::accept(QTcpSocket *socket)
{
    // Ids only grow, so an event carrying an older id never matches m_currentConnId again.
    const int id = ++m_connSeq;
    std::unique_ptr<Connection> previous = std::move(m_connection);
    m_connection = std::make_unique<Connection>(id, socket);
    m_currentConnId = id;
    ++m_counters.connections;

    socket->setParent(m_context);
    // Caps Qt's internal buffer at socketReadBuffer (1 MiB); when it is full, Qt stops reading
    // from the socket until readAvailable drains it.
    socket->setReadBufferSize(socketReadBuffer);
    connect(socket, &QTcpSocket::readyRead, m_context, [this, id] { readAvailable(id); });
    connect(socket, &QTcpSocket::errorOccurred, m_context,
            [this, id](QAbstractSocket::SocketError error) {
                // A remote close is left to the disconnected handler, which still reads what was
                // sent; any other error drops the connection at once.
                if (error != QAbstractSocket::RemoteHostClosedError)
                    connectionFailed(id);
            });
    connect(socket, &QTcpSocket::disconnected, m_context, [this, id] {
        if (m_connection && m_connection->id == id) {
            m_connection->ended = true;
            readAvailable(id);
        }
    });

    // The previous connection goes before the new one becomes ready; its later events are
    // ignored because the current id moved on.
    previous.reset();
    // An accepted socket is connected at once; the connection becomes ready on the next turn,
    // after the replaced one is gone.
    post([this, id] { connectionReady(id); });
}

void FrameReceiver::connectionReady(int id)
{
    // The event is stale if another socket was accepted or this connection was cancelled in
    // between.
    if (id != m_currentConnId || !m_connection || m_connection->id != id)
        return;
    m_connection->ready = true;
    // Sending off first makes the main thread see off then on; otherwise notifyBroadcast would
    // drop the on edge as a repeat.
    if (m_lastBroadcastOn) {
        m_log.log(QStringLiteral(
            "⚠️ 新连接就绪但状态仍是「在播」⇒ 上次停播的边沿丢了,补一次自愈"));
        notifyBroadcast(false);
    }
    notifyBroadcast(true);
    // Every new connection gets the current control at once, including changes stored while
    // nothing was connected.
    sendControl(m_encoderControl);
    // Reads whatever arrived before readiness, since earlier readyRead calls read nothing.
    readAvailable(id);
}

void FrameReceiver::connectionFailed(int id)
{
    // Failures of a replaced connection change nothing.
    if (id != m_currentConnId)
        return;
    notifyBroadcast(false);
    // The pending read fails with the connection.
    if (m_connection && m_connection->id == id)
        cancelCurrent();
}

void FrameReceiver::connectionCancelled(int id)
{
    if (id == m_currentConnId)
        notifyBroadcast(false);
}

void FrameReceiver::cancelCurrent()
{
    const int id = m_connection->id;
    m_connection.reset();
    // The off edge follows on a later turn, and only if no newer connection has taken over by
    // then.
    post([this, id] { connectionCancelled(id); });
}

// Reading: no more than the current header or payload still needs

void FrameReceiver::readAvailable(int id)
{
    while (m_connection && m_connection->id == id && m_connection->ready) {
        Connection &connection = *m_connection;
        // With nothing buffered it returns and waits for the next readyRead, unless the peer has
        // already closed.
        if (connection.socket->bytesAvailable() <= 0) {
            // End of stream before the next whole header or payload: the read fails.
            if (connection.ended)
                cancelCurrent();
            return;
        }
        // Asks for no more than the parser misses; for example, with 300 payload bytes left,
        // read(300) never takes part of the next header.
        QByteArray bytes = connection.socket->read(connection.parser.missing());
        if (m_connection.get() != &connection)
            return; // the read reported a failure that cancelled the connection
        std::vector<LoopbackPacketParser::Event> events = connection.parser.feed(bytes);
        bytes = QByteArray(); // a payload read whole is the events' alone: cut without a copy
        for (LoopbackPacketParser::Event &event : events) {
            // A failing event cancels the connection, and the rest of the batch is dropped with
            // it.
            if (!handle(std::move(event))) {
                cancelCurrent();
                return;
            }
        }
    }
}

// False when the connection is to be cancelled.
bool FrameReceiver::handle(LoopbackPacketParser::Event event)
{
    using Type = LoopbackPacketParser::Event::Type;
    switch (event.type) {
    // Bad framing leaves the stream out of step, so the connection is dropped rather than
    // resynchronised.
    case Type::invalidHeader:
        m_log.log(QStringLiteral("回环包头无效(magic/kind 不认识)→ 断开重来"));
        return false;
    case Type::payloadOutOfRange:
        m_log.log(QStringLiteral("回环载荷长度异常 kind=") + QString::number(int(event.header.kind))
                  + QStringLiteral(" len=") + QString::number(event.header.payloadLength)
                  + QStringLiteral(" → 断开重来"));
        return false;
    case Type::packet:
        break;
    }
    if (event.header.kind == PacketKind::videoSample) {
        deliver(event.header, std::move(event.payload));
        return true;
    }
    ++m_counters.ignoredPackets;
    // Each unknown kind is logged once in the receiver's life, while ignoredPackets still counts
    // every packet.
    if (!m_ignoredKindsLogged.contains(event.header.kind)) {
        m_ignoredKindsLogged.insert(event.header.kind);
        m_log.log(QStringLiteral("忽略回环 kind=") + QString::number(int(event.header.kind))
                  + QStringLiteral("(本客户端不处理)"));
    }
    return true;
}

void FrameReceiver::deliver(const PacketHeader &header, QByteArray payload)
{
    // The size is taken before the payload is moved, for the log line.
    const qsizetype size = payload.size();
    const std::optional<LoopbackVideoSample> sample
        = videoSampleFromPacket(header, std::move(payload));
    if (!sample) {
        m_log.log(QStringLiteral("videoSample 载荷过短(") + QString::number(size)
                  + QStringLiteral(")→ 丢弃"));
        return;
    }
    ++m_counters.samples;
    // Counts only the Annex B part, not the sample header.
    m_counters.bytes += sample->annexB.size();
    if (sample->header.isKeyframe())
        ++m_counters.keyframes;
    m_counters.lastSeq = sample->header.seq;
    // lastSeq comes from the sample header, lastPtsMs from the packet header.
    m_counters.lastPtsMs = header.timestampMs;
    if (onVideoSample)
        onVideoSample(*sample);
}

// Edges and controls

void FrameReceiver::notifyBroadcast(bool on)
{
    // A repeat of the current state is only logged and never forwarded.
    if (on == m_lastBroadcastOn) {
        m_log.log(QStringLiteral("开播信号 ") + onOff(on)
                  + QStringLiteral(" 与当前状态相同 → 边沿去抖丢弃"));
        return;
    }
    m_lastBroadcastOn = on;
    m_log.log(QStringLiteral("★开播信号 ")
              + (on ? QStringLiteral("开始录屏(连接就绪)") : QStringLiteral("停止录屏(连接断开)"))
              + QStringLiteral(" conn#") + QString::number(m_currentConnId));
    // Queued to the receiver object's own thread, which is where the callbacks are documented to
    // run.
    QMetaObject::invokeMethod(
        this,
        [this, on] {
            if (onBroadcastChange)
                onBroadcastChange(on);
        },
        Qt::QueuedConnection);
}

void FrameReceiver::sendControl(const EncoderControl &control)
{
    // A control for a missing or not-yet-ready connection is dropped, not queued; connectionReady
    // later sends the stored one.
    if (!m_connection || !m_connection->ready)
        return;
    ++m_counters.controlsSent;
    // The control goes out as its encoded packet header alone, with no payload written after it.
    m_connection->socket->write(control.header().encoded());
}
