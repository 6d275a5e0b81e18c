// bench_endpaths: ends the real `tavrin` in each of its ways, one fresh app per run, and checks
// every run: no crash (a signal, or status 134/139), no report of AddressSanitizer or
// UndefinedBehaviorSanitizer (when --app is such a build: its reports go to files per run), the
// day log's lines of the run. Parts (--only):
// - startloss: the X server killed at ten moments of the start (0.05 s to 2.5 s after the
//   launch), --runs spread over them: the day log's start line and a line saying why the app
//   ended, status 1; or, when the display was gone before the app connected to it, the app's own
//   line on stderr and status 1.
// - flood, close, display, logout: while streaming, SIGTERM under a gateway flooding 8,000-
//   character texts and balances; the main window closed at a desktop (alt+F4); the X server
//   killed; the gateway's auth_required and then SIGTERM. --runs of each.
// - starved: under glibc's heap checks (libc_malloc_debug, MALLOC_CHECK_=3, MALLOC_PERTURB_),
//   the main window closed and the X server killed 0.2 s later; SIGTERM when the app still runs
//   5 s after: the time from SIGTERM to its end, against the end's bound (ExitDeadline.h).
// - niced: SIGTERM while streaming, the app at niceness 19 on a loaded machine (given a processor
//   only when little else wants it): the time from SIGTERM to its end, against the same bound.
// Prints a table per part; exits with status 1 when any run failed its checks.
//
//   dbus-run-session -- ./scripts/with-keyring build/bin/bench_endpaths [--app <tavrin>] [--runs <n>] [--only <part>]

#include <AccountPeerProcess.h>
#include <AppBench.h>
#include <AppProcess.h>
#include <ExtensionPeerProcess.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>
#include <XDesktop.h>

#include <DaxCredentials.h>
#include <ExitDeadline.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <unistd.h>

namespace {

constexpr int startLossMomentsMs[] = {50, 100, 200, 400, 600, 800, 1000, 1400, 2000, 2500};
// A sanitizer's report ends the app with this status (its default, 1, is the display loss's).
constexpr int sanitizerExitCode = 86;

struct Outcome
{
    bool ended = false;   // false: killed after 30 s
    bool crashed = false; // a signal, or the status of an abort or a fault
    int exitCode = -1;
    double endMs = -1; // from the last step (SIGTERM, the close, the loss) to the end
    QStringList reports; // the sanitizers' report files
    QStringList dayLog;
    QString stderrText;
    QString failure; // empty: the run passed its checks
};

Outcome notRun(const QString &why)
{
    Outcome run;
    run.failure = why;
    return run;
}

class Bench : public AppBench
{
public:
    using AppBench::AppBench;

    Outcome startLoss(int afterMs);
    enum class Way { flood, close, display, logout };
    Outcome end(Way way);
    Outcome starvedEnd();
    Outcome nicedEnd();

private:
    // Sends the sanitizers' reports of the next launch to files in `folder`.
    static void reportsInto(const QTemporaryDir &folder)
    {
        const QByteArray prefix = QFile::encodeName(folder.filePath(QStringLiteral("report")));
        const QByteArray common = ":exitcode=" + QByteArray::number(sanitizerExitCode) + ":log_path=" + prefix;
        qputenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0" + common + ".asan");
        qputenv("UBSAN_OPTIONS", "print_stacktrace=1" + common + ".ubsan");
    }
    bool launch(QTemporaryDir &folder, QProcess &app, const XDesktop *desktop)
    {
        reportsInto(folder);
        return AppProcess::prepare(folder, settings(), m_app)
            && AppProcess::launch(app, folder, {}, AppProcess::Output::captured, nullptr, desktop);
    }
    bool launchStreaming(QTemporaryDir &folder, QProcess &app, ExtensionPeerProcess &extension, const XDesktop *desktop)
    {
        if (!launch(folder, app, desktop))
            return false;
        const qsizetype from = m_gateway.allLines().size();
        if (!QTest::qWaitFor([&] { return !AppProcess::dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }, 60000))
            return false;
        return extension.start(m_loopbackPort) && m_gateway.waitForLine(QStringLiteral("hello ok"), from, 60000)
            && m_gateway.waitForLine(QStringLiteral("frame seq="), from, 60000);
    }
    // Waits for the end (30 s at most, then kills) and gathers what the run left.
    static Outcome finish(QTemporaryDir &folder, QProcess &app, const QElapsedTimer &since)
    {
        Outcome run;
        run.ended = app.state() == QProcess::NotRunning || app.waitForFinished(30000);
        if (!run.ended) {
            app.kill();
            app.waitForFinished(5000);
        }
        run.endMs = double(since.elapsed());
        run.exitCode = app.exitCode();
        run.crashed = app.exitStatus() == QProcess::CrashExit || run.exitCode == 134 || run.exitCode == 139;
        run.dayLog = AppProcess::dayLog(folder);
        run.stderrText = QString::fromUtf8(app.readAllStandardError());
        for (const QString &name : QDir(folder.path()).entryList({QStringLiteral("report.*")}, QDir::Files))
            run.reports << folder.filePath(name);
        const QString said = run.stderrText.right(600).trimmed();
        if (!run.ended)
            run.failure = QStringLiteral("did not end in 30 s");
        else if (run.crashed)
            run.failure = QStringLiteral("crashed (%1), its stderr ending: %2")
                              .arg(app.exitStatus() == QProcess::CrashExit ? QStringLiteral("signal %1").arg(run.exitCode) : QStringLiteral("status %1").arg(run.exitCode), said);
        else if (!run.reports.isEmpty() || run.exitCode == sanitizerExitCode)
            run.failure = QStringLiteral("sanitizer report: ") + run.reports.join(QLatin1Char(' '));
        return run;
    }
    void keep(QTemporaryDir &folder, const Outcome &run)
    {
        if (!run.failure.isEmpty())
            folder.setAutoRemove(false);
    }
    // A loaded machine's window manager may end before it took the display: one more try.
    static bool startDesktop(std::optional<XDesktop> &desktop)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            desktop.emplace();
            if (desktop->start())
                return true;
        }
        return false;
    }
    static bool hasLine(const Outcome &run, const QString &text) { return !run.dayLog.filter(text).isEmpty(); }

};

const QString startLine = QStringLiteral("[app] 启动 v");
const QString displayLostLine = QStringLiteral("显示连接已断开");
const QString noDisplayLine = QStringLiteral("Tavrin: 无法连接到显示");

Outcome Bench::startLoss(int afterMs)
{
    std::optional<XDesktop> desktop;
    QTemporaryDir folder;
    QProcess app;
    if (!startDesktop(desktop) || !launch(folder, app, &*desktop))
        return notRun(QStringLiteral("no desktop, or no launch"));
    QTest::qWait(afterMs);
    QElapsedTimer since;
    since.start();
    desktop->killServer();
    Outcome run = finish(folder, app, since);
    if (run.failure.isEmpty()) {
        const bool neverConnected = run.stderrText.contains(noDisplayLine);
        if (run.exitCode != 1)
            run.failure = QStringLiteral("status %1").arg(run.exitCode);
        else if (!neverConnected && !(hasLine(run, startLine) && hasLine(run, displayLostLine)))
            run.failure = QStringLiteral("day log without its start line or its end line");
    }
    keep(folder, run);
    return run;
}

Outcome Bench::end(Way way)
{
    std::optional<XDesktop> desktop;
    if (way == Way::close || way == Way::display) {
        if (!startDesktop(desktop))
            return notRun(QStringLiteral("no desktop"));
    }
    if (way == Way::logout && !storeAccountToken())
        return notRun(QStringLiteral("no login"));
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    if (way == Way::flood)
        m_gateway.command(QStringLiteral("read writer-first"));
    QElapsedTimer since;
    since.start();
    if (!launchStreaming(folder, app, extension, desktop ? &*desktop : nullptr)) {
        Outcome run = finish(folder, app, since);
        run.failure = QStringLiteral("did not stream");
        m_gateway.command(QStringLiteral("read normal"));
        keep(folder, run);
        return run;
    }
    const qsizetype from = m_gateway.allLines().size();
    bool loggedOut = false;
    if (way == Way::flood) {
        m_gateway.command(QStringLiteral("flood hud 100000000 0 8000"));
        m_gateway.command(QStringLiteral("flood gas 100000000 0"));
        m_gateway.waitForLine(QStringLiteral("flood sending"), from);
        QTest::qWait(2000); // the video and the flood fill the buffers between the two
    } else if (way == Way::logout) {
        m_gateway.command(QStringLiteral(R"(send {"type":"auth_required","message":"bench-logout"})"));
        loggedOut = QTest::qWaitFor([&] { return !AppProcess::dayLog(folder).filter(QStringLiteral("账号凭证及旧平台槽已清除")).isEmpty(); }, 30000);
    }
    since.restart();
    if (way == Way::close) {
        const QString main = desktop->shownWindow(QStringLiteral("Tavrin"));
        desktop->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
        desktop->xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    } else if (way == Way::display) {
        desktop->killServer();
    } else {
        app.terminate();
    }
    Outcome run = finish(folder, app, since);
    m_gateway.command(QStringLiteral("flood stop"));
    m_gateway.command(QStringLiteral("read normal"));
    extension.stop();
    const int expected = way == Way::display ? 1 : 0;
    if (run.failure.isEmpty() && run.exitCode != expected)
        run.failure = QStringLiteral("status %1, not %2").arg(run.exitCode).arg(expected);
    if (run.failure.isEmpty() && way == Way::logout && !loggedOut)
        run.failure = QStringLiteral("the login was not cleared");
    keep(folder, run);
    return run;
}

Outcome Bench::starvedEnd()
{
    std::optional<XDesktop> desktop;
    if (!startDesktop(desktop))
        return notRun(QStringLiteral("no desktop"));
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    qputenv("LD_PRELOAD", "libc_malloc_debug.so.0");
    qputenv("MALLOC_CHECK_", "3");
    qputenv("MALLOC_PERTURB_", "165");
    const bool streaming = launchStreaming(folder, app, extension, &*desktop);
    qunsetenv("LD_PRELOAD");
    qunsetenv("MALLOC_CHECK_");
    qunsetenv("MALLOC_PERTURB_");
    QElapsedTimer since;
    since.start();
    if (!streaming) {
        Outcome run = finish(folder, app, since);
        run.failure = QStringLiteral("did not stream");
        keep(folder, run);
        return run;
    }
    const QString main = desktop->shownWindow(QStringLiteral("Tavrin"));
    desktop->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    desktop->xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    QTest::qWait(200);
    desktop->killServer();
    since.restart();
    const bool endedOnItsOwn = app.waitForFinished(5000);
    if (!endedOnItsOwn) {
        since.restart();
        app.terminate();
    }
    Outcome run = finish(folder, app, since);
    extension.stop();
    if (endedOnItsOwn)
        run.endMs = 0; // no SIGTERM needed
    const int boundMs = ExitDeadline::endBoundMs + 1000; // the process's own teardown on top
    if (run.failure.isEmpty() && run.endMs > boundMs)
        run.failure = QStringLiteral("took %1 ms after SIGTERM, more than %2").arg(run.endMs).arg(boundMs);
    keep(folder, run);
    return run;
}

Outcome Bench::nicedEnd()
{
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    app.setChildProcessModifier([] { [[maybe_unused]] const int niceness = ::nice(19); });
    QElapsedTimer since;
    since.start();
    if (!launchStreaming(folder, app, extension, nullptr)) {
        Outcome run = finish(folder, app, since);
        run.failure = QStringLiteral("did not stream");
        keep(folder, run);
        return run;
    }
    since.restart();
    app.terminate();
    Outcome run = finish(folder, app, since);
    extension.stop();
    const int boundMs = ExitDeadline::endBoundMs + 1000; // the process's own teardown on top
    if (run.failure.isEmpty() && run.endMs > boundMs)
        run.failure = QStringLiteral("took %1 ms after SIGTERM, more than %2").arg(run.endMs).arg(boundMs);
    keep(folder, run);
    return run;
}

// One row of a table: how many runs, how many failed, their statuses, the end times; the failures.
struct Row
{
    int runs = 0;
    int crashes = 0;
    int reports = 0;
    int failed = 0;
    QStringList statuses;
    QList<double> endMs;
    QStringList failures;

    void add(const Outcome &run)
    {
        ++runs;
        crashes += run.crashed;
        reports += run.reports.size();
        failed += !run.failure.isEmpty();
        statuses << (run.ended ? QString::number(run.exitCode) : QStringLiteral("killed"));
        if (run.endMs >= 0)
            endMs << run.endMs;
        if (!run.failure.isEmpty())
            failures << run.failure;
    }
    QString print(const QString &name) const
    {
        QList<double> sorted = endMs;
        std::sort(sorted.begin(), sorted.end());
        const QString times = sorted.isEmpty() ? QStringLiteral("-")
                                               : QStringLiteral("%1 / %2").arg(sorted.at(sorted.size() / 2), 0, 'f', 0).arg(sorted.last(), 0, 'f', 0);
        QString text = name.leftJustified(26) + QString::number(runs).leftJustified(6) + QString::number(crashes).leftJustified(9)
            + QString::number(reports).leftJustified(9) + QString::number(failed).leftJustified(8) + times.leftJustified(18)
            + statuses.join(QLatin1Char(',')) + QLatin1Char('\n');
        for (const QString &failure : failures)
            text += QStringLiteral("    failed: ") + failure + QLatin1Char('\n');
        return text;
    }
};

const char *const header = "                          runs  crashes  reports  failed  end ms med/worst  statuses\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ends the real app in each of its ways and checks every run."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("app"), QStringLiteral("the tavrin executable to run (a sanitizer build)"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs per part (startloss: over its ten moments)"), QStringLiteral("n"), QStringLiteral("50")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("one part: startloss, flood, close, display, logout, starved, niced"), QStringLiteral("part")});
    parser.process(application);
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    const QString only = parser.value(QStringLiteral("only"));
    const auto part = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };

    Bench bench(parser.value(QStringLiteral("app")));
    QTextStream out(stdout);
    if (!bench.start()) {
        out << "the peers or the login did not start\n";
        return 1;
    }
    int failed = 0;
    if (part("startloss")) {
        out << "display lost after (ms)\n" << header;
        out.flush();
        Row total;
        const int moments = int(std::size(startLossMomentsMs));
        for (int m = 0; m < moments; ++m) {
            Row row;
            for (int i = m; i < runs; i += moments) {
                const Outcome run = bench.startLoss(startLossMomentsMs[m]);
                row.add(run);
                total.add(run);
            }
            out << row.print(QString::number(startLossMomentsMs[m]));
            out.flush();
        }
        out << total.print(QStringLiteral("all")) << '\n';
        failed += total.failed;
    }
    const std::pair<Bench::Way, const char *> ways[] = {
        {Bench::Way::flood, "flood"},
        {Bench::Way::close, "close"},
        {Bench::Way::display, "display"},
        {Bench::Way::logout, "logout"},
    };
    for (const auto &[way, name] : ways) {
        if (!part(name))
            continue;
        Row row;
        for (int i = 0; i < runs; ++i)
            row.add(bench.end(way));
        out << header << row.print(QLatin1String(name)) << '\n';
        out.flush();
        failed += row.failed;
    }
    if (part("starved")) {
        Row row;
        for (int i = 0; i < runs; ++i)
            row.add(bench.starvedEnd());
        out << "window closed, display lost 0.2 s later, SIGTERM 5 s after (end ms: after SIGTERM, 0 when not needed)\n"
            << header << row.print(QStringLiteral("starved")) << "bound: " << ExitDeadline::endBoundMs << " ms + 1000 ms teardown\n\n";
        failed += row.failed;
    }
    if (part("niced")) {
        Row row;
        for (int i = 0; i < runs; ++i)
            row.add(bench.nicedEnd());
        out << "SIGTERM while streaming, the app at niceness 19 on the loaded machine (end ms: after SIGTERM)\n"
            << header << row.print(QStringLiteral("niced")) << "bound: " << ExitDeadline::endBoundMs << " ms + 1000 ms teardown\n\n";
        failed += row.failed;
    }
    return failed > 0 ? 1 : 0;
}
