// The stream pipeline against the bare WebSocket path on this machine: loopback samples into
// FrameReceiver, through StreamUplink, to an in-process gateway; beside it the same frames
// through a bare QWebSocket client to the same gateway. Prints latency with where the added
// time goes and how it compares with the cost of the pipeline's shape alone, sustained rate,
// CPU time per sample of the two pipeline threads and memory under a gateway that stops
// reading (after pongs, and before any pong while it keeps talking).

#include "FrameReceiver.h"
#include "SameCoreWake.h"
#include "StreamUplink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

qint64 realtimeNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntil(qint64 ns)
{
    timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &ts, nullptr);
}

// A sample whose Annex-B bytes carry the nanosecond send time after the start code.
LoopbackVideoSample makeSample(quint32 seq, bool keyframe, qsizetype bytes)
{
    LoopbackVideoSample s;
    s.width = 1170;
    s.height = 2532;
    s.ptsMs = seq * 33;
    s.header.seq = seq;
    s.header.flags = keyframe ? 1 : 0;
    s.annexB = QByteArray(std::max<qsizetype>(bytes, 16), '\x5a');
    s.annexB[0] = 0;
    s.annexB[1] = 0;
    s.annexB[2] = 0;
    s.annexB[3] = 1;
    return s;
}

// The nanosecond stamp goes after the start code of the Annex-B bytes at `offset`.
void stamp(QByteArray &bytes, qsizetype offset, qint64 ns)
{
    qToBigEndian<qint64>(ns, bytes.data() + offset + 4);
}

// The gateway: hello -> welcome, ping -> pong, every frame's latency recorded. Runs on its
// own thread; stall() makes it stop reading.
class BenchGateway final : public QObject
{
public:
    BenchGateway() : m_tcp(this), m_ws(QStringLiteral("bench"), QWebSocketServer::NonSecureMode, this) {}

    quint16 start()
    {
        m_tcp.listen(QHostAddress::LocalHost, 0);
        connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *tcp = m_tcp.nextPendingConnection()) {
                m_connections.append(tcp);
                m_ws.handleConnection(tcp);
            }
        });
        connect(&m_ws, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *s = m_ws.nextPendingConnection()) {
                connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString &text) {
                    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                    const QString type = m.value("type").toString();
                    if (type == "hello" && m_stallAfterWelcome) {
                        // The default policy, then nothing more is read; a status line every second.
                        s->sendTextMessage(R"({"type":"welcome","session_id":")" + m.value("session_id").toString()
                                           + R"(","uplink":{}})");
                        stall(true);
                        auto *talk = new QTimer(s);
                        connect(talk, &QTimer::timeout, s, [s] { s->sendTextMessage(R"({"type":"status","worker":"busy"})"); });
                        talk->start(1000);
                    } else if (type == "hello") {
                        s->sendTextMessage(R"({"type":"welcome","session_id":")" + m.value("session_id").toString()
                                           + R"(","uplink":{"queue_budget_bytes":8388608}})");
                    } else if (type == "ping") {
                        s->sendTextMessage(QStringLiteral(R"({"type":"pong","t":%1})").arg(m.value("t").toInteger()));
                    }
                });
                connect(s, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &frame) {
                    const qint64 now = realtimeNs();
                    if (frame.size() < 36 + 12)
                        return;
                    // Our own samples carry a nanosecond stamp; the extension's only the wall clock.
                    const qint64 sent = m_wallClockOnly
                        ? qint64(qFromBigEndian<quint64>(frame.constData() + 20)) * 1'000'000
                        : qFromBigEndian<qint64>(frame.constData() + 36 + 4);
                    QMutexLocker lock(&m_mutex);
                    m_latencyNs.push_back(now - sent);
                    m_frames++;
                });
                connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return m_tcp.serverPort();
    }

    void setWallClockOnly(bool on) { m_wallClockOnly = on; }
    // The next hello gets a welcome, then the gateway stops reading but keeps talking.
    void setStallAfterWelcome(bool on) { m_stallAfterWelcome = on; }
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        m_latencyNs.clear();
        m_frames = 0;
    }
    qint64 frames()
    {
        QMutexLocker lock(&m_mutex);
        return m_frames;
    }
    std::vector<qint64> latencies()
    {
        QMutexLocker lock(&m_mutex);
        return m_latencyNs;
    }
    // A small read buffer nobody empties: the kernel's buffers fill and the senders stall.
    void stall(bool on)
    {
        for (const QPointer<QTcpSocket> &tcp : std::as_const(m_connections)) {
            if (!tcp)
                continue;
            tcp->setReadBufferSize(on ? 4096 : 0);
            tcp->blockSignals(on);
            if (!on)
                QMetaObject::invokeMethod(tcp, "readyRead", Qt::QueuedConnection);
        }
    }

private:
    QTcpServer m_tcp;
    QWebSocketServer m_ws;
    QList<QPointer<QTcpSocket>> m_connections;
    QMutex m_mutex;
    std::vector<qint64> m_latencyNs;
    qint64 m_frames = 0;
    std::atomic<bool> m_wallClockOnly{false};
    bool m_stallAfterWelcome = false;
};

// A paced sender: the pipeline's (raw loopback packets into the receiver) or the bare one
// (TRV1 frames through a QWebSocket). `send` stamps and sends sample `i`.
struct Run
{
    int rate = 30;          // samples per second
    qsizetype bytes = 0;    // Annex-B bytes per sample
    double seconds = 5;
    bool keyframes = false; // every sample a keyframe (else one a second)

    int count() const { return qRound(rate * seconds); }
};

// A thread of its own that hands paced, stamped samples to `hand` (a sample's stamp is taken
// last, right before it is handed over). Returns how many it handed.
qint64 feed(const Run &r, const std::function<void(const LoopbackVideoSample &)> &hand)
{
    qint64 handed = 0;
    std::thread feeder([&] {
        const qint64 period = 1'000'000'000 / r.rate;
        const int count = r.count();
        qint64 next = realtimeNs();
        for (int i = 0; i < count; ++i) {
            sleepUntil(next);
            LoopbackVideoSample s = makeSample(quint32(i), r.keyframes || i % r.rate == 0, r.bytes);
            const qint64 now = realtimeNs();
            s.header.wallMs = quint64(now / 1'000'000);
            stamp(s.annexB, 0, now);
            hand(s);
            ++handed;
            next += period;
        }
    });
    feeder.join();
    return handed;
}


class LoopbackSource
{
public:
    bool connectTo(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~LoopbackSource()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    qint64 run(const Run &r)
    {
        const qint64 period = 1'000'000'000 / r.rate;
        const int count = r.count();
        qint64 next = realtimeNs();
        for (int i = 0; i < count; ++i) {
            sleepUntil(next);
            // Built first, stamped last: the time the extension hands the sample over.
            QByteArray packet = makeSample(quint32(i), r.keyframes || i % r.rate == 0, r.bytes).packet();
            const qint64 now = realtimeNs();
            qToBigEndian<quint64>(quint64(now / 1'000'000), packet.data() + Loopback::headerSize);
            stamp(packet, Loopback::headerSize + VideoSampleHeader::size, now);
            if (!write(packet))
                return i;
            next += period;
        }
        return count;
    }
    // All of `bytes`, as the extension writes a packet; false when the connection failed.
    bool write(const QByteArray &bytes)
    {
        for (qsizetype off = 0; off < bytes.size();) {
            const ssize_t n = ::write(m_fd, bytes.constData() + off, size_t(bytes.size() - off));
            if (n <= 0)
                return false;
            off += n;
        }
        return true;
    }
    void endWriting() { ::shutdown(m_fd, SHUT_WR); } // the reader sees the end of the stream

private:
    int m_fd = -1;
};

// The pipeline's shape with neither Qt nor a WebSocket: a sample written into a loopback
// socket, read whole by a thread asleep in poll(), handed through an eventfd to a second
// sleeping thread kept on the reader's core. Its latency, stamp to the second thread's wake-up,
// is what this machine charges for the shape alone; the bare path pays none of it.
std::vector<qint64> shapeFloor(const Run &r)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &length);
    LoopbackSource writer;
    writer.connectTo(ntohs(addr.sin_port));
    const int reader = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    const int hand = eventfd(0, 0);

    const qsizetype bytes = std::max<qsizetype>(r.bytes, 16);
    // Stamps not yet taken by the hop: when it wakes late, one wake-up takes several samples
    // (eventfd adds them up), and each keeps its own latency.
    QMutex handedMutex;
    std::vector<qint64> handed;
    bool ended = false;
    SameCoreWake wake;
    std::vector<qint64> latencies;
    std::thread hop([&] {
        wake.adoptCurrentThread();
        for (quint64 count = 0; ::read(hand, &count, sizeof count) == sizeof count;) {
            const qint64 now = realtimeNs();
            QMutexLocker lock(&handedMutex);
            for (qint64 sent : handed)
                latencies.push_back(now - sent);
            handed.clear();
            if (ended)
                return;
        }
    });
    std::thread receive([&] {
        QByteArray buffer(bytes, Qt::Uninitialized);
        for (;;) {
            qsizetype have = 0;
            while (have < bytes) {
                pollfd p{reader, POLLIN, 0};
                ::poll(&p, 1, -1);
                const ssize_t n = ::read(reader, buffer.data() + have, size_t(bytes - have));
                if (n <= 0)
                    break;
                have += n;
            }
            {
                QMutexLocker lock(&handedMutex);
                if (have < bytes)
                    ended = true;
                else
                    handed.push_back(qFromBigEndian<qint64>(buffer.constData() + 4));
            }
            wake.beforeWaking();
            const quint64 count = 1;
            ::write(hand, &count, sizeof count);
            if (have < bytes)
                return;
        }
    });
    feed(r, [&](const LoopbackVideoSample &s) { writer.write(s.annexB); });
    writer.endWriting();
    receive.join();
    hop.join();
    for (int fd : {reader, hand})
        ::close(fd);
    return latencies;
}

// The bare path: one QWebSocket on its own thread, paced the same way.
class BareClient final : public QObject
{
public:
    void open(const QUrl &url)
    {
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        m_socket->open(url);
        connect(m_socket, &QWebSocket::connected, this, [this] {
            m_socket->sendTextMessage(R"({"type":"hello","session_id":"bare"})");
            m_open = true;
        });
    }
    bool isOpen() const { return m_open; }
    // Paced as the feeders are: asleep until the next sample is due.
    void run(const Run &r, std::atomic<bool> *done)
    {
        const qint64 period = 1'000'000'000 / r.rate;
        const int count = r.count();
        const qint64 start = realtimeNs();
        auto *timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        auto sent = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, this, [=, this] {
            const qint64 now = realtimeNs();
            while (*sent < count && start + *sent * period <= now) {
                LoopbackVideoSample s = makeSample(quint32(*sent), *sent % r.rate == 0, r.bytes);
                s.header.wallMs = quint64(now / 1'000'000);
                stamp(s.annexB, 0, realtimeNs());
                m_socket->sendBinaryMessage(*StreamUplink::videoFrame(s));
                ++*sent;
            }
            if (*sent >= count) {
                timer->deleteLater();
                done->store(true);
                return;
            }
            const qint64 due = start + *sent * period;
            timer->start(int(std::max<qint64>(0, due - realtimeNs() + 999'999) / 1'000'000));
        });
        timer->start(0);
    }
    // A sample handed over from another thread: framed and sent as it comes.
    void send(const LoopbackVideoSample &s) { m_socket->sendBinaryMessage(*StreamUplink::videoFrame(s)); }
    void stop()
    {
        if (m_socket)
            m_socket->abort();
    }

private:
    QWebSocket *m_socket = nullptr;
    bool m_open = false;
};

// Below this many samples a p99 is one of the few worst samples, not the tail.
constexpr qint64 tailSamples = 1000;

struct Figures
{
    double p50 = 0, p99 = 0, max = 0; // ms
    qint64 count = 0;

    bool tailMeaningful() const { return count >= tailSamples; }
};

Figures figures(std::vector<qint64> ns)
{
    Figures f;
    f.count = qint64(ns.size());
    if (ns.empty())
        return f;
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) { return double(ns[std::min(ns.size() - 1, size_t(q * double(ns.size())))]) / 1e6; };
    f.p50 = at(0.5);
    f.p99 = at(0.99);
    f.max = double(ns.back()) / 1e6;
    return f;
}

// CPU seconds of this process's threads whose name starts with `prefix` (schedstat: ns).
double threadCpuSeconds(const QString &prefix)
{
    double total = 0;
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || !QString::fromUtf8(comm.readAll()).startsWith(prefix))
            continue;
        QFile stat("/proc/self/task/" + tid + "/schedstat");
        if (stat.open(QIODevice::ReadOnly))
            total += QString::fromUtf8(stat.readAll()).section(' ', 0, 0).toDouble() / 1e9;
    }
    return total;
}

qint64 rssKiB()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Runs `r` from `source` on a thread of its own; the growth of the resident memory at its peak,
// sampled every 250 ms.
qint64 peakGrowthKiB(LoopbackSource &source, const Run &r)
{
    const qint64 before = rssKiB();
    qint64 peak = before;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        source.run(r);
        done = true;
    });
    while (!done) {
        QThread::msleep(250);
        peak = std::max(peak, rssKiB());
    }
    sender.join();
    return peak - before;
}

void printStalled(qint64 growthKiB, const UplinkStats &before, const UplinkStats &after)
{
    std::printf("  RSS +%lld KiB at the peak; in flight at the end %lld bytes\n", growthKiB, after.inflightBytes);
    std::printf("  samples %lld: sent %lld, dropped backlog %lld, delay %lld, waiting keyframe %lld\n",
                after.framesIn - before.framesIn, after.framesSent - before.framesSent,
                after.droppedBacklog - before.droppedBacklog, after.droppedDelay - before.droppedDelay,
                after.droppedWaitingKeyframe - before.droppedWaitingKeyframe);
}

void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

template<typename Fn>
void onThread(QObject *object, Fn fn)
{
    QMetaObject::invokeMethod(object, fn, Qt::BlockingQueuedConnection);
}

} // namespace

int main(int argc, char **argv)
{
    // The pipeline's day log goes to a folder of this run's own, not to the user's.
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", scratch.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The stream pipeline against the bare WebSocket path: latency, sustained rate, "
                                                    "CPU per sample and memory under a gateway that stops reading "
                                                    "(scripts/bench-pipeline)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("quick"), QStringLiteral("A quick look at the medians (2 s a path instead of 34 s).")});
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    // Latency samples a path and bit rate at 30 samples/s: enough for the tail (34 s a path),
    // or a quick look at the medians (2 s a path).
    const int samplesPerPath = quick ? 60 : 1020;
    const double pathSeconds = samplesPerPath / 30.0;
    const double stallSeconds = quick ? 4 : 12;

    QThread gatewayThread;
    auto *gatewayObject = new BenchGateway;
    BenchGateway &gateway = *gatewayObject;
    gateway.moveToThread(&gatewayThread);
    gatewayThread.start();
    quint16 gatewayPort = 0;
    onThread(&gateway, [&] { gatewayPort = gateway.start(); });
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws/stream").arg(gatewayPort));

    // The pipeline: receiver -> uplink -> gateway.
    StreamUplink uplink;
    std::atomic<bool> streaming{false};
    uplink.onEvent = [&](const UplinkEvent &e) {
        if (const auto *s = e.as<UplinkEvent::State>())
            streaming = s->state.kind == UplinkState::Kind::streaming;
    };
    FrameReceiver receiver(quint16(0));
    // The time from the stamp to the receiver's hand-over: the loopback connection's share.
    QMutex handOverMutex;
    std::vector<qint64> handOverNs;
    receiver.onVideoSample = [&](const LoopbackVideoSample &s) {
        const qint64 now = realtimeNs();
        if (s.annexB.size() >= 12) {
            QMutexLocker lock(&handOverMutex);
            handOverNs.push_back(now - qFromBigEndian<qint64>(s.annexB.constData() + 4));
        }
        uplink.submit(s);
    };
    if (receiver.start()) {
        std::fprintf(stderr, "the receiver did not start\n");
        return 1;
    }
    HelloContext context;
    context.streamURL = url;
    context.platform = "wpk";
    context.wsToken = "bench";
    uplink.startSession(context);
    waitFor([&] { return streaming.load(); }, 5000);
    LoopbackSource source;
    if (!streaming || !source.connectTo(receiver.listeningPort())) {
        std::fprintf(stderr, "the pipeline did not come up\n");
        return 1;
    }

    QThread bareThread;
    bareThread.setObjectName("bare.client");
    BareClient bare;
    bare.moveToThread(&bareThread);
    bareThread.start();
    // A second bare socket for a hop like the uplink's: its thread is woken on the core of the
    // thread that hands it a sample.
    QThread hopThread;
    hopThread.setObjectName("bare.hop");
    BareClient hopBare;
    SameCoreWake hopWake;
    hopBare.moveToThread(&hopThread);
    QObject::connect(&hopThread, &QThread::started, [&] { hopWake.adoptCurrentThread(); });
    hopThread.start();
    for (BareClient *client : {&bare, &hopBare}) {
        onThread(client, [&] { client->open(url); });
        waitFor([&] { bool open = false; onThread(client, [&] { open = client->isOpen(); }); return open; }, 5000);
    }

    LoopbackSource *activeSource = nullptr;
    auto dropped = [&] {
        const UplinkStats s = uplink.statsSnapshot();
        return s.droppedBacklog + s.droppedDelay + s.droppedWaitingKeyframe + s.droppedNotStreaming + s.droppedInvalid;
    };
    auto runPipeline = [&](const Run &r) {
        gateway.reset();
        const UplinkStats before = uplink.statsSnapshot();
        const qint64 dropsBefore = dropped();
        const qint64 sent = (activeSource ? activeSource : &source)->run(r);
        waitFor([&] { return gateway.frames() + (dropped() - dropsBefore) >= sent; }, 5000);
        const UplinkStats after = uplink.statsSnapshot();
        if (after.framesIn - before.framesIn < sent || dropped() > dropsBefore) {
            std::printf("    pipeline at %d/s: uplink got %lld of %lld; dropped backlog %lld, delay %lld, waiting keyframe %lld\n",
                        r.rate, after.framesIn - before.framesIn, sent, after.droppedBacklog - before.droppedBacklog,
                        after.droppedDelay - before.droppedDelay, after.droppedWaitingKeyframe - before.droppedWaitingKeyframe);
        }
        return std::pair{gateway.latencies(), dropped() - dropsBefore + (sent - gateway.frames() - (dropped() - dropsBefore))};
    };
    auto runBare = [&](const Run &r) {
        gateway.reset();
        std::atomic<bool> done{false};
        QElapsedTimer t;
        t.start();
        onThread(&bare, [&] { bare.run(r, &done); });
        waitFor([&] { return done.load(); }, int(r.seconds * 1000) + 10000);
        const qint64 expected = r.count();
        waitFor([&] { return gateway.frames() >= expected; }, 5000);
        const bool kept = t.elapsed() < r.seconds * 1000 * 1.05 + 500; // the sender kept the pace
        return std::pair{gateway.latencies(), (expected - gateway.frames()) + (kept ? 0 : 1)};
    };

    // Samples straight into the uplink from a thread of their own: no loopback, no receiver.
    auto runUplink = [&](const Run &r) {
        gateway.reset();
        const qint64 dropsBefore = dropped();
        const qint64 sent = feed(r, [&](const LoopbackVideoSample &s) { uplink.submit(s); });
        waitFor([&] { return gateway.frames() + (dropped() - dropsBefore) >= sent; }, 5000);
        return std::pair{gateway.latencies(), sent - gateway.frames()};
    };
    // A bare socket fed from another thread: one hop, as the uplink is fed; `wake` places it.
    auto bareHop = [&](BareClient &client, SameCoreWake *wake) {
        return [&, wake](const Run &r) {
            gateway.reset();
            const qint64 sent = feed(r, [&](const LoopbackVideoSample &s) {
                if (wake)
                    wake->beforeWaking();
                QMetaObject::invokeMethod(&client, [&client, s] { client.send(s); }, Qt::QueuedConnection);
            });
            waitFor([&] { return gateway.frames() >= sent; }, 5000);
            return std::pair{gateway.latencies(), sent - gateway.frames()};
        };
    };

    std::printf("Stream pipeline against the bare WebSocket path (in-process gateway on 127.0.0.1)\n\n");
    // The paths take turns in short rounds, so a change in the machine's load touches all alike.
    struct Path
    {
        const char *name;
        std::function<std::pair<std::vector<qint64>, qint64>(const Run &)> run;
    };
    const Path paths[] = {{"pipeline", runPipeline},
                          {"uplink only", runUplink},
                          {"bare + hop", bareHop(hopBare, &hopWake)},
                          {"bare + any hop", bareHop(bare, nullptr)},
                          {"bare", runBare},
                          {"shape, no Qt", [](const Run &r) { return std::pair{shapeFloor(r), qint64(0)}; }}};
    enum { pipelinePath, uplinkPath, hopPath, anyHopPath, barePath, shapePath, pathCount };
    constexpr int rounds = 3;
    std::printf("Latency, sample hand-over to arrival at the gateway, 30 samples/s, %d samples a path in %d rounds:\n",
                samplesPerPath, rounds);
    std::printf("  pipeline: loopback -> receiver -> uplink; uplink only: a thread -> uplink;\n"
                "  bare + hop: a thread -> a bare socket's thread, woken on the sender's core as the\n"
                "  uplink's is; bare + any hop: the same to a thread on whatever core the system picks;\n"
                "  bare: one thread, one QWebSocket; shape, no Qt: raw loopback socket -> a thread ->\n"
                "  a second thread on its core, stamp to that thread's wake-up (no gateway)\n");
    std::printf("  %-25s %9s %9s %9s %9s\n", "", "p50 ms", "p99 ms", "max ms", "samples");
    Figures at12[pathCount];
    Figures handOver12;
    double cpuRx = 0, cpuUp = 0, cpuBare = 0;
    qint64 cpuSamples = 0, cpuBareSamples = 0;
    bool shortTail = false;
    for (int mbit : {4, 12}) {
        const Run r{30, qsizetype(qint64(mbit) * 1'000'000 / 8 / 30), pathSeconds / rounds};
        std::vector<qint64> latencies[pathCount];
        qint64 drops[pathCount] = {};
        {
            QMutexLocker lock(&handOverMutex);
            handOverNs.clear();
        }
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < pathCount; ++i) {
                const double rx0 = threadCpuSeconds("tavrin.loopback"), up0 = threadCpuSeconds("tavrin.uplink");
                const double bare0 = threadCpuSeconds("bare.client");
                const auto [lat, lost] = paths[i].run(r);
                if (mbit == 12 && i == pipelinePath) {
                    cpuRx += threadCpuSeconds("tavrin.loopback") - rx0;
                    cpuUp += threadCpuSeconds("tavrin.uplink") - up0;
                    cpuSamples += qint64(lat.size());
                }
                if (mbit == 12 && i == barePath) {
                    cpuBare += threadCpuSeconds("bare.client") - bare0;
                    cpuBareSamples += qint64(lat.size());
                }
                latencies[i].insert(latencies[i].end(), lat.begin(), lat.end());
                drops[i] += lost;
            }
        }
        for (int i = 0; i < pathCount; ++i) {
            const Figures f = figures(latencies[i]);
            if (mbit == 12)
                at12[i] = f;
            if (mbit == 12 && i == pipelinePath) {
                QMutexLocker lock(&handOverMutex);
                handOver12 = figures(handOverNs);
            }
            std::printf("  %-14s %2d Mbit/s  %9.3f %8.3f%c %9.3f %9lld  drops %lld\n", paths[i].name, mbit, f.p50,
                        f.p99, f.tailMeaningful() ? ' ' : '*', f.max, f.count, drops[i]);
            shortTail = shortTail || !f.tailMeaningful();
        }
    }
    if (shortTail)
        std::printf("  * under %lld samples: the p99 is one of the few worst samples, not the tail (run without --quick)\n",
                    tailSamples);
    const double addedP50 = at12[pipelinePath].p50 - at12[barePath].p50;
    const double addedP99 = at12[pipelinePath].p99 - at12[barePath].p99;
    const bool addedTail = at12[pipelinePath].tailMeaningful() && at12[barePath].tailMeaningful();
    std::printf("  added by the pipeline at 12 Mbit/s: p50 %.3f ms (target < 0.2), p99 %.3f ms (%s)\n", addedP50, addedP99,
                addedTail ? "target < 1" : "not meaningful at this count");
    std::printf("  where it goes (differences of the medians at 12 Mbit/s):\n");
    std::printf("    loopback connection and receiver  %7.3f ms (pipeline - uplink only); measured at the\n"
                "                                      receiver's hand-over: p50 %.3f ms, p99 %.3f ms\n",
                at12[pipelinePath].p50 - at12[uplinkPath].p50, handOver12.p50, handOver12.p99);
    std::printf("    uplink send path                  %7.3f ms (uplink only - bare + hop)\n",
                at12[uplinkPath].p50 - at12[hopPath].p50);
    std::printf("    thread hop on the sender's core   %7.3f ms (bare + hop - bare)\n",
                at12[hopPath].p50 - at12[barePath].p50);
    std::printf("    (a hop to any core would add      %7.3f ms: bare + any hop - bare + hop)\n",
                at12[anyHopPath].p50 - at12[hopPath].p50);
    std::printf("    of the added time, the shape alone  %7.3f ms (shape, no Qt): what this machine charges\n"
                "                                      for a loopback socket and two thread wake-ups\n",
                at12[shapePath].p50);

    {
        const double rx0 = threadCpuSeconds("tavrin.loopback"), up0 = threadCpuSeconds("tavrin.uplink");
        QThread::msleep(1000);
        std::printf("\nIdle CPU over 1 s: receiver %.1f ms, uplink %.1f ms\n",
                    (threadCpuSeconds("tavrin.loopback") - rx0) * 1e3, (threadCpuSeconds("tavrin.uplink") - up0) * 1e3);
    }
    std::printf("\nCPU time per sample at 12 Mbit/s (thread CPU from /proc, %lld samples):\n", cpuSamples);
    if (cpuSamples > 0) {
        std::printf("  receiver thread tavrin.loopback.rx  %8.1f us\n", cpuRx * 1e6 / double(cpuSamples));
        std::printf("  uplink thread   tavrin.uplink       %8.1f us\n", cpuUp * 1e6 / double(cpuSamples));
        std::printf("  bare client thread (the limit)      %8.1f us\n", cpuBare * 1e6 / double(std::max<qint64>(cpuBareSamples, 1)));
    }

    // A gateway that stops reading: memory must stay flat.
    std::printf("\nMemory with a gateway that stops reading (12 Mbit/s, 30 samples/s, %.0f s):\n", stallSeconds);
    QThread::msleep(300);
    const UplinkStats beforeStall = uplink.statsSnapshot();
    onThread(&gateway, [&] { gateway.stall(true); });
    const qint64 stallGrowth = peakGrowthKiB(source, Run{30, 12'000'000 / 8 / 30, stallSeconds});
    printStalled(stallGrowth, beforeStall, uplink.statsSnapshot());
    onThread(&gateway, [&] { gateway.stall(false); });

    // A gateway that stops reading right after its welcome but sends a line every second: no
    // ping is ever answered and the silence check never fires. Keyframes only, 4 MB/s.
    constexpr qint64 budget = 2097152; // the default policy of that welcome
    constexpr qsizetype keyframeBytes = 4'000'000 / 30;
    std::printf("\nMemory with a gateway that stops reading after its welcome but keeps talking\n"
                "(keyframes only, %lld bytes each, 30 samples/s, %.0f s):\n", qint64(keyframeBytes), stallSeconds);
    uplink.endSession("bench", false);
    streaming = false;
    onThread(&gateway, [&] { gateway.setStallAfterWelcome(true); });
    uplink.startSession(context);
    waitFor([&] { return streaming.load(); }, 5000);
    onThread(&gateway, [&] { gateway.setStallAfterWelcome(false); });
    QThread::msleep(300);
    const qint64 talkGrowth = peakGrowthKiB(source, Run{30, keyframeBytes, stallSeconds, true});
    printStalled(talkGrowth, UplinkStats{}, uplink.statsSnapshot());
    std::printf("  state at the end: %s\n", streaming ? "streaming" : "not streaming");
    const qint64 talkBound = (budget + 36 + keyframeBytes + 1048576) / 1024;
    onThread(&gateway, [&] { gateway.stall(false); });

    // A fresh connection after the stall.
    uplink.endSession("bench", false);
    streaming = false;
    uplink.startSession(context);
    waitFor([&] { return streaming.load(); }, 5000);
    LoopbackSource rateSource;
    // The receiver keeps the newest connection; it is the one the rate steps write to.
    rateSource.connectTo(receiver.listeningPort());
    QThread::msleep(200);
    activeSource = &rateSource;

    // Highest sample rate without a drop, 16 KiB samples, 1.5 s per step.
    std::printf("\nHighest sustained sample rate without drops (16 KiB samples, 1.5 s steps):\n");
    // Doubles the rate until a step loses samples, then halves the gap three times.
    // A rate is sustained when nothing is lost and no sample arrives later than the uplink's
    // maximum queue delay (the default policy's 1500 ms): the pipeline drops what waits longer,
    // and a bare socket that queues without bound only hides the backlog.
    constexpr qint64 maxQueueDelayNs = 1'500'000'000;
    auto highest = [&](auto &&run) {
        auto sustained = [&](int rate) {
            const auto [lat, drops] = run(Run{rate, 16384, 1.5});
            const qint64 latest = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
            if (drops > 0 || lat.empty())
                std::printf("    (%d samples/s: %lld lost)\n", rate, qint64(drops));
            else if (latest > maxQueueDelayNs)
                std::printf("    (%d samples/s: the latest arrived %.0f ms after it was sent)\n", rate, double(latest) / 1e6);
            return drops == 0 && !lat.empty() && latest <= maxQueueDelayNs;
        };
        int best = 0, failed = 0;
        for (int rate = 250; rate <= 64000; rate *= 2) {
            if (!sustained(rate)) {
                failed = rate;
                break;
            }
            best = rate;
        }
        for (int i = 0; i < 3 && best > 0 && failed > 0; ++i) {
            const int mid = (best + failed) / 2;
            (sustained(mid) ? best : failed) = mid;
        }
        return best;
    };
    const int pipeRate = highest(runPipeline);
    const int bareRate = highest(runBare);
    std::printf("  pipeline %6d samples/s\n  bare     %6d samples/s\n", pipeRate, bareRate);

    // The real extension peer (x264 samples) when it is beside this program.
    const QString extension = QCoreApplication::applicationDirPath() + "/com.tavrin.app.broadcast";
    if (QFile::exists(extension)) {
        uplink.endSession("bench", false);
        streaming = false;
        uplink.startSession(context);
        waitFor([&] { return streaming.load(); }, 5000);
        gateway.reset();
        gateway.setWallClockOnly(true);
        QProcess peer;
        peer.setProgram(extension);
        peer.setArguments({"--port", QString::number(receiver.listeningPort()), "--free-run", "--fps", "30",
                           "--bitrate", "12000", "--width", "1170", "--height", "2532", "--no-status",
                           "--duration", QString::number(pathSeconds)});
        peer.setStandardOutputFile(QProcess::nullDevice());
        peer.start();
        waitFor([&] { return peer.state() == QProcess::NotRunning; }, int(pathSeconds * 1000) + 20000);
        QThread::msleep(300);
        const Figures f = figures(gateway.latencies());
        const UplinkStats s = uplink.statsSnapshot();
        std::printf("\nExtension peer (x264, 30 fps, 12 Mbit/s asked, 1170x2532, %.0f s), wall-clock ms resolution:\n",
                    pathSeconds);
        std::printf("  p50 %.0f ms, p99 %.0f ms%s, max %.0f ms over %lld frames (%lld KiB sent, %lld dropped)\n",
                    f.p50, f.p99, f.tailMeaningful() ? "" : " (not meaningful at this count)", f.max, f.count,
                    s.bytesSent / 1024, s.droppedBacklog + s.droppedDelay + s.droppedWaitingKeyframe + s.droppedInvalid);
        gateway.setWallClockOnly(false);
    }

    std::printf("\nSummary:\n");
    std::printf("  added latency at 12 Mbit/s: median %.3f ms (target < 0.2 ms): %s; ", addedP50,
                addedP50 < 0.2 ? "met" : "missed");
    if (addedTail)
        std::printf("p99 %.3f ms (target < 1 ms): %s\n", addedP99, addedP99 < 1 ? "met" : "missed");
    else
        std::printf("p99 %.3f ms, not meaningful under %lld samples a path\n", addedP99, tailSamples);
    // The floor is what the pipeline's shape costs without Qt: 1 means the added time is that alone.
    const Figures &shape = at12[shapePath];
    auto over = [](double added, double base) { return base > 0 ? added / base : 0.0; };
    std::printf("  added latency / shape floor (shape, no Qt) at 12 Mbit/s: median %.2f (%.3f / %.3f ms); ",
                over(addedP50, shape.p50), addedP50, shape.p50);
    if (addedTail && shape.tailMeaningful())
        std::printf("p99 %.2f (%.3f / %.3f ms)\n", over(addedP99, shape.p99), addedP99, shape.p99);
    else
        std::printf("p99 not meaningful under %lld samples a path\n", tailSamples);
    std::printf("  sustained rate pipeline / bare: %.2f\n", bareRate > 0 ? double(pipeRate) / bareRate : 0.0);
    std::printf("  memory growth under a stalled gateway: %lld KiB\n", stallGrowth);
    std::printf("  memory growth under a stalled gateway that keeps talking: %lld KiB "
                "(target < one budget + one keyframe + 1 MiB = %lld KiB): %s\n",
                talkGrowth, talkBound, talkGrowth < talkBound ? "met" : "missed");

    onThread(&bare, [&] { bare.stop(); });
    onThread(&hopBare, [&] { hopBare.stop(); });
    bareThread.quit();
    bareThread.wait();
    hopThread.quit();
    hopThread.wait();
    uplink.endSession("bench", false);
    QThread::msleep(100);
    onThread(gatewayObject, [gatewayObject] { delete gatewayObject; });
    gatewayThread.quit();
    gatewayThread.wait();
    return 0;
}
