// bench_ending: how the real `tavrin` ends a streaming session on SIGTERM against gateways that
// read late, one fresh app per run:
// - writer-first: a gateway flooding 8,000-character HUD messages and balances that reads only
//   while its own writes wait;
// - slow: a gateway reading 20 KB/s through a 16 KiB receive buffer.
// Per gateway: in how many runs "broadcast" off, "bye" and close 1000 arrived, the time from
// SIGTERM to the process's end (median and worst), the exit codes, and in how many runs the
// day log said the goodbye may not have reached the gateway. Then 300,000 welcomes from the
// gateway: the app's resident memory before, when they are sent, and its peak and last value
// over the next 25 s. Then 20 display losses (the X server killed) at four moments: 1 s into the
// start, while streaming, 0.2 s after SIGTERM, 2 s after the window manager was killed: how many
// ended by a crash, how many said so in the day log, how many goodbyes arrived. Last, the time
// from the session bus's end (SIGTERM right after it; idle, logged out) to the process's end, and
// the time SIGTERM takes with the window manager gone (while streaming).
//
//   dbus-run-session -- ./scripts/with-keyring build/bin/bench_ending [--app <tavrin>] [--runs <n>]
//
// --app runs another build of the app (another commit's) with this build's peers.

#include <AccountPeerProcess.h>
#include <AppBench.h>
#include <AppProcess.h>
#include <ExtensionPeerProcess.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>
#include <ProcessFigures.h>
#include <PromptingKeyring.h>
#include <XDesktop.h>

#include <DaxCredentials.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

struct Gateway
{
    const char *name;
    QString readMode;   // the peer's "read" command
    QStringList floods; // started once streaming
};

struct Run
{
    bool goodbye = false; // "broadcast" off, "bye" and close 1000
    double endMs = -1;    // -1: had to be killed
    int exitCode = -1;
    bool toldMaybeLost = false;
};

double memoryMiB(qint64 pid)
{
    return double(std::max<qint64>(0, ProcessFigures::statusKiB(QString::number(pid), "VmRSS:"))) / 1024;
}

class Bench : public AppBench
{
public:
    using AppBench::AppBench;

    std::optional<Run> run(const Gateway &gateway);
    enum class Loss { start, streaming, ending, windowManagerFirst };
    struct LossRun
    {
        bool crashed = false;
        int exitCode = -1;
        bool logged = false;  // the day log says the display was lost
        bool goodbye = false; // "bye" and close 1000 at the gateway
    };
    std::optional<LossRun> displayLoss(Loss moment);
    // SIGTERM → exit ms and the exit code, with the session bus or the window manager gone.
    std::optional<std::pair<double, int>> endWithoutBus();
    std::optional<std::pair<double, int>> endWithoutWindowManager();
    // RSS before, right after the welcomes were sent, peak and last over 25 s.
    std::optional<std::array<double, 4>> welcomes(qint64 count);

private:
    // `frames`: until the gateway has read a video frame (a slow gateway reads none whole soon).
    bool launchStreaming(QTemporaryDir &folder, QProcess &app, ExtensionPeerProcess &extension, bool frames = true,
                         const XDesktop *desktop = nullptr)
    {
        if (!AppProcess::prepare(folder, settings(), m_app)
            || !AppProcess::launch(app, folder, {}, AppProcess::Output::silent, nullptr, desktop))
            return false;
        if (!QTest::qWaitFor([&] { return !AppProcess::dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }, 20000))
            return false;
        return extension.start(m_loopbackPort) && !m_gateway.waitFor(QStringLiteral("hello ok"), 20000).isEmpty()
            && !m_gateway.waitFor(QStringLiteral("broadcast on=true"), 20000).isEmpty()
            && (!frames || !m_gateway.waitFor(QStringLiteral("frame seq="), 20000).isEmpty());
    }
    static void stop(QProcess &app)
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(20000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

};

std::optional<Run> Bench::run(const Gateway &gateway)
{
    m_gateway.command(QStringLiteral("read ") + gateway.readMode);
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    const auto normal = qScopeGuard([this] { m_gateway.command(QStringLiteral("read normal")); });
    if (!launchStreaming(folder, app, extension, gateway.readMode == QLatin1String("normal") || gateway.readMode == QLatin1String("writer-first"))) {
        qWarning() << "no stream:" << m_gateway.allLines().mid(std::max<qsizetype>(0, m_gateway.allLines().size() - 8));
        stop(app);
        return std::nullopt;
    }
    qsizetype from = m_gateway.allLines().size();
    for (const QString &flood : gateway.floods)
        m_gateway.command(flood);
    if (!gateway.floods.isEmpty())
        m_gateway.waitForLine(QStringLiteral("flood sending"), from);
    QTest::qWait(2000); // the video and the flood fill the buffers between the two
    from = m_gateway.allLines().size();
    Run run;
    QElapsedTimer ending;
    ending.start();
    app.terminate();
    if (app.waitForFinished(20000)) {
        run.endMs = double(ending.elapsed());
        run.exitCode = app.exitCode();
    } else {
        app.kill();
        app.waitForFinished(5000);
    }
    // What reached the gateway comes in before the connection's end is seen there.
    m_gateway.waitForLine(QStringLiteral("close code="), from, 3000);
    m_gateway.command(QStringLiteral("flood stop"));
    const QStringList lines = m_gateway.allLines().mid(from);
    run.goodbye = lines.contains(QStringLiteral(R"(recv {"on":false,"type":"broadcast"})"))
        && lines.contains(QStringLiteral("bye")) && lines.contains(QStringLiteral("close code=1000 reason="));
    run.toldMaybeLost = !AppProcess::dayLog(folder).filter(QStringLiteral("告别可能未送达")).isEmpty();
    return run;
}

std::optional<std::array<double, 4>> Bench::welcomes(qint64 count)
{
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    if (!launchStreaming(folder, app, extension)) {
        stop(app);
        return std::nullopt;
    }
    QTest::qWait(1000);
    std::array<double, 4> figures{memoryMiB(app.processId()), 0, 0, 0};
    const qsizetype from = m_gateway.allLines().size();
    m_gateway.command(QStringLiteral("flood welcome %1 0").arg(count));
    m_gateway.waitForLine(QStringLiteral("flood done welcome"), from, 120000);
    figures[1] = memoryMiB(app.processId());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 25000) {
        figures[2] = std::max(figures[2], memoryMiB(app.processId()));
        QTest::qWait(250);
    }
    figures[3] = memoryMiB(app.processId());
    stop(app);
    return figures;
}

std::optional<Bench::LossRun> Bench::displayLoss(Loss moment)
{
    XDesktop desktop;
    if (!desktop.start())
        return std::nullopt;
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    qsizetype from = m_gateway.allLines().size();
    if (moment == Loss::start) {
        if (!AppProcess::prepare(folder, settings(), m_app)
            || !AppProcess::launch(app, folder, {}, AppProcess::Output::silent, nullptr, &desktop))
            return std::nullopt;
        QTest::qWait(1000);
    } else {
        if (!launchStreaming(folder, app, extension, true, &desktop)) {
            stop(app);
            return std::nullopt;
        }
        from = m_gateway.allLines().size();
        if (moment == Loss::ending) {
            app.terminate();
            QTest::qWait(200);
        } else if (moment == Loss::windowManagerFirst) {
            desktop.killWindowManager();
            QTest::qWait(2000);
        }
    }
    desktop.killServer();
    LossRun run;
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
    }
    run.crashed = app.exitStatus() == QProcess::CrashExit;
    run.exitCode = app.exitCode();
    run.logged = !AppProcess::dayLog(folder).filter(QStringLiteral("显示连接已断开")).isEmpty();
    m_gateway.waitForLine(QStringLiteral("close code="), from, 3000);
    const QStringList lines = m_gateway.allLines().mid(from);
    run.goodbye = lines.contains(QStringLiteral("bye")) && lines.contains(QStringLiteral("close code=1000 reason="));
    return run;
}

// SIGTERM → exit ms and the exit code; -1 ms when it had to be killed.
std::pair<double, int> timedSigterm(QProcess &app)
{
    QElapsedTimer ending;
    ending.start();
    app.terminate();
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
        return {-1.0, -1};
    }
    return {double(ending.elapsed()), app.exitCode()};
}

std::optional<std::pair<double, int>> Bench::endWithoutBus()
{
    XDesktop desktop;
    PromptingKeyring bus(PromptingKeyring::Answer::cancel);
    if (!desktop.start() || !bus.start()) {
        qWarning("the desktop or the bus did not start");
        return std::nullopt;
    }
    QTemporaryDir folder;
    QProcess app;
    if (!AppProcess::prepare(folder, settings(), m_app)
        || !AppProcess::launch(app, folder, {}, AppProcess::Output::silent, &bus, &desktop))
        return std::nullopt;
    if (!QTest::qWaitFor([&] { return !AppProcess::dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }, 20000)) {
        return std::nullopt;
    }
    QTest::qWait(3000); // the window shown, the keychain on the bus
    // GLib's connection to the bus raises SIGTERM itself when the bus goes away: the time runs
    // from the bus's end, SIGTERM following at once.
    QElapsedTimer ending;
    ending.start();
    bus.killBus();
    app.terminate();
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
        return std::pair{-1.0, -1};
    }
    return std::pair{double(ending.elapsed()), app.exitCode()};
}

std::optional<std::pair<double, int>> Bench::endWithoutWindowManager()
{
    XDesktop desktop;
    if (!desktop.start())
        return std::nullopt;
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    if (!launchStreaming(folder, app, extension, true, &desktop)) {
        stop(app);
        return std::nullopt;
    }
    desktop.killWindowManager();
    QTest::qWait(1000);
    return timedSigterm(app);
}

QString median(QList<double> values)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QString::number(values.at(values.size() / 2), 'f', 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("How the real app ends a streaming session on SIGTERM against gateways that read late, under a flood of welcomes and when the display, the window manager or the session bus goes (run inside dbus-run-session with a keyring)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("app"), QStringLiteral("the tavrin executable to run"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("SIGTERMs per gateway"), QStringLiteral("n"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("welcomes"), QStringLiteral("welcomes sent"), QStringLiteral("n"), QStringLiteral("300000")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("one part: goodbye, welcomes, display, ends"), QStringLiteral("part")});
    parser.process(application);
    const int runs = parser.value(QStringLiteral("runs")).toInt();

    Bench bench(parser.value(QStringLiteral("app")));
    QTextStream out(stdout);
    if (!bench.start()) {
        out << "the peers or the login did not start\n";
        return 1;
    }
    const QList<Gateway> gateways = {
        {"writer-first flood", QStringLiteral("writer-first"),
         {QStringLiteral("flood hud 100000000 0 8000"), QStringLiteral("flood gas 100000000 0")}},
        {"slow reader 20 KB/s", QStringLiteral("slow 20000"), {}},
    };
    const QString only = parser.value(QStringLiteral("only"));
    const auto part = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    if (part("goodbye")) {
    out << "gateway                  goodbye arrived   SIGTERM→exit median/worst ms   exit codes        day log: may not have reached\n";
    for (const Gateway &gateway : gateways) {
        int arrived = 0, told = 0, done = 0;
        QList<double> ends;
        QStringList codes;
        for (int i = 0; i < runs; ++i) {
            const std::optional<Run> run = bench.run(gateway);
            if (!run)
                continue;
            ++done;
            arrived += run->goodbye;
            told += run->toldMaybeLost;
            if (run->endMs >= 0)
                ends << run->endMs;
            codes << (run->endMs < 0 ? QStringLiteral("killed") : QString::number(run->exitCode));
        }
        std::sort(ends.begin(), ends.end());
        out << QString::fromLatin1(gateway.name).leftJustified(25)
            << QStringLiteral("%1 of %2").arg(arrived).arg(done).leftJustified(18)
            << QStringLiteral("%1 / %2").arg(median(ends), ends.isEmpty() ? QStringLiteral("-") : QString::number(ends.last(), 'f', 0)).leftJustified(31)
            << codes.join(QLatin1Char(',')).leftJustified(21) << ' ' << told << '\n';
        out.flush();
    }
    }
    if (part("welcomes")) {
        const qint64 count = parser.value(QStringLiteral("welcomes")).toLongLong();
        out << '\n' << count << " welcomes: ";
        if (const auto f = bench.welcomes(count)) {
            out << QStringLiteral("RSS %1 MiB before, %2 when sent, peak %3 and last %4 over the next 25 s\n")
                       .arg((*f)[0], 0, 'f', 0).arg((*f)[1], 0, 'f', 0).arg((*f)[2], 0, 'f', 0).arg((*f)[3], 0, 'f', 0);
        } else {
            out << "did not reach streaming\n";
        }
        out.flush();
    }
    if (part("display")) {
        const std::pair<Bench::Loss, const char *> moments[] = {
            {Bench::Loss::start, "1 s into the start"},
            {Bench::Loss::streaming, "while streaming"},
            {Bench::Loss::ending, "0.2 s after SIGTERM"},
            {Bench::Loss::windowManagerFirst, "2 s after the window manager"},
        };
        out << "\ndisplay lost at                  runs  crashes  day log says so  goodbye arrived  exit codes\n";
        for (const auto &[moment, name] : moments) {
            int done = 0, crashes = 0, logged = 0, goodbyes = 0;
            QStringList codes;
            for (int i = 0; i < 5; ++i) {
                const std::optional<Bench::LossRun> run = bench.displayLoss(moment);
                if (!run)
                    continue;
                ++done;
                crashes += run->crashed;
                logged += run->logged;
                goodbyes += run->goodbye;
                codes << (run->crashed ? QStringLiteral("crash") : QString::number(run->exitCode));
            }
            out << QString::fromLatin1(name).leftJustified(33) << QString::number(done).leftJustified(6)
                << QString::number(crashes).leftJustified(9) << QString::number(logged).leftJustified(17)
                << QString::number(goodbyes).leftJustified(17) << codes.join(QLatin1Char(',')) << '\n';
            out.flush();
        }
    }
    if (part("ends")) {
        out << '\n';
        for (int i = 0; i < 3; ++i) {
            const auto bus = bench.endWithoutBus();
            const auto wm = bench.endWithoutWindowManager();
            out << QStringLiteral("session bus gone, then SIGTERM: %1 ms (exit %2); with the window manager gone: %3 ms (exit %4)\n")
                       .arg(bus ? bus->first : -1, 0, 'f', 0).arg(bus ? bus->second : -1)
                       .arg(wm ? wm->first : -1, 0, 'f', 0).arg(wm ? wm->second : -1);
            out.flush();
        }
    }
    return 0;
}
