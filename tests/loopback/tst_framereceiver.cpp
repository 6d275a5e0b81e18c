/*
 * Exercises FrameReceiver, a loopback TCP listener that reads framed video samples from a separate
 * extension process and writes encoder controls back, using real sockets and a real child process.
 * Receiver wraps one listener and records its callbacks, checking the thread each one arrives on.
 * Peer runs the extension process and parses the lines it prints, Client is a bare socket for
 * hand-built byte streams, and DayLog reads the receiver's lines appended to the diagnostic day
 * file. Retry and rebuild delays run on the TestClock installed in initTestCase, while socket
 * traffic is awaited with QTRY macros. The uid tests fork children that switch user, and they skip
 * unless run as root.
 */
#include "ExtensionPeerProcess.h"

#include <AppGroup.h>
#include <DiagFile.h>
#include <FrameReceiver.h>
#include <TestClock.h>
#include <UserDefaults.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Upper bound for each wait on the peer process to finish or print.
constexpr int peerTimeoutMs = 30000;

// Built from the stop control, so fields not set here keep the stop control's values. The boost
// and rate values are passed through unchanged and are only compared.
EncoderControl runControl(int fps = 30)
{
    EncoderControl control = EncoderControl::stopControl();
    control.fps = fps;
    control.bitrateKbps = 3000;
    control.enabled = true;
    control.stop = false;
    control.keyframeInterval = 5;
    control.boost = {300, 2000, 125, 15};
    control.rate = {2500, 1500, 10000};
    return control;
}

// Returns an edited copy: control is taken by value, so the caller's value is left as it was.
EncoderControl with(EncoderControl control, const std::function<void(EncoderControl &)> &edit)
{
    edit(control);
    return control;
}

// Builds a full sample packet whose data is annexBBytes long and opens with the four-byte prefix
// that received samples are checked for. seq also offsets the packet's other numbers, so each seq
// gives distinct values.
QByteArray samplePacket(quint32 seq, int annexBBytes = 64, bool keyframe = false)
{
    QByteArray annexB(annexBBytes, char(0x41));
    annexB.replace(0, 4, QByteArray("\0\0\0\1", 4));
    return LoopbackVideoSample{320, 240, 1000u + seq, {1'700'000'000'000ull + seq, seq,
                                                        keyframe ? 1u : 0u},
                               annexB}
        .packet();
}

// The declared length and the appended payload need not agree, so a test can announce a size it
// never sends.
QByteArray rawPacket(PacketKind kind, quint32 length, const QByteArray &payload = {})
{
    PacketHeader header;
    header.kind = kind;
    header.payloadLength = length;
    return header.encoded() + payload;
}

// The receiver's lines in the day log since the reader was made.
class DayLog
{
public:
    // Starts at the current file size, so lines written before the reader existed are not counted.
    DayLog() { m_offset = size(); }

    QStringList messages() const
    {
        QFile file(DiagFile::shared().currentFilePath());
        // Returns empty when the file shrank below the offset, as when another file replaced it,
        // or when it cannot be opened or seeked.
        if (size() < m_offset || !file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
            return {};
        QStringList out;
        const QString tag = QStringLiteral("[loopback] ");
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // Only lines carrying the loopback tag are kept, with everything up to and including
            // the tag cut off.
            const qsizetype at = line.indexOf(tag);
            if (at >= 0)
                out << line.mid(at + tag.size());
        }
        return out;
    }
    int count(const QString &message) const { return int(messages().count(message)); }
    int countStartingWith(const QString &prefix) const
    {
        const QStringList all = messages();
        return int(std::count_if(all.begin(), all.end(),
                                 [&](const QString &m) { return m.startsWith(prefix); }));
    }

private:
    static qint64 size()
    {
        // Flushes first, so lines still buffered in DiagFile count toward both the size and the
        // read.
        DiagFile::shared().flush();
        return QFileInfo(DiagFile::shared().currentFilePath()).size();
    }
    qint64 m_offset = 0;
};

// A receiver on a free port, recording what it reports.
struct Receiver
{
    // 0 asks for a free port. nullopt gives the listener no port, which start reports as an error
    // with domain FrameReceiver and code -1.
    explicit Receiver(std::optional<quint16> port = quint16(0))
        : receiver(port)
    {
        // Edges and listener errors must arrive on the main thread, so edges and listenerErrors
        // are used without the mutex.
        receiver.onBroadcastChange = [this](bool on) {
            QVERIFY(QThread::currentThread() == qApp->thread());
            edges << on;
        };
        // Samples arrive on the receiver's named reading thread, so they are stored under mutex
        // and read back through received().
        receiver.onVideoSample = [this](const LoopbackVideoSample &sample) {
            QCOMPARE(QThread::currentThread()->objectName(), QStringLiteral("tavrin.loopback.rx"));
            QMutexLocker lock(&mutex);
            samples << sample;
        };
        receiver.onListenerError = [this](const QString &description) {
            QVERIFY(QThread::currentThread() == qApp->thread());
            listenerErrors << description;
        };
    }
    // True only when start returned no error and a nonzero port is listening.
    bool start()
    {
        error = receiver.start();
        port = receiver.listeningPort();
        return !error && port != 0;
    }
    QList<LoopbackVideoSample> received()
    {
        // Returns a copy taken under the lock.
        QMutexLocker lock(&mutex);
        return samples;
    }
    QList<quint32> receivedSeqs()
    {
        QList<quint32> seqs;
        for (const LoopbackVideoSample &sample : received())
            seqs << sample.header.seq;
        return seqs;
    }

    FrameReceiver receiver;
    std::optional<FrameReceiver::Error> error;
    quint16 port = 0;
    QList<bool> edges;
    QStringList listenerErrors;
    QMutex mutex;
    QList<LoopbackVideoSample> samples;
};

// The broadcast extension peer, started at once, with the samples it reports sent.
class Peer final : public ExtensionPeerProcess
{
public:
    // The process starts on construction, connecting to port with the given arguments.
    Peer(quint16 port, const QStringList &arguments) { start(port, arguments); }
    QStringList lines() { return allLines(); }
    QStringList linesStartingWith(const QString &prefix)
    {
        QStringList out;
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                out << line;
        return out;
    }
    struct Sent
    {
        quint32 seq;
        qsizetype bytes;
        bool keyframe;
        quint64 ptsMs;
        quint64 wallMs;
    };
    // Only lines of exactly the sent-sample form are parsed; other lines are skipped, and key is
    // true only for 1.
    QList<Sent> sentSamples()
    {
        static const QRegularExpression pattern(QStringLiteral(
            R"(^sent sample seq=(\d+) bytes=(\d+) key=([01]) pts=(\d+) wall=(\d+)$)"));
        QList<Sent> out;
        for (const QString &line : lines()) {
            const QRegularExpressionMatch m = pattern.match(line);
            if (m.hasMatch())
                out << Sent{m.captured(1).toUInt(), m.captured(2).toLongLong(),
                            m.captured(3) == QLatin1String("1"), m.captured(4).toULongLong(),
                            m.captured(5).toULongLong()};
        }
        return out;
    }
};

// A bare loopback client that reads the controls written to it.
class Client
{
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // Blocks up to 5 s and returns false if the connection does not come up.
        return m_socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // Loops until every byte is written or a 5 s wait fails, so large payloads are fully
        // handed over before the test goes on.
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(5000)) {
        }
    }
    void close()
    {
        m_socket.disconnectFromHost();
        // Waits only when the disconnect did not complete at once.
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(5000);
    }
    QByteArray received()
    {
        // Accumulates, so the result holds every byte received so far.
        m_received += m_socket.readAll();
        return m_received;
    }
    QList<EncoderControl> controls()
    {
        QList<EncoderControl> out;
        const QByteArray bytes = received();
        // Splits the bytes into header-sized records, each decoded as a control, and leaves a
        // trailing partial record for a later call. Both decode results are dereferenced
        // unchecked, so every full record must be a valid control header.
        for (qsizetype at = 0; at + Loopback::headerSize <= bytes.size(); at += Loopback::headerSize)
            out << *EncoderControl::fromHeader(*PacketHeader::decode(bytes.mid(at)));
        return out;
    }
    quint16 localPort() const { return m_socket.localPort(); }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// The expected wire bytes for a list of controls: their encoded headers back to back.
QByteArray packed(const QList<EncoderControl> &controls)
{
    QByteArray bytes;
    for (const EncoderControl &control : controls)
        bytes += control.header().encoded();
    return bytes;
}

// The descriptor of this process's TCP socket with the given local and (when not 0) peer port.
int findSocket(quint16 localPort, quint16 peerPort, bool listening)
{
    // Entries are named by descriptor number. atoi turns "." and ".." into 0, and a descriptor
    // that is not a socket fails getsockopt and is skipped.
    DIR *dir = opendir("/proc/self/fd");
    int found = -1;
    while (dirent *entry = dir ? readdir(dir) : nullptr) {
        const int fd = atoi(entry->d_name);
        int accepting = 0;
        socklen_t length = sizeof accepting;
        // SO_ACCEPTCONN tells listening sockets apart from connected ones.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0
            || bool(accepting) != listening)
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Only IPv4 sockets bound to localPort match.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
            || local.sin_family != AF_INET || ntohs(local.sin_port) != localPort)
            continue;
        if (peerPort != 0
            && (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
                || ntohs(peer.sin_port) != peerPort))
            continue;
        // The first match wins; -1 is returned when nothing matched or the directory could not be
        // opened.
        found = fd;
        break;
    }
    if (dir)
        closedir(dir);
    return found;
}

// Connects to `port` as another user and sends a valid sample, from a child process.
bool connectAsOtherUser(quint16 port, uid_t uid)
{
    // The child's exit status tells where it stopped: 2 for the user switch, 3 for connect, 4 for
    // write and 5 when data came back. Only 0 counts as success.
    const QByteArray packet = samplePacket(1);
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed before the user, since after dropping root the process could no
        // longer change it; the same number serves as both ids.
        if (setgid(uid) != 0 || setuid(uid) != 0)
            _exit(2);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            _exit(3);
        if (::write(fd, packet.constData(), size_t(packet.size())) != packet.size())
            _exit(4);
        char byte;
        const ssize_t got = ::read(fd, &byte, 1); // waits until the receiver closes it
        // End of stream or a read error both mean the receiver closed without answering; any byte
        // read exits with 5.
        _exit(got == 0 || got < 0 ? 0 : 5);
    }
    int status = 0;
    // Blocks until the child exits.
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A listener of another user on 127.0.0.1: a child process that took `uid` and accepts (and
// keeps) connections until it is ended.
class OtherUsersListener
{
public:
    explicit OtherUsersListener(uid_t uid)
    {
        // The pipe carries the port the child bound back to the parent. If the pipe cannot be
        // made, no child is started and port() stays 0.
        int report[2];
        if (pipe(report) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            ::close(report[0]);
            if (setgid(uid) != 0 || setuid(uid) != 0)
                _exit(2);
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            // Binding port 0 lets the system pick a free loopback port, which getsockname reads
            // back; the backlog is 4.
            if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 4) != 0
                || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
                _exit(3);
            const quint16 port = ntohs(address.sin_port);
            if (::write(report[1], &port, sizeof port) != sizeof port)
                _exit(4);
            ::close(report[1]);
            // The child never returns: it accepts until the destructor kills it.
            for (;;)
                accept(fd, nullptr, nullptr); // kept open: the other end stays that user's socket
        }
        ::close(report[1]);
        // A short read, for example when the child exited early, leaves the port at 0.
        if (::read(report[0], &m_port, sizeof m_port) != sizeof m_port)
            m_port = 0;
        ::close(report[0]);
    }
    ~OtherUsersListener()
    {
        if (m_child > 0) {
            // SIGKILL followed by waitpid ends the child and reaps it.
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }
    Q_DISABLE_COPY_MOVE(OtherUsersListener)

    quint16 port() const { return m_port; }

private:
    pid_t m_child = -1;
    quint16 m_port = 0;
};

} // namespace

using Steps = QList<std::pair<std::function<void(FrameReceiver &)>, QList<EncoderControl>>>;
// Each step pairs an action on the receiver with the controls that action must write to the
// connected client, possibly none.
Q_DECLARE_METATYPE(Steps)

class TestFrameReceiver final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void samplesArriveIntact();
    void peerObeysControls();
    void newestConnectionWins();
    void invalidStreamClosesConnection_data();
    void invalidStreamClosesConnection();
    void payloadLimitsOnTheWire_data();
    void payloadLimitsOnTheWire();
    void shortSampleIsDroppedAndReadingGoesOn();
    void ignoredKindsAreCountedAndLoggedOnce();
    void readErrorGivesOneOffEdge();
    void storedControlGoesToNextReadyConnection();
    void controlsObeyTheirGates_data();
    void controlsObeyTheirGates();
    void startFailures_data();
    void startFailures();
    void takenPortIsTriedAgainUntilItIsFree();
    void failedListenerIsRebuilt_data();
    void failedListenerIsRebuilt();
    void otherUsersAreRefused();
    void extensionStreamsOnlyToItsOwnUser_data();
    void extensionStreamsOnlyToItsOwnUser();

private:
    TestClock m_clock;
};

void TestFrameReceiver::initTestCase()
{
    // All tests in this class share this clock; advancing it fires the retry and rebuild timers.
    Clock::setShared(&m_clock);
    // Fails early when the extension peer binary is not next to the test executable.
    QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath()
                               + QStringLiteral("/" TAVRIN_EXTENSION_PEER)),
             "the extension peer is built beside the tests");
}

void TestFrameReceiver::cleanupTestCase()
{
    Clock::setShared(nullptr);
}

void TestFrameReceiver::samplesArriveIntact()
{
    Receiver rx;
    QVERIFY(rx.start());
    // Before any connection, all counters are zero.
    QCOMPARE(rx.receiver.countersSnapshot(), FrameReceiver::Counters{});
    // Created after start, so only lines from the peer's session are counted.
    DayLog log;
    // Stored before the peer connects, and written once the connection becomes ready.
    rx.receiver.setEncoderControl(runControl());
    Peer peer(rx.port, {QStringLiteral("--frames"), QStringLiteral("12")});
    QTRY_VERIFY_WITH_TIMEOUT(peer.exited(), peerTimeoutMs);
    QCOMPARE(peer.exitCode(), 0);
    // One on edge when the connection became ready and one off edge when it closed.
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false}));

    // The peer obeyed the stored run control it got when the connection became ready.
    const QStringList controls = peer.linesStartingWith(QStringLiteral("recv control"));
    QCOMPARE(controls.size(), 1);
    QVERIFY2(controls[0].contains(QStringLiteral("fps=30 kbps=3000 keyframeNow=0 enabled=1 stop=0 "
                                                 "keyint=5")),
             qPrintable(controls[0]));

    // The peer's printed record of each sample is matched field by field, in order, with what the
    // receiver delivered.
    const QList<Peer::Sent> sent = peer.sentSamples();
    const QList<LoopbackVideoSample> samples = rx.received();
    QCOMPARE(sent.size(), 12);
    QCOMPARE(samples.size(), 12);
    qint64 bytes = 0;
    qint64 keyframes = 0;
    for (int i = 0; i < samples.size(); ++i) {
        const LoopbackVideoSample &sample = samples[i];
        QCOMPARE(sample.header.seq, sent[i].seq);
        QCOMPARE(sample.annexB.size(), sent[i].bytes);
        QCOMPARE(sample.header.isKeyframe(), sent[i].keyframe);
        QCOMPARE(sample.ptsMs, sent[i].ptsMs);
        QCOMPARE(sample.header.wallMs, sent[i].wallMs);
        // The peer sends 640×360 samples.
        QCOMPARE(sample.width, 640);
        QCOMPARE(sample.height, 360);
        QVERIFY(sample.annexB.startsWith(QByteArray("\0\0\0\1", 4)));
        bytes += sample.annexB.size();
        keyframes += sample.header.isKeyframe();
    }
    // The stream opens with a keyframe carrying seq 1.
    QVERIFY(samples.first().header.isKeyframe());
    QCOMPARE(samples.first().header.seq, 1u);

    // Only the fields set here are nonzero, with one connection and one control written.
    FrameReceiver::Counters expected;
    expected.connections = 1;
    expected.samples = 12;
    expected.bytes = bytes;
    expected.keyframes = keyframes;
    expected.lastSeq = samples.last().header.seq;
    expected.lastPtsMs = samples.last().ptsMs;
    expected.controlsSent = 1;
    QCOMPARE(rx.receiver.countersSnapshot(), expected);

    QCOMPARE(log.count(QStringLiteral("★开播信号 开始录屏(连接就绪) conn#1")), 1);
    QCOMPARE(log.count(QStringLiteral("★开播信号 停止录屏(连接断开) conn#1")), 1);

    // The peer's status record in the shared container.
    UserDefaults *suite = UserDefaults::suite(AppGroup::identifier());
    QVERIFY(suite);
    const std::optional<QVariantMap> status = suite->dictionary(QStringLiteral("ext.status"));
    QVERIFY(status);
    QCOMPARE(status->value(QStringLiteral("emitted")).toLongLong(), 12);
    QCOMPARE(status->value(QStringLiteral("keyframe")).toLongLong(), keyframes);
    QCOMPARE(status->value(QStringLiteral("frames")).toLongLong(), 12);
    QCOMPARE(status->value(QStringLiteral("event")).toString(), QStringLiteral("closed"));
    QCOMPARE(status->value(QStringLiteral("connected")).toBool(), false);
    QCOMPARE(status->value(QStringLiteral("encoding")).toBool(), false);
    // at_ms is in wall-clock milliseconds and is accepted within 60 s of now.
    QVERIFY(std::abs(status->value(QStringLiteral("at_ms")).toDouble()
                     - double(QDateTime::currentMSecsSinceEpoch()))
            < 60'000);
}

void TestFrameReceiver::peerObeysControls()
{
    Receiver rx;
    QVERIFY(rx.start());
    EncoderControl run = runControl(20);
    run.keyframeInterval = 600; // no keyframes but the first and the requested ones
    rx.receiver.setEncoderControl(run);
    // Held in an optional so it can be destroyed mid-test.
    std::optional<Peer> optionalPeer(std::in_place, rx.port, QStringList{});
    Peer &peer = *optionalPeer;
    // At least three samples show the stream is running before the keyframe request.
    QTRY_VERIFY_WITH_TIMEOUT(rx.received().size() >= 3, peerTimeoutMs);

    rx.receiver.requestKeyframe();
    QTRY_VERIFY(peer.lines().contains(QStringLiteral("state sending")));
    QTRY_VERIFY(peer.lines().indexOf(QRegularExpression(QStringLiteral("recv control .*keyframeNow=1.*")))
                >= 0);
    // Finds the first line matching pattern, then returns the next sent-sample line after it, or
    // an empty string if none has been printed yet.
    const auto sampleAfter = [&peer](const QString &pattern) -> QString {
        const QStringList lines = peer.lines();
        qsizetype at = lines.indexOf(QRegularExpression(pattern));
        while (at >= 0 && ++at < lines.size())
            if (lines[at].startsWith(QStringLiteral("sent sample")))
                return lines[at];
        return {};
    };
    QTRY_VERIFY(!sampleAfter(QStringLiteral("recv control .*keyframeNow=1.*")).isEmpty());
    // The sample sent right after the keyframeNow control is a keyframe; on failure the message
    // dumps the peer's lines.
    QVERIFY2(sampleAfter(QStringLiteral("recv control .*keyframeNow=1.*")).contains(QStringLiteral(" key=1 ")),
             qPrintable(peer.lines().join(QLatin1Char('\n'))));

    // Stopped, the peer pauses; a new run control resumes it at the new rate.
    rx.receiver.setEncoderControl(EncoderControl::stopControl());
    QTRY_VERIFY(peer.lines().contains(QStringLiteral("state paused")));
    const qsizetype sentBeforePause = peer.sentSamples().size();
    EncoderControl slower = run;
    slower.fps = 10;
    slower.bitrateKbps = 800;
    rx.receiver.setEncoderControl(slower);
    // The new rate reaches the peer's encoder before it resumes sending.
    QTRY_VERIFY(peer.lines().contains(QStringLiteral("encoder fps=10 kbps=800 keyint=600")));
    QTRY_COMPARE(peer.lines().count(QStringLiteral("state sending")), 2);
    QVERIFY(peer.lines().lastIndexOf(QStringLiteral("state paused"))
            < peer.lines().lastIndexOf(QStringLiteral("state sending")));
    QTRY_VERIFY(peer.sentSamples().size() > sentBeforePause);
    // Nothing was sent while paused.
    const QStringList lines = peer.lines();
    // No sample line may appear between the first pause and the last resume.
    const qsizetype paused = lines.indexOf(QStringLiteral("state paused"));
    QVERIFY(!lines.mid(paused, lines.lastIndexOf(QStringLiteral("state sending")) - paused)
                 .join(QLatin1Char('\n'))
                 .contains(QStringLiteral("sent sample")));

    // Destroying the peer closes its connection, which gives the off edge.
    optionalPeer.reset();
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false}));

    // A peer told to exit when stopped ends its broadcast at the first stop after sending.
    Peer stopping(rx.port, {QStringLiteral("--exit-when-stopped")});
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false, true}));
    rx.receiver.setEncoderControl(run);
    // A sample must have gone out first, because the exit is tied to a stop that follows sending.
    QTRY_VERIFY_WITH_TIMEOUT(!stopping.sentSamples().isEmpty(), peerTimeoutMs);
    rx.receiver.setEncoderControl(EncoderControl::stopControl());
    QTRY_VERIFY_WITH_TIMEOUT(stopping.exited(), peerTimeoutMs);
    QVERIFY(stopping.lines().contains(QStringLiteral("stopped by app")));
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false, true, false}));
}

void TestFrameReceiver::newestConnectionWins()
{
    Receiver rx;
    QVERIFY(rx.start());
    DayLog log;
    rx.receiver.setEncoderControl(runControl());
    // The peer opens a second connection after three samples and sends the rest over it.
    Peer peer(rx.port, {QStringLiteral("--frames"), QStringLiteral("10"), QStringLiteral("--fault"),
                        QStringLiteral("second-connection"), QStringLiteral("--fault-after"),
                        QStringLiteral("3")});
    QTRY_VERIFY_WITH_TIMEOUT(peer.exited(), peerTimeoutMs);
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false, true, false}));

    // The first connection was cancelled without an edge of its own; the second one's readiness
    // healed the missing off edge before reporting on.
    const QStringList messages = log.messages();
    const qsizetype heal = messages.indexOf(
        QStringLiteral("⚠️ 新连接就绪但状态仍是「在播」⇒ 上次停播的边沿丢了,补一次自愈"));
    const qsizetype off = messages.indexOf(QStringLiteral("★开播信号 停止录屏(连接断开) conn#2"));
    const qsizetype on = messages.indexOf(QStringLiteral("★开播信号 开始录屏(连接就绪) conn#2"));
    QVERIFY2(heal >= 0 && heal < off && off < on, qPrintable(messages.join(QLatin1Char('\n'))));
    // No off line names conn#1.
    QCOMPARE(log.countStartingWith(QStringLiteral("★开播信号 停止录屏(连接断开) conn#1")), 0);

    // The peer saw its first connection closed from the app side.
    QVERIFY(peer.lines().contains(QStringLiteral("closed by app conn#1")));
    // Each connection got the stored control once it was ready.
    QCOMPARE(peer.linesStartingWith(QStringLiteral("recv control")).size(), 2);
    // connections and controlsSent each count 2, one per ready connection.
    const FrameReceiver::Counters counters = rx.receiver.countersSnapshot();
    QCOMPARE(counters.connections, 2);
    QCOMPARE(counters.controlsSent, 2);

    const QList<quint32> seqs = rx.receivedSeqs();
    // What the first connection still carried when the second arrived is dropped with it; the
    // rest came over the second one.
    QVERIFY(!seqs.isEmpty());
    // Seqs arrive in order; the first is at most 3 and the last of the ten frames arrives.
    QVERIFY(std::is_sorted(seqs.begin(), seqs.end()));
    QVERIFY(seqs.first() <= 3);
    QCOMPARE(seqs.last(), 10u);
}

void TestFrameReceiver::invalidStreamClosesConnection_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("logLine");
    const QString badHeader = QStringLiteral("回环包头无效(magic/kind 不认识)→ 断开重来");
    // An unknown magic and kind 11 give the same bad-header line.
    QTest::newRow("wrong magic") << "bad-magic" << badHeader;
    QTest::newRow("kind 11") << "kind11" << badHeader;
    // A sample declaring zero bytes and one declaring 8388625 both give the length line with the
    // declared values. 8388625 is 8 MiB + 17, one byte over the largest sample accepted in
    // payloadLimitsOnTheWire.
    QTest::newRow("empty sample")
        << "zero-length" << QStringLiteral("回环载荷长度异常 kind=9 len=0 → 断开重来");
    QTest::newRow("sample over the limit")
        << "over-limit" << QStringLiteral("回环载荷长度异常 kind=9 len=8388625 → 断开重来");
    // The peer ends its stream partway through a sample, so no receiver line is expected.
    QTest::newRow("half a sample, then end of stream") << "truncated" << QString();
}

void TestFrameReceiver::invalidStreamClosesConnection()
{
    QFETCH(QString, fault);
    QFETCH(QString, logLine);
    Receiver rx;
    QVERIFY(rx.start());
    DayLog log;
    rx.receiver.setEncoderControl(runControl());
    {
        // Two valid samples go out before the faulty packet.
        Peer peer(rx.port, {QStringLiteral("--fault"), fault, QStringLiteral("--fault-after"),
                            QStringLiteral("2")});
        QTRY_VERIFY_WITH_TIMEOUT(peer.exited(), peerTimeoutMs);
        // When the receiver rejected the stream, the peer reports the close as coming from the
        // app.
        if (!logLine.isEmpty())
            QVERIFY(peer.lines().contains(QStringLiteral("closed by app conn#1")));
    }
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false}));
    // Only the two samples sent before the faulty packet are delivered.
    QCOMPARE(rx.receivedSeqs(), (QList<quint32>{1, 2}));
    if (!logLine.isEmpty())
        QCOMPARE(log.count(logLine), 1);
    QCOMPARE(log.count(QStringLiteral("★开播信号 停止录屏(连接断开) conn#1")), 1);
    // No line starts with the unstarred prefix that the dropped-duplicate-edge line in
    // readErrorGivesOneOffEdge uses.
    QCOMPARE(log.countStartingWith(QStringLiteral("开播信号 ")), 0);

    // The next connection works normally.
    Peer next(rx.port, {QStringLiteral("--frames"), QStringLiteral("2")});
    QTRY_VERIFY_WITH_TIMEOUT(next.exited(), peerTimeoutMs);
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false, true, false}));
    // Two samples from each connection.
    QCOMPARE(rx.received().size(), 4);
    QCOMPARE(rx.receiver.countersSnapshot().connections, 2);
}

void TestFrameReceiver::payloadLimitsOnTheWire_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("read");
    // The largest accepted sample is 8388624 bytes (8 MiB + 16). A 32 MiB profile is accepted,
    // while an empty profile or one byte more is rejected.
    QTest::newRow("sample of 8 MiB + 16") << 9 << 8'388'624u << true;
    QTest::newRow("profile of 32 MiB") << 3 << 33'554'432u << true;
    QTest::newRow("empty profile") << 3 << 0u << false;
    QTest::newRow("profile of 32 MiB + 1") << 3 << 33'554'433u << false;
}

void TestFrameReceiver::payloadLimitsOnTheWire()
{
    QFETCH(int, kind);
    QFETCH(quint32, length);
    QFETCH(bool, read);
    Receiver rx;
    QVERIFY(rx.start());
    DayLog log;
    Client client;
    QVERIFY(client.connectTo(rx.port));
    // A ready connection gives the on edge before any bytes are sent.
    QTRY_COMPARE(rx.edges, QList<bool>{true});
    QByteArray payload;
    // Rejected lengths send only the header, so the receiver must refuse on the declared length
    // alone.
    if (read) {
        payload = QByteArray(qsizetype(length), char(0x5A));
        if (kind == 9) {
            // For a sample, the first 16 bytes become the sample header, and the data after it
            // opens with the four-byte prefix.
            payload.replace(0, 16, VideoSampleHeader{7, 7, 1}.encoded());
            payload.replace(16, 4, QByteArray("\0\0\0\1", 4));
        }
    }
    // A valid sample with seq 8 follows, showing whether reading goes on after the large packet.
    client.send(rawPacket(PacketKind(kind), length, payload) + samplePacket(8));
    if (read) {
        // A sample gives two deliveries, while a profile is only counted as ignored and gives one.
        // The 20 s timeout covers moving up to 32 MiB.
        QTRY_COMPARE_WITH_TIMEOUT(rx.received().size(), kind == 9 ? 2 : 1, 20000);
        const FrameReceiver::Counters counters = rx.receiver.countersSnapshot();
        QCOMPARE(counters.ignoredPackets, kind == 9 ? 0 : 1);
        if (kind == 9) {
            // The delivered data is the payload without its 16-byte header.
            QCOMPARE(rx.received().first().annexB.size(), qsizetype(length) - 16);
            QCOMPARE(rx.received().first().annexB, payload.mid(16));
        }
        QCOMPARE(rx.received().last().header.seq, 8u);
        QVERIFY(client.isOpen());
        QCOMPARE(rx.edges, QList<bool>{true});
    } else {
        // A rejected length ends the connection: an off edge, one line with the declared kind and
        // length, and the trailing sample is never delivered.
        QTRY_COMPARE(rx.edges, (QList<bool>{true, false}));
        QCOMPARE(log.count(QStringLiteral("回环载荷长度异常 kind=%1 len=%2 → 断开重来")
                               .arg(kind)
                               .arg(length)),
                 1);
        QVERIFY(rx.received().isEmpty());
    }
}

void TestFrameReceiver::shortSampleIsDroppedAndReadingGoesOn()
{
    Receiver rx;
    QVERIFY(rx.start());
    DayLog log;
    rx.receiver.setEncoderControl(runControl());
    // After seq 1 the peer sends a sample whose payload is only a 16-byte header. It takes seq 2,
    // so the three delivered samples are 1, 3 and 4.
    Peer peer(rx.port, {QStringLiteral("--frames"), QStringLiteral("3"), QStringLiteral("--fault"),
                        QStringLiteral("short-sample"), QStringLiteral("--fault-after"),
                        QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(peer.exited(), peerTimeoutMs);
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false}));
    QCOMPARE(rx.receivedSeqs(), (QList<quint32>{1, 3, 4}));
    // The short sample is dropped with one line, and the connection stays open until the peer ends
    // it.
    QCOMPARE(log.count(QStringLiteral("videoSample 载荷过短(16)→ 丢弃")), 1);
    const FrameReceiver::Counters counters = rx.receiver.countersSnapshot();
    // samples counts only delivered ones, and lastSeq follows them.
    QCOMPARE(counters.samples, 3);
    QCOMPARE(counters.lastSeq, 4u);
}

void TestFrameReceiver::ignoredKindsAreCountedAndLoggedOnce()
{
    Receiver rx;
    QVERIFY(rx.start());
    DayLog log;
    // The 5-byte payload matches its declared length, so the stream stays aligned after it.
    const QByteArray diagnostics = rawPacket(PacketKind::frameDiagnostics, 5, "diag!");
    {
        Client first;
        QVERIFY(first.connectTo(rx.port));
        // Three ignored packets of two kinds, each of them counted.
        first.send(diagnostics + diagnostics + rawPacket(PacketKind::fullFrame, 1, "f"));
        QTRY_COMPARE(rx.receiver.countersSnapshot().ignoredPackets, 3);
        first.close();
        QTRY_COMPARE(rx.edges, (QList<bool>{true, false}));
    }
    Client second;
    QVERIFY(second.connectTo(rx.port));
    second.send(diagnostics + samplePacket(1));
    QTRY_COMPARE(rx.received().size(), 1);
    // The counter carries over to the new connection (3 + 1), while each kind is logged only once
    // in all.
    QCOMPARE(rx.receiver.countersSnapshot().ignoredPackets, 4);
    QCOMPARE(log.count(QStringLiteral("忽略回环 kind=7(本客户端不处理)")), 1);
    QCOMPARE(log.count(QStringLiteral("忽略回环 kind=0(本客户端不处理)")), 1);
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false, true})); // edges reach the main thread queued
}

void TestFrameReceiver::readErrorGivesOneOffEdge()
{
    Receiver rx;
    QVERIFY(rx.start());
    DayLog log;
    Client client;
    QVERIFY(client.connectTo(rx.port));
    QTRY_COMPARE(rx.edges, QList<bool>{true});
    // On ready the receiver writes the stored control, one header's worth, which also shows the
    // connection was accepted.
    QTRY_COMPARE(client.received().size(), Loopback::headerSize);
    // The connection's descriptor stops being a socket: its next read fails. The failure and
    // the cancellation that follows it are two off edges; the second one is dropped.
    const int fd = findSocket(rx.port, client.localPort(), false);
    QVERIFY(fd >= 0);
    // dup2 puts a descriptor on the root directory under the connection's number, which the
    // receiver still holds.
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    QVERIFY(dup2(directory, fd) == fd);
    ::close(directory);
    rx.receiver.countersSnapshot(); // wakes the receiver's thread, which polls the descriptor anew
    QTRY_COMPARE(log.count(QStringLiteral("开播信号 off 与当前状态相同 → 边沿去抖丢弃")), 1);
    QCOMPARE(log.count(QStringLiteral("★开播信号 停止录屏(连接断开) conn#1")), 1);
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false}));

    // The receiver still accepts a new connection afterwards.
    Client next;
    QVERIFY(next.connectTo(rx.port));
    QTRY_COMPARE(rx.edges, (QList<bool>{true, false, true}));
}

void TestFrameReceiver::storedControlGoesToNextReadyConnection()
{
    Receiver rx;
    QVERIFY(rx.start());
    rx.receiver.setEncoderControl(runControl(12));
    // Set with no connection, so nothing is written yet.
    QCOMPARE(rx.receiver.countersSnapshot().controlsSent, 0);
    {
        Client client;
        QVERIFY(client.connectTo(rx.port));
        // The stored control is written on ready, exactly once.
        QTRY_COMPARE(client.received(), packed({runControl(12)}));
        client.close();
        QTRY_COMPARE(rx.edges, (QList<bool>{true, false}));
    }
    // Set while no connection is ready: stored, written to the next one.
    rx.receiver.setEncoderControl(EncoderControl::stopControl());
    // A keyframe request with no ready connection is not stored: the next connection gets only the
    // stop control, and controlsSent stays 1.
    rx.receiver.requestKeyframe();
    QCOMPARE(rx.receiver.countersSnapshot().controlsSent, 1);
    Client client;
    QVERIFY(client.connectTo(rx.port));
    QTRY_COMPARE(client.received(), packed({EncoderControl::stopControl()}));
    QCOMPARE(rx.receiver.countersSnapshot().controlsSent, 2);
}

void TestFrameReceiver::controlsObeyTheirGates_data()
{
    QTest::addColumn<Steps>("steps");
    // Builders that turn a control or a flag into a step action.
    const auto set = [](const EncoderControl &control) {
        return [control](FrameReceiver &r) { r.setEncoderControl(control); };
    };
    const auto keyframe = [](FrameReceiver &r) { r.requestKeyframe(); };
    const auto headroom = [](bool on) {
        return [on](FrameReceiver &r) { r.setBoostHeadroom(on); };
    };
    const EncoderControl stop = EncoderControl::stopControl();
    const EncoderControl run = runControl();
    const EncoderControl runKey = with(run, [](EncoderControl &c) { c.keyframeNow = true; });
    const EncoderControl runRoom = with(run, [](EncoderControl &c) { c.boostHeadroom = true; });
    const EncoderControl idle = with(run, [](EncoderControl &c) { c.enabled = false; });

    // Each row lists actions with the controls they write. An identical control is written only
    // once.
    QTest::newRow("the same control twice") << Steps{{set(run), {run}}, {set(run), {}}};
    // The control written at ready is already stop, so setting stop writes nothing.
    QTest::newRow("stop control after start") << Steps{{set(stop), {}}};
    // Controls with keyframeNow are written every time. Setting run after them writes nothing, so
    // the flag does not count as a change of the stored control.
    QTest::newRow("keyframe now is written every time")
        << Steps{{set(runKey), {runKey}}, {set(runKey), {runKey}}, {set(run), {}}};
    // Keyframe requests write nothing while stopped or disabled; while running, each one writes
    // the current control with keyframeNow.
    QTest::newRow("keyframe request while stopped") << Steps{{keyframe, {}}};
    QTest::newRow("keyframe request while disabled")
        << Steps{{set(idle), {idle}}, {keyframe, {}}};
    QTest::newRow("keyframe request while running")
        << Steps{{set(run), {run}}, {keyframe, {runKey}}, {keyframe, {runKey}}, {set(run), {}}};
    // Headroom is written only when it changes, and a later keyframe request carries it.
    QTest::newRow("headroom set twice")
        << Steps{{set(run), {run}}, {headroom(true), {runRoom}}, {headroom(true), {}},
                 {keyframe, {with(runRoom, [](EncoderControl &c) { c.keyframeNow = true; })}},
                 {headroom(false), {run}}};
    // Headroom set while stopped is not kept: run is written without it, and turning it off writes
    // nothing.
    QTest::newRow("headroom while stopped")
        << Steps{{headroom(true), {}}, {set(run), {run}}, {headroom(false), {}}};
    QTest::newRow("headroom while disabled") << Steps{{set(idle), {idle}}, {headroom(true), {}}};
    // After stop, keyframe and headroom requests write nothing.
    QTest::newRow("stop after running")
        << Steps{{set(run), {run}}, {set(stop), {stop}}, {keyframe, {}}, {headroom(true), {}}};
}

void TestFrameReceiver::controlsObeyTheirGates()
{
    QFETCH(Steps, steps);
    Receiver rx;
    QVERIFY(rx.start());
    Client client;
    QVERIFY(client.connectTo(rx.port));
    // With nothing set yet, the first control on ready is the stop control.
    QList<EncoderControl> written{EncoderControl::stopControl()}; // on ready
    QTRY_COMPARE(client.received(), packed(written));
    for (const auto &[act, expected] : steps) {
        act(rx.receiver);
        written += expected;
        // The snapshot runs after the step on the receiver's thread.
        QCOMPARE(rx.receiver.countersSnapshot().controlsSent, written.size());
        QTRY_COMPARE(client.received().size(), written.size() * Loopback::headerSize);
        // Decoding the whole stream compares every field, not just the count.
        QCOMPARE(client.controls(), written);
    }
}

void TestFrameReceiver::startFailures_data()
{
    QTest::addColumn<bool>("portSet");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("code");
    // With no port at all, start fails without a socket error (domain FrameReceiver, code -1); an
    // occupied port fails with AddressInUseError.
    QTest::newRow("no usable port") << false << "FrameReceiver" << -1;
    QTest::newRow("port in use") << true << "QAbstractSocket"
                                 << int(QAbstractSocket::AddressInUseError);
}

void TestFrameReceiver::startFailures()
{
    QFETCH(bool, portSet);
    QFETCH(QString, domain);
    QFETCH(int, code);
    QTcpServer holder;
    // Holds a port so the receiver's listen on it fails.
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    DayLog log;
    Receiver rx(portSet ? std::optional<quint16>(holder.serverPort()) : std::nullopt);
    QVERIFY(!rx.start());
    QVERIFY(rx.error);
    QCOMPARE(rx.error->domain, domain);
    QCOMPARE(rx.error->code, code);
    QVERIFY(!rx.error->description.isEmpty());
    // A failed start leaves port 0 and the counters untouched.
    QCOMPARE(rx.port, 0);
    QCOMPARE(rx.receiver.countersSnapshot(), FrameReceiver::Counters{});
    if (portSet) {
        // The user's words, naming the port; the day log says it once, whatever the retries do.
        QCOMPARE(rx.error->description,
                 QStringLiteral("端口 %1 已被另一个程序占用,它让出端口后本 App 自动开始监听").arg(holder.serverPort()));
        QCOMPARE(log.messages(), QStringList{QStringLiteral("监听 %1 启动失败:%2").arg(holder.serverPort()).arg(rx.error->description)});
    } else {
        QVERIFY(log.messages().isEmpty());
        m_clock.advance(FrameReceiver::listenerRetryDelay * 3);
        QVERIFY(log.messages().isEmpty()); // no port to try again
    }
}

// Another program holds the port at the start: the receiver tries again every few seconds by
// itself, says nothing more meanwhile, and tells the model once it listens.
void TestFrameReceiver::takenPortIsTriedAgainUntilItIsFree()
{
    // Held in a unique_ptr so the port can be released mid-test.
    auto holder = std::make_unique<QTcpServer>();
    QVERIFY(holder->listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder->serverPort();
    DayLog log;
    Receiver rx(port);
    int listening = 0;
    // onListening must fire on the main thread, once per successful listen.
    rx.receiver.onListening = [&listening] {
        QVERIFY(QThread::currentThread() == qApp->thread());
        ++listening;
    };
    QVERIFY(!rx.start());
    // Two retries fail quietly; the only failure line is still the one from start.
    m_clock.advance(FrameReceiver::listenerRetryDelay);
    m_clock.advance(FrameReceiver::listenerRetryDelay);
    QCOMPARE(rx.receiver.listeningPort(), 0);
    QCOMPARE(log.countStartingWith(QStringLiteral("监听 ")), 1);

    holder.reset(); // the other program lets the port go
    // Retries keep their own schedule. The second retry ran at twice the delay, so with the port
    // free nothing happens until three delays, not at 0.01 s before.
    m_clock.advance(FrameReceiver::listenerRetryDelay - 0.01);
    QCOMPARE(rx.receiver.listeningPort(), 0);
    m_clock.advance(0.01);
    QCOMPARE(rx.receiver.listeningPort(), port);
    QCOMPARE(log.count(QStringLiteral("已监听 127.0.0.1:%1").arg(port)), 1);
    // The callback reaches the main thread asynchronously, hence QTRY.
    QTRY_COMPARE(listening, 1);
    Client client;
    QVERIFY(client.connectTo(port));
    QTRY_COMPARE(rx.edges, QList<bool>{true});
    // Listening, it tries nothing more.
    m_clock.advance(FrameReceiver::listenerRetryDelay * 3);
    QCOMPARE(log.countStartingWith(QStringLiteral("已监听")), 1);
    QCOMPARE(listening, 1);
}

void TestFrameReceiver::failedListenerIsRebuilt_data()
{
    QTest::addColumn<bool>("portTaken");
    QTest::newRow("rebuilt on the same port") << false;
    QTest::newRow("port taken meanwhile") << true;
}

void TestFrameReceiver::failedListenerIsRebuilt()
{
    QFETCH(bool, portTaken);
    Receiver rx;
    QVERIFY(rx.start());
    DayLog log;
    // The listening socket is shut down under the listener: its next accept fails.
    const int fd = findSocket(rx.port, 0, true);
    QVERIFY(fd >= 0);
    QCOMPARE(::shutdown(fd, SHUT_RDWR), 0);
    // The failure line names the cause and ends with a 0.5 s rebuild delay; until then the port
    // reads 0.
    QTRY_COMPARE(log.countStartingWith(QStringLiteral("监听器失败(")), 1);
    QVERIFY(log.messages().last().endsWith(QStringLiteral(")→ 0.5 s 后重建")));
    QCOMPARE(rx.receiver.listeningPort(), 0);

    QTcpServer taker;
    // Taking the port during the gap makes the rebuild fail.
    if (portTaken)
        QVERIFY(taker.listen(QHostAddress::LocalHost, rx.port));
    // The rebuild fires at exactly 0.5 s and not at 0.49.
    m_clock.advance(0.49);
    QCOMPARE(rx.receiver.listeningPort(), 0);
    QCOMPARE(log.countStartingWith(QStringLiteral("已监听")), 0);
    m_clock.advance(0.01);

    if (!portTaken) {
        QCOMPARE(rx.receiver.listeningPort(), rx.port);
        QCOMPARE(log.count(QStringLiteral("已监听 127.0.0.1:%1").arg(rx.port)), 1);
        Client client;
        QVERIFY(client.connectTo(rx.port));
        QTRY_COMPARE(rx.edges, QList<bool>{true});
        // A successful rebuild reports no listener error.
        QVERIFY(rx.listenerErrors.isEmpty());
        return;
    }
    QCOMPARE(rx.receiver.listeningPort(), 0);
    // A failed rebuild is reported once to onListenerError on the main thread, and logged once
    // with that description.
    QTRY_COMPARE(rx.listenerErrors.size(), 1);
    QCOMPARE(log.count(QStringLiteral("监听 %1 启动失败:%2").arg(rx.port).arg(rx.listenerErrors.first())), 1);
    // A failed rebuild is tried again, quietly, until the port is free.
    m_clock.advance(FrameReceiver::listenerRetryDelay);
    QCOMPARE(rx.receiver.listeningPort(), 0);
    QCOMPARE(log.countStartingWith(QStringLiteral("监听 ")), 1);
    QCOMPARE(rx.listenerErrors.size(), 1);
    // Once the port is released, the next retry listens on the same port again.
    taker.close();
    m_clock.advance(FrameReceiver::listenerRetryDelay);
    QCOMPARE(rx.receiver.listeningPort(), rx.port);
}

void TestFrameReceiver::otherUsersAreRefused()
{
    if (geteuid() != 0)
        QSKIP("needs root to connect as another user");
    Receiver rx;
    QVERIFY(rx.start());
    DayLog log;
    Client owner;
    QVERIFY(owner.connectTo(rx.port));
    QTRY_COMPARE(rx.edges, QList<bool>{true});

    // A child running as uid 65534 sends a valid sample. True means it exited 0, with the receiver
    // closing without answering.
    QVERIFY(connectAsOtherUser(rx.port, 65534));
    QCOMPARE(log.count(QStringLiteral("拒绝回环连接:对端 uid=65534 不是本用户 uid=0")), 1);
    // The refused connection is not counted.
    QCOMPARE(rx.receiver.countersSnapshot().connections, 1);

    // The current connection is untouched.
    owner.send(samplePacket(3));
    QTRY_COMPARE(rx.receivedSeqs(), QList<quint32>{3});
    QCOMPARE(rx.edges, QList<bool>{true});
}

// As the app takes only its own user's extension, the extension stand-in streams only to a
// listener of its own user: another user's program on the port gets no sample.
void TestFrameReceiver::extensionStreamsOnlyToItsOwnUser_data()
{
    QTest::addColumn<bool>("ownUser");
    QTest::newRow("this user's listener") << true;
    QTest::newRow("another user's listener") << false;
}

void TestFrameReceiver::extensionStreamsOnlyToItsOwnUser()
{
    QFETCH(bool, ownUser);
    if (!ownUser && geteuid() != 0)
        QSKIP("needs root to listen as another user");
    QTcpServer own;
    // Created only for the other-user row; its destructor kills the child.
    std::unique_ptr<OtherUsersListener> other;
    quint16 port = 0;
    if (ownUser) {
        QVERIFY(own.listen(QHostAddress::LocalHost, 0));
        port = own.serverPort();
    } else {
        other = std::make_unique<OtherUsersListener>(65534);
        port = other->port();
        QVERIFY(port != 0);
    }
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(port, {QStringLiteral("--free-run"), QStringLiteral("--no-status")}));
    if (ownUser) {
        // The peer connects to this user's listener and goes on to send samples.
        QCOMPARE(extension.waitFor(QStringLiteral("connected ")), QStringLiteral("connected conn#1 127.0.0.1:%1").arg(port));
        QVERIFY(!extension.waitFor(QStringLiteral("sent sample")).isEmpty());
        return;
    }
    // Facing the other user's listener, the peer refuses its own connection, naming both uids,
    // then exits with code 1 and sends no sample.
    QCOMPARE(extension.waitFor(QStringLiteral("refused ")),
             QStringLiteral("refused conn#1: the listener on 127.0.0.1:%1 is uid 65534's, not this user's (uid 0)").arg(port));
    QTRY_VERIFY(extension.exited());
    QCOMPARE(extension.exitCode(), 1);
    QCOMPARE(extension.allLines().filter(QStringLiteral("sent sample")), QStringList());
}

QTEST_GUILESS_MAIN(TestFrameReceiver)
#include "tst_framereceiver.moc"
