/*
 * Drives one simulated extension session from the Qt event loop. start opens a loopback
 * connection, and the connected handler refuses a listener owned by another uid. It then either
 * starts sending at once (free-run) or waits for encoder controls, which readControls decodes and
 * apply turns into encoder settings and a sending state. The frame timer calls sendNext, which
 * encodes, wraps and writes one sample, injects the configured fault once, and calls finish when
 * the frame or duration limit is hit. m_socket marks the current connection, and m_finished stops
 * further sends and state changes. writeStatus publishes the counters to a UserDefaults suite on
 * each event and once a second.
 */
#include "ExtensionPeer.h"

#include <LoopbackSockets.h>
#include <UserDefaults.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>

#include <cstdio>

#include <unistd.h>

namespace {

// 4 << 20 is 4,194,304 bytes waiting in the socket's write buffer.
constexpr qint64 congestionBytes = 4 << 20; // unsent bytes over which a frame is skipped
// The over-limit fault announces a payload one byte longer than this.
constexpr quint32 videoSampleLimit = 8'388'624;

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Produces one line with every control field for the "recv control" output. The three-argument arg
// call fills %3, %4 and %5 at once.
QString describe(const EncoderControl &c)
{
    return QStringLiteral("fps=%1 kbps=%2 keyframeNow=%3 enabled=%4 stop=%5 keyint=%6 "
                          "boost=%7/%8/%9/%10 headroom=%11 rate=%12/%13/%14")
        .arg(c.fps)
        .arg(c.bitrateKbps)
        .arg(flag(c.keyframeNow), flag(c.enabled), flag(c.stop))
        .arg(c.keyframeInterval)
        .arg(c.boost.percent)
        .arg(c.boost.durationMs)
        .arg(c.boost.triggerPercent)
        .arg(c.boost.starvedKeyPercent)
        .arg(flag(c.boostHeadroom))
        .arg(c.rate.targetKbps)
        .arg(c.rate.minBitrateKbps)
        .arg(c.rate.windowMs);
}

// Builds a video-sample header with no payload attached; the fault cases start from it and alter
// or extend its encoding.
PacketHeader sampleHeader(quint32 payloadLength)
{
    PacketHeader header;
    header.kind = PacketKind::videoSample;
    header.payloadLength = payloadLength;
    return header;
}

} // namespace

// Maps the --fault names to modes. An unknown name gives nullopt, which main reports as an error.
std::optional<ExtensionPeer::Fault> ExtensionPeer::faultFromName(const QString &name)
{
    static const QHash<QString, Fault> names{
        {QStringLiteral("none"), Fault::none},
        {QStringLiteral("bad-magic"), Fault::badMagic},
        {QStringLiteral("kind11"), Fault::kind11},
        {QStringLiteral("zero-length"), Fault::zeroLength},
        {QStringLiteral("over-limit"), Fault::overLimit},
        {QStringLiteral("short-sample"), Fault::shortSample},
        {QStringLiteral("truncated"), Fault::truncated},
        {QStringLiteral("second-connection"), Fault::secondConnection},
        {QStringLiteral("ignored-kind"), Fault::ignoredKind},
    };
    const auto it = names.constFind(name);
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}

ExtensionPeer::ExtensionPeer(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_encoder(options.encoder)
{
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    // At 8 fps the interval is 125 ms; a rate of 0 is treated as 1, giving 1000 ms, so the
    // division never sees zero.
    m_frameTimer.setInterval(1000 / std::max(1, options.encoder.fps));
    connect(&m_frameTimer, &QTimer::timeout, this, &ExtensionPeer::sendNext);
    m_statusTimer.setInterval(1000);
    // Republishing the last event each second keeps at_ms and the counters fresh while nothing
    // happens.
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { writeStatus(m_lastEvent); });
}

void ExtensionPeer::start()
{
    // A failed encoder open ends the run with exit code 1 before any connection is made.
    if (!m_encoder.isValid()) {
        print(QStringLiteral("encoder failed to open"));
        QCoreApplication::exit(1);
        return;
    }
    // ptsMs of every sample counts from here.
    m_clock.start();
    m_statusTimer.start();
    // The socket is a child of the peer, which lets finish find it with findChildren.
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    connectSocket(socket, ++m_connections);
}

void ExtensionPeer::connectSocket(QTcpSocket *socket, int number)
{
    connect(socket, &QTcpSocket::connected, this, [this, socket, number] {
        // As the app takes only its own user's extension, the extension streams only to its own
        // user's app: the listener's end of the connection is the socket whose local end is its
        // remote end.
        const std::optional<uint> uid =
            LoopbackSockets::owner({socket->peerAddress().toIPv4Address(), socket->peerPort()},
                                   {socket->localAddress().toIPv4Address(), socket->localPort()});
        // An owner that cannot be found (nullopt) also compares unequal, so an unknown listener is
        // refused too.
        if (uid != geteuid()) {
            print(QStringLiteral("refused conn#%1: the listener on 127.0.0.1:%2 is uid %3's, not this user's (uid %4)")
                      .arg(number)
                      .arg(m_options.port)
                      .arg(uid ? QString::number(*uid) : QStringLiteral("?"))
                      .arg(geteuid()));
            m_finished = true;
            // Dropping this object's connections to the socket before abort keeps closed from
            // running. m_finished keeps the error handler quiet, so the exit code stays 1.
            socket->disconnect(this);
            socket->abort();
            QCoreApplication::exit(1);
            return;
        }
        print(QStringLiteral("connected conn#%1 127.0.0.1:%2").arg(number).arg(m_options.port));
        // For a second connection, this is where samples switch over to the new socket.
        m_socket = socket;
        writeStatus(QStringLiteral("connected"));
        // Without free-run, nothing is sent until a control enables the encoder.
        if (m_options.freeRun)
            setSending(true);
        // With faultAfter 0, the fault goes out right after connecting, before any sample.
        // m_faultDone keeps the second connection from repeating it.
        if (m_options.fault != Fault::none && !m_faultDone && m_emitted >= m_options.faultAfter)
            sendFault();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readControls(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, number] {
        // Only a failure to connect ends the run here; a close by the app is left to the
        // disconnected handler.
        if (socket->state() != QAbstractSocket::ConnectedState
            && socket->error() != QAbstractSocket::RemoteHostClosedError && !m_finished) {
            print(QStringLiteral("connect failed conn#%1: %2").arg(number).arg(socket->errorString()));
            QCoreApplication::exit(1);
        }
    });
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket, number] { closed(socket, number); });
    socket->connectToHost(QHostAddress::LocalHost, m_options.port);
}

void ExtensionPeer::readControls(QTcpSocket *socket)
{
    // Only whole headers are taken. A partial header stays in the socket until the next readyRead.
    while (socket->bytesAvailable() >= Loopback::headerSize) {
        const QByteArray bytes = socket->read(Loopback::headerSize);
        const std::optional<PacketHeader> header = PacketHeader::decode(bytes);
        if (!header) {
            print(QStringLiteral("recv invalid header %1").arg(QString::fromLatin1(bytes.toHex())));
            // The bytes of an undecodable header are dropped and reading goes on with the next
            // header-sized block.
            continue;
        }
        const std::optional<EncoderControl> control = EncoderControl::fromHeader(*header);
        if (!control) {
            print(QStringLiteral("recv kind=%1 len=%2 (ignored)")
                      .arg(int(header->kind))
                      .arg(header->payloadLength));
            continue;
        }
        // Controls arriving on a superseded connection are logged but change nothing.
        if (socket != m_socket) {
            print(QStringLiteral("recv control on old connection %1").arg(describe(*control)));
            continue;
        }
        print(QStringLiteral("recv control %1").arg(describe(*control)));
        apply(*control);
    }
}

void ExtensionPeer::apply(const EncoderControl &control)
{
    // A keyframe request is kept even in free-run; the next sample that encodes consumes it.
    if (control.keyframeNow)
        m_keyframeNext = true;
    const bool run = control.enabled && !control.stop;
    // In free-run, controls do not change settings or start and stop sending.
    if (m_options.freeRun) {
        writeStatus(QStringLiteral("control"));
        return;
    }
    if (run) {
        H264Encoder::Settings settings = m_encoder.settings();
        settings.fps = control.fps;
        settings.bitrateKbps = control.bitrateKbps;
        // A control keyint of 0 falls back to --keyint. For example, fps 15, kbps 2000, keyint 0
        // with --keyint 16 gives {15, 2000, 16}. If that differs, the encoder is reconfigured and
        // the timer is set to 1000/15 = 66 ms.
        settings.keyframeInterval = control.keyframeInterval > 0
            ? control.keyframeInterval
            : m_options.encoder.keyframeInterval;
        if (!(settings == m_encoder.settings())) {
            m_encoder.reconfigure(settings);
            m_frameTimer.setInterval(1000 / std::max(1, settings.fps));
            print(QStringLiteral("encoder fps=%1 kbps=%2 keyint=%3")
                      .arg(settings.fps)
                      .arg(settings.bitrateKbps)
                      .arg(settings.keyframeInterval));
        }
    }
    writeStatus(QStringLiteral("control"));
    // Requiring m_sentAny means a disabling control that arrives before the first sample does not
    // end the run.
    if (!run && m_options.exitWhenStopped && m_sentAny) {
        print(QStringLiteral("stopped by app"));
        finish();
        return;
    }
    setSending(run);
}

void ExtensionPeer::setSending(bool sending)
{
    // Repeated enable or disable controls are no-ops, so the sending clock and timer are not
    // restarted.
    if (sending == m_sending || m_finished)
        return;
    m_sending = sending;
    if (sending) {
        m_sendingTime.start();
        m_frameTimer.start();
        print(QStringLiteral("state sending"));
        // The first sample goes out at once instead of one interval later.
        sendNext();
    } else {
        // Sending time accumulates across pauses, so the duration limit counts only time spent
        // sending.
        m_sendingMsBefore += m_sendingTime.elapsed();
        m_frameTimer.stop();
        print(QStringLiteral("state paused"));
    }
    writeStatus(sending ? QStringLiteral("encoding") : QStringLiteral("paused"));
}

void ExtensionPeer::sendNext()
{
    if (m_finished || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // m_frames counts every timer tick that reaches a connected socket, including skipped frames.
    ++m_frames;
    // A frame is dropped instead of queued when the app reads too slowly, so the buffer cannot
    // grow without bound.
    if (m_socket->bytesToWrite() > congestionBytes) {
        ++m_congested;
        print(QStringLiteral("skip congested unsent=%1").arg(m_socket->bytesToWrite()));
        return;
    }
    const H264Encoder::Frame frame = m_encoder.encode(m_keyframeNext);
    if (frame.annexB.isEmpty())
        return;
    m_keyframeNext = false;
    const H264Encoder::Settings settings = m_encoder.settings();
    LoopbackVideoSample sample;
    sample.width = settings.width;
    sample.height = settings.height;
    sample.ptsMs = quint64(m_clock.elapsed());
    // Sequence numbers start at 1 and are shared with the fault samples that carry one.
    sample.header = {quint64(QDateTime::currentMSecsSinceEpoch()), ++m_seq,
                     frame.keyframe ? VideoSampleHeader::keyframeFlag : 0u};
    sample.annexB = frame.annexB;
    // On a failed write no counter except send_failed moves, and no limit is checked.
    if (!write(sample.packet()))
        return;
    m_sentAny = true;
    ++m_emitted;
    if (frame.keyframe)
        ++m_keyframes;
    print(QStringLiteral("sent sample seq=%1 bytes=%2 key=%3 pts=%4 wall=%5")
              .arg(sample.header.seq)
              .arg(sample.annexB.size())
              .arg(flag(frame.keyframe))
              .arg(sample.ptsMs)
              .arg(sample.header.wallMs));
    if (m_options.fault != Fault::none && !m_faultDone && m_emitted >= m_options.faultAfter)
        sendFault();
    const qint64 sendingMs = m_sendingMsBefore + (m_sending ? m_sendingTime.elapsed() : 0);
    // Either limit ends the run. With --duration 2.5, finish runs on the first sample at or after
    // 2500 ms of sending time.
    if ((m_options.frames > 0 && m_emitted >= m_options.frames)
        || (m_options.durationSec > 0 && sendingMs >= qint64(m_options.durationSec * 1000)))
        finish();
}

void ExtensionPeer::sendFault()
{
    // Set first, so the fault is sent once even if the switch returns early.
    m_faultDone = true;
    QByteArray bytes;
    QString name;
    switch (m_options.fault) {
    case Fault::none:
        return;
    case Fault::badMagic:
        bytes = sampleHeader(100).encoded();
        // Overwrites byte 3 of the encoded header with '3'.
        bytes[3] = '3';
        name = QStringLiteral("bad-magic");
        break;
    case Fault::kind11:
        bytes = sampleHeader(100).encoded();
        bytes[4] = 11;
        name = QStringLiteral("kind11");
        break;
    case Fault::zeroLength:
        bytes = sampleHeader(0).encoded();
        name = QStringLiteral("zero-length");
        break;
    case Fault::overLimit:
        bytes = sampleHeader(videoSampleLimit + 1).encoded();
        name = QStringLiteral("over-limit len=%1").arg(videoSampleLimit + 1);
        break;
    case Fault::shortSample:
        // The header promises a payload of VideoSampleHeader::size bytes, and only that sample
        // header follows; one sequence number is used up.
        bytes = sampleHeader(VideoSampleHeader::size).encoded()
            + VideoSampleHeader{quint64(QDateTime::currentMSecsSinceEpoch()), ++m_seq, 0}.encoded();
        name = QStringLiteral("short-sample seq=%1").arg(m_seq);
        break;
    case Fault::ignoredKind: {
        PacketHeader header;
        header.kind = PacketKind(m_options.ignoredKind);
        header.payloadLength = 8;
        // The payload is exactly the 8 bytes the header announces, so the stream stays aligned
        // after the packet.
        bytes = header.encoded() + QByteArray("ignored!");
        name = QStringLiteral("ignored-kind kind=%1").arg(m_options.ignoredKind);
        break;
    }
    case Fault::truncated: {
        const H264Encoder::Frame frame = m_encoder.encode(true);
        LoopbackVideoSample sample{m_encoder.settings().width, m_encoder.settings().height,
                                   quint64(m_clock.elapsed()),
                                   {quint64(QDateTime::currentMSecsSinceEpoch()), ++m_seq, 1},
                                   frame.annexB};
        const QByteArray packet = sample.packet();
        // Sends the full header and half the payload: a 1001-byte payload gives the header plus
        // 500 bytes.
        bytes = packet.left(Loopback::headerSize + (packet.size() - Loopback::headerSize) / 2);
        write(bytes);
        print(QStringLiteral("sent fault truncated %1 of %2 bytes, closing")
                  .arg(bytes.size())
                  .arg(packet.size()));
        finish();
        return;
    }
    case Fault::secondConnection: {
        print(QStringLiteral("sent fault second-connection"));
        writeStatus(QStringLiteral("second connection"));
        // Samples wait for the new connection; the app is free to drop the old one meanwhile.
        m_socket = new QTcpSocket(this);
        connectSocket(m_socket, ++m_connections);
        return;
    }
    }
    write(bytes);
    print(QStringLiteral("sent fault %1").arg(name));
    writeStatus(QStringLiteral("fault"));
}

void ExtensionPeer::finish()
{
    // finish can be reached from several paths; only the first call acts.
    if (m_finished)
        return;
    m_finished = true;
    m_frameTimer.stop();
    if (m_sending)
        m_sendingMsBefore += m_sendingTime.elapsed();
    m_sending = false;
    print(QStringLiteral("done sent=%1 keyframes=%2").arg(m_emitted).arg(m_keyframes));
    writeStatus(QStringLiteral("done"));
    // With --stay the sockets stay open, and the exit comes from closed when the app disconnects.
    if (m_options.stay)
        return;
    bool open = false;
    // Every socket not yet unconnected is closed. The exit code 0 then comes through closed, and
    // the process exits at once only when none was open.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            open = true;
            socket->disconnectFromHost(); // writes what is pending first
        }
    }
    if (!open)
        QCoreApplication::exit(0);
}

void ExtensionPeer::closed(QTcpSocket *socket, int number)
{
    print(m_finished ? QStringLiteral("closed conn#%1").arg(number)
                     : QStringLiteral("closed by app conn#%1").arg(number));
    // Before finish, a close of a superseded socket is ignored; any other close ends the run with
    // code 0.
    if (socket != m_socket && !m_finished)
        return; // an older connection the app let go
    writeStatus(QStringLiteral("closed"));
    QCoreApplication::exit(0);
}

void ExtensionPeer::writeStatus(const QString &event)
{
    // Remembered for the once-a-second republish, even when no suite is configured.
    m_lastEvent = event;
    if (m_options.statusSuite.isEmpty())
        return;
    UserDefaults *suite = UserDefaults::suite(m_options.statusSuite);
    if (!suite)
        return;
    // A second connection that has not connected yet reports false here.
    const bool connected = m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    suite->set(QStringLiteral("ext.status"),
               QVariantMap{
                   {QStringLiteral("at_ms"), QDateTime::currentMSecsSinceEpoch()},
                   {QStringLiteral("frames"), m_frames},
                   {QStringLiteral("emitted"), m_emitted},
                   {QStringLiteral("keyframe"), m_keyframes},
                   {QStringLiteral("paced"), qint64(0)},
                   {QStringLiteral("congested"), m_congested},
                   {QStringLiteral("send_failed"), m_sendFailed},
                   {QStringLiteral("buffer"),
                    QStringLiteral("%1 B").arg(m_socket ? m_socket->bytesToWrite() : 0)},
                   {QStringLiteral("event"), event},
                   {QStringLiteral("connected"), connected},
                   {QStringLiteral("encoding"), m_sending},
               });
}

// A partial write counts as a failure, as does having no socket, which prints an empty reason.
bool ExtensionPeer::write(const QByteArray &bytes)
{
    if (m_socket && m_socket->write(bytes) == bytes.size())
        return true;
    ++m_sendFailed;
    print(QStringLiteral("send failed: %1").arg(m_socket ? m_socket->errorString() : QString()));
    return false;
}

void ExtensionPeer::print(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushing each line lets a script reading the pipe react to events as they happen.
    std::fflush(stdout);
}
