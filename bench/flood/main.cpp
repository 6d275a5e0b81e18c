// bench_flood: the real `tavrin` against the gateway peer's floods, one fresh app per scenario:
// balances at 200 a second, 10,000-character HUD messages at 4, 20 and 100 a second, with a
// flood of balances and garbage in the heavier ones. Prints, per scenario, the app's resident
// memory at the start and at its peak, the main thread's delay (median and worst; probed every
// 50 ms through the app's single-instance socket, which the main thread answers), the durable
// writes of the defaults file (new files seen, sampled 20 times a second), the time from SIGTERM to the process's end
// and what the gateway got of the session's end ("broadcast" off, "bye", the close code). Then one
// text message of 5 MB in one frame: the time until the gateway sees the connection end, its
// close code, the time until the session is resumed and the app's memory.
//
//   dbus-run-session -- ./scripts/with-keyring build/bin/bench_flood [--app <tavrin>] [--seconds <n>]
//
// --app runs another build of the app (another commit's) with this build's peers.

#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <ExtensionPeerProcess.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>
#include <ProcessFigures.h>

#include <DaxCredentials.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <sys/stat.h>

namespace {

struct Scenario
{
    const char *name;
    QStringList floods; // gateway peer commands
};

struct Figures
{
    double startMiB = 0;
    double peakMiB = 0;
    double medianDelayMs = 0;
    double worstDelayMs = 0;
    qint64 probes = 0;
    qint64 rewrites = 0; // new defaults files seen, sampled every 50 ms (at most 20 a second)
    double sigtermMs = -1; // -1: had to be killed
    int exitCode = -1;
    QString gatewayEnd;
};

// The gateway's close code of the first connection that ended from line `from` on ("reset" for
// one dropped without a close frame), waited for up to `timeoutMs`; empty when none ended.
QString closeCodeAtGateway(GatewayPeerProcess &gateway, qsizetype from, int timeoutMs)
{
    QString code;
    const bool ended = QTest::qWaitFor([&] {
        for (const QString &line : gateway.allLines().mid(from)) {
            if (line.startsWith(QStringLiteral("close code=")))
                code = line.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('='), 1);
            else if (line.startsWith(QStringLiteral("disconnect without close frame")))
                code = QStringLiteral("reset");
            if (!code.isEmpty())
                return true;
        }
        return false;
    }, timeoutMs);
    return ended ? code : QString();
}

// What the gateway got of the session's end from line `from` on: "off bye 1000" for
// "broadcast" off, "bye" and a close frame 1000.
QString gatewayEnd(GatewayPeerProcess &gateway, qsizetype from)
{
    const QString code = closeCodeAtGateway(gateway, from, 5000);
    const QStringList lines = gateway.allLines().mid(from);
    QString end;
    if (lines.contains(QStringLiteral(R"(recv {"on":false,"type":"broadcast"})")))
        end += QStringLiteral("off ");
    if (lines.contains(QStringLiteral("bye")))
        end += QStringLiteral("bye ");
    return end + (code.isEmpty() ? QStringLiteral("none") : code);
}

struct OversizedFigures
{
    double closedMs = -1;  // from the command to the gateway's line on the connection's end
    QString closeCode;
    double resumedMs = -1; // from the command to the next hello with resume=true
    double startMiB = 0;
    double peakMiB = 0;
};

// VmRSS or VmHWM of a process, MiB; 0 when it cannot be read.
double memoryMiB(qint64 pid, const char *field)
{
    return double(std::max<qint64>(0, ProcessFigures::statusKiB(QString::number(pid), field))) / 1024;
}

// The inode of a file: each durable write of the defaults replaces the file with a new one.
quint64 inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

class Bench
{
public:
    Bench(QString app, int seconds) : m_app(std::move(app)), m_seconds(seconds) {}

    bool start()
    {
        if (!m_account.start() || !m_gateway.start())
            return false;
        m_loopbackPort = freePort();
        return AppProcess::storeAccountToken(m_account, settings(), QStringLiteral("bench@example.com"));
    }
    ~Bench() { KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount); }

    std::optional<Figures> run(const Scenario &scenario);
    std::optional<OversizedFigures> oversized();

private:
    // A fresh app streaming to the gateway.
    bool launchStreaming(QTemporaryDir &folder, QProcess &app, ExtensionPeerProcess &extension);

    QHash<QString, QString> settings() const
    {
        QHash<QString, QString> settings = AppProcess::readySettings(m_account.port(), m_loopbackPort);
        settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
        return settings;
    }

    QString m_app;
    int m_seconds;
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
};

bool Bench::launchStreaming(QTemporaryDir &folder, QProcess &app, ExtensionPeerProcess &extension)
{
    if (!AppProcess::prepare(folder, settings(), m_app) || !AppProcess::launch(app, folder, {}, AppProcess::Output::silent))
        return false;
    if (!QTest::qWaitFor([&] { return !AppProcess::dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }, 20000))
        return false;
    if (!extension.start(m_loopbackPort) || m_gateway.waitFor(QStringLiteral("hello ok"), 20000).isEmpty()
        || m_gateway.waitFor(QStringLiteral("frame seq="), 20000).isEmpty())
        return false;
    QTest::qWait(500);
    return true;
}

std::optional<OversizedFigures> Bench::oversized()
{
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    if (!launchStreaming(folder, app, extension))
        return std::nullopt;
    OversizedFigures figures;
    figures.startMiB = memoryMiB(app.processId(), "VmRSS:");
    const qsizetype from = m_gateway.allLines().size();
    QElapsedTimer clock;
    clock.start();
    m_gateway.command(QStringLiteral("bigframe 5000000"));
    figures.closeCode = closeCodeAtGateway(m_gateway, from, 30000);
    if (!figures.closeCode.isEmpty())
        figures.closedMs = double(clock.elapsed());
    if (m_gateway.waitForLine(QStringLiteral("hello ok"), from, 30000).value_or(QString()).contains(QStringLiteral("resume=true")))
        figures.resumedMs = double(clock.elapsed());
    figures.peakMiB = memoryMiB(app.processId(), "VmHWM:");
    app.terminate();
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
    }
    return figures;
}

std::optional<Figures> Bench::run(const Scenario &scenario)
{
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    if (!launchStreaming(folder, app, extension))
        return std::nullopt;

    Figures figures;
    figures.startMiB = memoryMiB(app.processId(), "VmRSS:");
    const QString defaults = AppProcess::defaultsFile(folder);
    quint64 inode = inodeOf(defaults);
    for (const QString &flood : scenario.floods)
        m_gateway.command(flood);

    // One probe in flight at a time: the app's main thread reads the request and closes the
    // connection; the time until then is its delay.
    QList<double> delays;
    QLocalSocket probe;
    QElapsedTimer probeClock;
    bool inFlight = false;
    QObject::connect(&probe, &QLocalSocket::disconnected, [&] {
        delays.append(probeClock.nsecsElapsed() / 1e6);
        inFlight = false;
    });
    QObject::connect(&probe, &QLocalSocket::errorOccurred, [&](QLocalSocket::LocalSocketError error) {
        if (error != QLocalSocket::PeerClosedError && probe.state() == QLocalSocket::UnconnectedState)
            inFlight = false; // not listening (yet): try again
    });
    const QString instance = AppProcess::runtimeFolder(folder) + QStringLiteral("/Tavrin.instance");
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < m_seconds * 1000) {
        if (!inFlight) {
            probeClock.start();
            inFlight = true;
            probe.connectToServer(instance);
            probe.write("come forward\n");
        }
        figures.peakMiB = std::max(figures.peakMiB, memoryMiB(app.processId(), "VmRSS:"));
        if (const quint64 now = inodeOf(defaults); now != inode) {
            inode = now;
            ++figures.rewrites;
        }
        QTest::qWait(50);
    }
    if (inFlight)
        delays.append(probeClock.nsecsElapsed() / 1e6); // still unanswered
    figures.peakMiB = std::max(figures.peakMiB, memoryMiB(app.processId(), "VmHWM:"));

    const qsizetype from = m_gateway.allLines().size();
    QElapsedTimer ending;
    ending.start();
    app.terminate();
    if (app.waitForFinished(20000)) {
        figures.sigtermMs = double(ending.elapsed());
        figures.exitCode = app.exitCode();
    } else {
        app.kill();
        app.waitForFinished(5000);
    }
    figures.gatewayEnd = gatewayEnd(m_gateway, from);
    m_gateway.command(QStringLiteral("flood stop"));
    probe.abort();

    std::sort(delays.begin(), delays.end());
    figures.probes = delays.size();
    figures.medianDelayMs = delays.isEmpty() ? 0 : delays.at(delays.size() / 2);
    figures.worstDelayMs = delays.isEmpty() ? 0 : delays.last();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The real app against the gateway peer's floods: peak memory, the main thread's delay, balance writes, the time SIGTERM takes (run inside dbus-run-session with a keyring: scripts/bench-flood)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("app"), QStringLiteral("the tavrin executable to run"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("seconds of flood per scenario"), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.process(application);

    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const QString gas = QStringLiteral("flood gas 100000000 0");
    const QList<Scenario> scenarios = {
        {"gas 200/s alone", {QStringLiteral("flood gas 100000000 200")}},
        {"hud 10k chars 4/s", {QStringLiteral("flood hud 100000 4 10000")}},
        {"hud 10k 20/s + gas flood", {QStringLiteral("flood hud 100000 20 10000"), gas}},
        {"hud 10k 100/s + gas + garbage 100/s",
         {QStringLiteral("flood hud 100000 100 10000"), gas, QStringLiteral("flood garbage 100000 100 10000")}},
        {"hud 10k + gas + garbage flat out",
         {QStringLiteral("flood hud 100000000 0 10000"), gas, QStringLiteral("flood garbage 100000000 0 1000")}},
    };

    Bench bench(parser.value(QStringLiteral("app")), seconds);
    QTextStream out(stdout);
    if (!bench.start()) {
        out << "the peers or the login did not start\n";
        return 1;
    }
    out << "scenario (" << seconds << " s each)                 RSS start→peak MiB   main-thread delay median/worst ms"
           "   defaults writes/s (seen ≤20/s)   SIGTERM→exit        gateway got\n";
    for (const Scenario &scenario : scenarios) {
        const std::optional<Figures> f = bench.run(scenario);
        out << QString::fromLatin1(scenario.name).leftJustified(40);
        if (!f) {
            out << "did not reach streaming\n";
            out.flush();
            continue;
        }
        out << QStringLiteral("%1 → %2").arg(f->startMiB, 0, 'f', 0).arg(f->peakMiB, 0, 'f', 0).leftJustified(21)
            << QStringLiteral("%1 / %2").arg(f->medianDelayMs, 0, 'f', 1).arg(f->worstDelayMs, 0, 'f', 0).leftJustified(34)
            << QString::number(double(f->rewrites) / seconds, 'f', 1).leftJustified(20)
            << (f->sigtermMs < 0 ? QStringLiteral("killed after 20 s")
                                 : QStringLiteral("%1 ms (exit %2)").arg(f->sigtermMs, 0, 'f', 0).arg(f->exitCode)).leftJustified(20)
            << f->gatewayEnd << '\n';
        out.flush();
    }
    out << "\none 5 MB text message in one frame: ";
    if (const std::optional<OversizedFigures> f = bench.oversized()) {
        out << QStringLiteral("connection ended after %1 ms (close %2), resumed after %3 ms, RSS %4 → peak %5 MiB\n")
                   .arg(f->closedMs, 0, 'f', 0).arg(f->closeCode.isEmpty() ? QStringLiteral("none") : f->closeCode)
                   .arg(f->resumedMs, 0, 'f', 0).arg(f->startMiB, 0, 'f', 0).arg(f->peakMiB, 0, 'f', 0);
    } else {
        out << "did not reach streaming\n";
    }
    return 0;
}
