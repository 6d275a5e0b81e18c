// bench_rest: what the real `tavrin` costs when nothing changes, and how long it takes to its
// first painted frame, beside a plain Qt Quick app of its own (bench_plainquick: 20 buttons, Qt's
// own accessibility bridge), all at one Xvfb desktop with a window manager, a keyring and the
// accessibility bus. For each edition (default, Vex) and the plain app:
// - start → first painted frame: the median of the starts (logged out: the login screen), the
//   programs started in turn, and its ratio to the plain app's;
// - at rest, logged in on the lobby: CPU (% of a core, CPU seconds a minute) and the frames its
//   windows rendered;
// - broadcasting (the extension stand-in's samples, the gateway peer's --demo advice): the same.
// With --load each of these is measured a second time beside `stress-ng --cpu 32`, which runs
// only while one measurement does. Each block names the load average it started at.
//
//   dbus-run-session -- ./scripts/with-keyring build/bin/bench_rest [--seconds <n>] [--starts <n>] [--load] [--starts-only]
//
// Frames are read from Qt's render-loop log (qt.scenegraph.time.renderloop), which each program
// writes with the monotonic clock's time.

#include <AccessibleDesktop.h>
#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <ExtensionPeerProcess.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>
#include <PeerProcess.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <unistd.h>

namespace {

QTextStream out(stdout);

struct Program
{
    QString name;
    QString brand; // the app's edition; none for the plain app
    bool plain = false;
};

const QList<Program> programs = {
    {QStringLiteral("default"), QString(), false},
    {QStringLiteral("vex"), QStringLiteral("vex"), false},
    {QStringLiteral("plain Qt Quick"), QString(), true},
};

// The monotonic clock in ms, as the programs' log lines carry it (%{time boot}).
qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0)
                                          : QStringLiteral("?");
}

// User and system CPU of a process so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = file.readAll().split(')').last().trimmed().split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// `stress-ng --cpu 32` for as long as it lives, when asked for.
class Stress
{
public:
    explicit Stress(bool on)
    {
        if (!on)
            return;
        m_process.setProgram(QStringLiteral("stress-ng"));
        m_process.setArguments({QStringLiteral("--cpu"), QStringLiteral("32"), QStringLiteral("--quiet")});
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
        m_process.waitForStarted(-1);
        QTest::qWait(3000); // its workers running on every core
    }
    ~Stress()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Stress(const Stress &) = delete;
    Stress &operator=(const Stress &) = delete;

private:
    QProcess m_process;
};

// One started program: its frames as its render-loop log tells them.
class Started
{
public:
    QProcess process;
    std::unique_ptr<QTemporaryDir> folder;
    qint64 launchedMs = 0;

    // The times of the frames rendered so far.
    const QList<qint64> &frames()
    {
        m_pending += process.readAllStandardError();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line.contains("rendered")) {
                const double seconds = line.trimmed().split(' ').first().toDouble();
                m_frames.append(qint64(seconds * 1000));
            }
        }
        return m_frames;
    }
    qsizetype framesSince(qint64 ms)
    {
        const QList<qint64> &all = frames();
        return std::count_if(all.begin(), all.end(), [ms](qint64 at) { return at >= ms; });
    }

private:
    QByteArray m_pending;
    QList<qint64> m_frames;
};

struct Cost
{
    double percent = -1; // of a core
    qsizetype frames = 0;
};

class Bench
{
public:
    Bench(int seconds, int starts, bool load, bool startsOnly)
        : m_seconds(seconds), m_starts(starts), m_load(load), m_startsOnly(startsOnly)
    {
    }

    bool setUp()
    {
        if (m_load && QStandardPaths::findExecutable(QStringLiteral("stress-ng")).isEmpty())
            return fail(QStringLiteral("--load needs stress-ng (scripts/install-deps installs it)"));
        if (!m_desktop.start(QSize(1280, 1000)))
            return fail(m_desktop.error());
        m_desktop.useInThisProcess();
        // Every frame a line, stamped with the monotonic clock.
        qputenv("QT_LOGGING_RULES", "qt.scenegraph.time.renderloop.debug=true");
        qputenv("QT_MESSAGE_PATTERN", "%{time boot} %{category} %{message}");
        if (!m_account.start() || !m_gateway.start({QStringLiteral("--demo")}))
            return fail(QStringLiteral("the peers did not start"));
        return true;
    }

    void measure(bool loaded)
    {
        out << (loaded ? "beside stress-ng --cpu 32" : "without added load") << Qt::endl;
        startTimes(loaded);
        if (m_startsOnly)
            return;
        for (const Program &program : programs)
            cost(program, loaded);
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    // Started logged out (the app's login screen), or logged in.
    bool launch(Started &started, const Program &program, bool loggedIn)
    {
        started.folder = std::make_unique<QTemporaryDir>();
        if (program.plain) {
            QProcessEnvironment env = m_desktop.keyring().environment();
            env.insert(QStringLiteral("HOME"), started.folder->path());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), m_desktop.x().display());
            started.process.setProcessEnvironment(env);
            started.process.setStandardOutputFile(QProcess::nullDevice());
            started.launchedMs = nowMs();
            started.process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_plainquick"));
            return started.process.waitForStarted(-1);
        }
        QHash<QString, QString> settings = AppProcess::readySettings(m_account.port(), m_loopbackPort);
        settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
        settings.insert(QStringLiteral("TavrinBrand"), program.brand);
        if (!AppProcess::prepareAtDesktop(*started.folder, settings, m_account, m_desktop.keyring(),
                                          loggedIn ? QStringLiteral("bench@example.com") : QString()))
            return false;
        started.process.setStandardOutputFile(QProcess::nullDevice());
        started.launchedMs = nowMs();
        return AppProcess::launch(started.process, *started.folder, {QStringLiteral("--platform"), QStringLiteral("wpk")},
                                  AppProcess::Output::captured, &m_desktop.keyring(), &m_desktop.x());
    }

    static bool firstFrame(Started &started)
    {
        return QTest::qWaitFor([&] { return !started.frames().isEmpty() || started.process.state() == QProcess::NotRunning; },
                               120000)
            && !started.frames().isEmpty();
    }

    void startTimes(bool loaded)
    {
        const Stress stress(loaded);
        out << "  start → first painted frame, the programs started in turn " << m_starts << " times (load average "
            << loadAverage() << " at the start)" << Qt::endl;
        QHash<QString, QList<qint64>> times;
        for (int round = 0; round < m_starts; ++round) {
            for (const Program &program : programs) {
                Started started;
                if (launch(started, program, false) && firstFrame(started))
                    times[program.name].append(started.frames().first() - started.launchedMs);
                else
                    out << "    " << program.name << ": no first frame" << Qt::endl;
                PeerProcess::stopProcess(started.process, 15000);
            }
        }
        const auto median = [](QList<qint64> values) {
            std::sort(values.begin(), values.end());
            return values.isEmpty() ? qint64(-1) : values.at(values.size() / 2);
        };
        const qint64 plain = median(times.value(programs.last().name));
        for (const Program &program : programs) {
            const qint64 ms = median(times.value(program.name));
            out << "    " << program.name << ": median " << ms << " ms";
            if (!program.plain && plain > 0 && ms > 0)
                out << " (" << QString::number(double(ms) / double(plain), 'f', 2) << " × the plain app's)";
            QStringList all;
            for (qint64 t : times.value(program.name))
                all << QString::number(t);
            out << "  [" << all.join(QLatin1Char(' ')) << "]" << Qt::endl;
        }
    }

    // CPU and frames of `started` over the measurement's seconds.
    Cost costOver(Started &started, bool loaded)
    {
        const Stress stress(loaded);
        const QString load = loadAverage();
        const qint64 from = nowMs();
        const double cpuFrom = cpuSeconds(started.process.processId());
        QTest::qWait(m_seconds * 1000);
        Cost cost;
        cost.percent = (cpuSeconds(started.process.processId()) - cpuFrom) * 100000.0 / double(nowMs() - from);
        cost.frames = started.framesSince(from);
        out << " (load average " << load << ")";
        return cost;
    }

    void print(const Cost &cost)
    {
        out << ": " << QString::number(cost.percent, 'f', 2) << " % of a core, "
            << QString::number(cost.percent * 0.6, 'f', 2) << " CPU s a minute, " << cost.frames << " frames in "
            << m_seconds << " s" << Qt::endl;
    }

    void cost(const Program &program, bool loaded)
    {
        Started started;
        if (!launch(started, program, true) || !firstFrame(started)) {
            out << "  " << program.name << ": did not start" << Qt::endl;
            PeerProcess::stopProcess(started.process, 15000);
            return;
        }
        // The login from the keyring and the lobby's first layout are over by then.
        QTest::qWait(10000);
        out << "  " << program.name << Qt::endl;
        out << "    at rest" << (program.plain ? "" : ", logged in on the lobby");
        print(costOver(started, loaded));
        if (!program.plain) {
            ExtensionPeerProcess extension;
            const qsizetype from = m_gateway.allLines().size();
            if (extension.start(m_loopbackPort) && m_gateway.waitForLine(QStringLiteral("frame seq="), from, 60000)) {
                QTest::qWait(3000);
                out << "    broadcasting (the extension stand-in's samples, the gateway's --demo advice)";
                print(costOver(started, loaded));
            } else {
                out << "    the broadcast did not reach the gateway" << Qt::endl;
            }
        }
        PeerProcess::stopProcess(started.process, 15000);
    }

    int m_seconds;
    int m_starts;
    bool m_load;
    bool m_startsOnly;
    AccessibleDesktop m_desktop;
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = freePort();
    QString m_error;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "What the real app costs at rest and broadcasting, and its time to the first painted frame, beside a plain "
        "Qt Quick app, at an Xvfb desktop of its own. Run it inside dbus-run-session (scripts/bench-rest)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Seconds of each CPU measurement (default 60)."),
                      QStringLiteral("n"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("starts"), QStringLiteral("Starts of each program (default 5)."), QStringLiteral("n"),
                      QStringLiteral("5")});
    parser.addOption({QStringLiteral("load"), QStringLiteral("Measure everything again beside stress-ng --cpu 32.")});
    parser.addOption({QStringLiteral("starts-only"), QStringLiteral("Measure the start times only.")});
    parser.process(app);
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const int starts = parser.value(QStringLiteral("starts")).toInt();
    if (seconds < 1 || starts < 1) {
        out << "bench_rest: --seconds and --starts take a whole number of at least 1" << Qt::endl;
        return 2;
    }
    Bench bench(seconds, starts, parser.isSet(QStringLiteral("load")), parser.isSet(QStringLiteral("starts-only")));
    if (!bench.setUp()) {
        out << "bench_rest: " << bench.error() << Qt::endl;
        return 1;
    }
    bench.measure(false);
    if (parser.isSet(QStringLiteral("load")))
        bench.measure(true);
    return 0;
}
