#pragma once

#include "DiagLog.h"
#include "LoopbackPacketParser.h"

#include <Loopback.h>

#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class QTcpServer;
class QTcpSocket;

// The app's end of the loopback connection with the broadcast extension. It listens on
// 127.0.0.1, keeps only the newest connection, hands every valid video sample to
// onVideoSample, turns the connection's readiness and loss into broadcast edges, and writes
// encoder controls back to the extension.
//
// All its state lives on its own thread "tavrin.loopback.rx". The public operations may be
// called from the main thread and from any other thread: the asynchronous ones hop there, the
// blocking ones (start, countersSnapshot, listeningPort) wait for it. It never waits for the
// main thread. Create it on the main thread, set the callbacks before start(), and keep it for
// the life of the process.
class FrameReceiver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameReceiver)

public:
    // Counted since the receiver was created; never reset.
    struct Counters
    {
        qint64 connections = 0;    // connections accepted
        qint64 samples = 0;        // video samples delivered
        qint64 bytes = 0;          // H.264 bytes delivered (after the 16-byte sample headers)
        qint64 keyframes = 0;      // delivered samples flagged as keyframes
        quint32 lastSeq = 0;       // seq of the last delivered sample
        quint64 lastPtsMs = 0;     // presentation time of the last delivered sample
        qint64 ignoredPackets = 0; // packets of kinds other than video samples, discarded
        qint64 controlsSent = 0;   // encoder controls written to a ready connection

        bool operator==(const Counters &) const = default;
    };

    // Why the listener could not start.
    struct Error
    {
        QString domain;      // "FrameReceiver" for an unusable port, else "QAbstractSocket"
        int code = 0;        // -1 for an unusable port, else the QAbstractSocket::SocketError
        QString description; // the error's text, for the user and the log

        bool operator==(const Error &) const = default;
    };

    static constexpr double listenerRebuildDelay = 0.5; // seconds
    // Seconds between attempts while the listener cannot start (another program holds the port).
    static constexpr double listenerRetryDelay = 3.0;
    static constexpr qint64 socketReadBuffer = 1 << 20;

    // `port`: none means the build setting gave no usable port (start() fails); 0 lets the
    // system choose a free port (read it with listeningPort()).
    explicit FrameReceiver(std::optional<quint16> port = Loopback::port(),
                           QObject *parent = nullptr);
    ~FrameReceiver() override;

    // Called on the receiver's thread for every delivered sample, in arrival order; reading
    // waits while it runs.
    std::function<void(const LoopbackVideoSample &)> onVideoSample;
    // Called on the main thread with true (broadcast on) or false (off); an edge equal to the
    // last one is never reported.
    std::function<void(bool on)> onBroadcastChange;
    // Called on the main thread when the listener failed while running and could not be
    // rebuilt, with the error's text (as start() would have returned it).
    std::function<void(const QString &description)> onListenerError;
    // Called on the main thread when the listener that could not start (or be rebuilt) listens
    // at last: it tries again every listenerRetryDelay.
    std::function<void()> onListening;

    // Starts the listener and waits for it; none on success. A listener that cannot start on a
    // usable port is tried again by itself (onListening).
    std::optional<Error> start();

    // Stores `control` (with keyframeNow false) and writes it to a ready connection when it
    // changed or asks for a keyframe.
    void setEncoderControl(const EncoderControl &control);
    // Writes the stored control once with keyframeNow set, when it is enabled and not stopped.
    void requestKeyframe();
    // Changes the stored control's boost headroom and writes it, when it is enabled, not
    // stopped and the flag differs.
    void setBoostHeadroom(bool headroom);

    Counters countersSnapshot() const;
    // The port the listener is bound to; 0 while there is none.
    quint16 listeningPort() const;

private:
    struct Connection;

    template<typename Fn>
    void post(Fn &&fn);
    template<typename Fn>
    auto blocking(Fn &&fn) const;

    std::optional<Error> startListener(bool logFailure);
    void retryListener();
    // Lets go of m_rebuildTimer from inside its own callback.
    void releaseRunningTimer();
    void listenerFailed();
    void acceptPending();
    void accept(QTcpSocket *socket);
    void connectionReady(int id);
    void connectionFailed(int id);
    void connectionCancelled(int id);
    void readAvailable(int id);
    bool handle(LoopbackPacketParser::Event event);
    void deliver(const PacketHeader &header, QByteArray payload);
    void cancelCurrent();
    void notifyBroadcast(bool on);
    void sendControl(const EncoderControl &control);

    // Thread state: touched only on m_thread.
    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread: the receiver's queue
    DiagLog m_log;
    std::optional<quint16> m_port;
    quint16 m_boundPort = 0;
    bool m_lastBroadcastOn = false;
    int m_connSeq = 0;
    int m_currentConnId = 0;
    QTcpServer *m_listener = nullptr;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<ClockTimer> m_rebuildTimer; // a rebuild, or the attempts while the listener cannot start
    EncoderControl m_encoderControl = EncoderControl::stopControl();
    QSet<PacketKind> m_ignoredKindsLogged;
    Counters m_counters;
};
