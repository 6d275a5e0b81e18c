// bench_httpreply [MiB] [framing]: for each HTTP client (account information, login, open-platform
// document, log upload), a run in a process of its own against tavrin_account_peer answering
// with a body of MiB (default 1024) framed as `framing` (length, chunked or close; default
// length). Prints the outcome, the peak resident memory, the main thread's worst delay while
// the reply arrived (a 10 ms timer's lateness) and how much of the body the peer got out.

#include <DaxLogin.h>
#include <LogReport.h>
#include <OpenPlatformSync.h>
#include <ProcessFigures.h>
#include <UserDefaults.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using ProcessFigures::peakKiB;
using ProcessFigures::waitFor;

// The peer's output lines, read as they come.
class Peer
{
public:
    explicit Peer(const QString &rule)
    {
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavrin_account_peer"),
                        {QStringLiteral("--no-bodies"), QStringLiteral("--fail"), rule});
        const QString first = line(QStringLiteral("listening "));
        base = QStringLiteral("http://127.0.0.1:") + first.section(QLatin1Char(':'), -1);
    }
    // Killing and then waiting means the peer never keeps running after the case that started it.
    ~Peer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // Appends whatever output is available, takes complete lines off the front of the buffer and
    // returns the first one that starts with prefix. Lines before it are dropped, and a partial
    // last line stays buffered for the next call. An empty prefix matches any line. Returns an
    // empty string when 30 s pass with no new output.
    QString line(const QString &prefix)
    {
        for (;;) {
            m_buffer += m_process.readAllStandardOutput();
            while (m_buffer.contains('\n')) {
                const qsizetype end = m_buffer.indexOf('\n');
                const QString text = QString::fromUtf8(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
                if (text.startsWith(prefix))
                    return text;
            }
            if (!m_process.waitForReadyRead(30000))
                return {};
        }
    }
    QString base;

private:
    QProcess m_process;
    QByteArray m_buffer;
};

// Builds the peer's rule for one client. For "info" with 1 MiB and "length" it is
// "info=big:200:1048576:length". "config" uses the "other" rule and "report" (any other name) uses
// "feedback", each with a JSON body appended. Returns 2 when the peer's base is empty and 0 after
// printing its one line.
int runCase(const QString &client, qint64 bytes, const QString &framing)
{
    QTemporaryDir scratch;
    const QString size = QString::number(bytes);
    QString rule;
    if (client == QLatin1String("info") || client == QLatin1String("token"))
        rule = QStringLiteral("%1=big:200:%2:%3").arg(client, size, framing);
    else if (client == QLatin1String("config"))
        rule = QStringLiteral("other=big:200:%1:%2:{\"schema\":1,\"open_platforms\":[\"wpk\"]}").arg(size, framing);
    else
        rule = QStringLiteral("feedback=big:200:%1:%2:{\"code\":0}").arg(size, framing);
    Peer peer(rule);
    if (peer.base.isEmpty())
        return 2;

    // The main thread's worst lateness, on a 10 ms timer.
    QElapsedTimer clock;
    clock.start();
    // last is the time of the previous tick. Each tick stores its lateness past 10 ms, so ticks at
    // 0 and 35 ms give 25 ms. worst starts at 0, so early ticks never leave it negative.
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last - 10'000'000);
        last = now;
    });
    tick.start(10);

    // Read before any request is made, so it is printed as the "at start" figure.
    const qint64 startKiB = peakKiB();
    QElapsedTimer elapsed;
    elapsed.start();
    QString outcome;
    bool done = false;
    // Backed by a file in the scratch directory. Only the config client uses it.
    UserDefaults defaults(scratch.filePath(QStringLiteral("defaults.json")));
    // Kept outside the branch so the sync object lives until the wait below has seen its callback.
    std::unique_ptr<OpenPlatformSync> sync;
    if (client == QLatin1String("info")) {
        DaxLogin(std::make_shared<NetworkDaxHTTP>(peer.base)).fetchUserInfo(QStringLiteral("t"), [&](const DaxResult<DaxAccountInfo> &r) {
            outcome = r.ok() ? QStringLiteral("success") : r.error().hint();
            done = true;
        });
    } else if (client == QLatin1String("token")) {
        DaxLogin(std::make_shared<NetworkDaxHTTP>(peer.base)).login(QStringLiteral("bench@b.co"), QStringLiteral("111111"), [&](const DaxResult<QString> &r) {
            outcome = r.ok() ? QStringLiteral("success") : r.error().hint();
            done = true;
        });
    } else if (client == QLatin1String("config")) {
        sync = std::make_unique<OpenPlatformSync>(defaults, OpenPlatformSync::sessionTransport());
        sync->refresh(peer.base, [&](const OpenPlatformSync::Outcome &o) {
            outcome = o.kind == OpenPlatformSync::Outcome::Kind::Fetched ? QStringLiteral("fetched") : o.text;
            done = true;
        });
    } else {
        LogReport::submit(peer.base, QStringLiteral("t"), QStringLiteral("wpk"), QStringLiteral("holdem"),
                          QStringLiteral("bench"), std::nullopt, QString(), [&](const std::optional<QString> &m) {
            outcome = m.value_or(QStringLiteral("success"));
            done = true;
        });
    }
    // Each client's callback sets done, and ms is taken right after it.
    waitFor([&] { return done; });
    const qint64 ms = elapsed.elapsed();
    // The completion may itself hold the main thread: the next tick shows it.
    const qint64 after = clock.nsecsElapsed();
    // Waits for a tick later than the completion. A stall inside the callback then shows up in
    // worst instead of being missed.
    waitFor([&] { return last > after; });
    // Reads the peer's lines until one starts with "cut " or "streamed ". An empty result, from a
    // 30 s silence or an empty line, is printed as it is.
    const QString peerEnd = [&] {
        for (;;) {
            const QString l = peer.line(QString());
            if (l.isEmpty() || l.startsWith(QLatin1String("cut ")) || l.startsWith(QLatin1String("streamed ")))
                return l;
        }
    }();
    // Sizes are whole MiB by integer division: 1073741824 bytes prints as 1024.
    std::printf("%-7s %-8s %5lld MiB: %-28s peak RSS %6lld MiB (at start %3lld MiB), worst main-thread delay %5.0f ms, "
                "%6lld ms, peer: %s\n",
                qPrintable(client), qPrintable(framing), bytes / 1048576, qPrintable(outcome), peakKiB() / 1024,
                startKiB / 1024, double(worst) / 1e6, ms, qPrintable(peerEnd));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir scratch;
    // Only the parent sets this, before QCoreApplication exists. The children inherit it through
    // systemEnvironment, so the upload's day log lands in a directory that outlives every child
    // run.
    if (qEnvironmentVariableIsEmpty("BENCH_HTTPREPLY_CASE"))
        qputenv("XDG_DATA_HOME", scratch.path().toUtf8()); // the upload's day log: a placeholder
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Each HTTP client against the account peer answering with a huge body: the "
                                                    "outcome, peak memory, the main thread's worst delay, the body the peer got out."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("MiB"), QStringLiteral("The body's size (default 1024)."), QStringLiteral("[MiB]"));
    parser.addPositionalArgument(QStringLiteral("framing"), QStringLiteral("length, chunked or close (default length)."),
                                 QStringLiteral("[framing]"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    // A value that is not a number gives 0, which makes the body empty.
    const qint64 mib = !args.isEmpty() ? args.at(0).toLongLong() : 1024;
    const QString framing = args.size() > 1 ? args.at(1) : QStringLiteral("length");

    // When the variable is set, this process is a child: it runs that one client and exits with
    // runCase's code.
    const QString single = qEnvironmentVariable("BENCH_HTTPREPLY_CASE");
    if (!single.isEmpty())
        return runCase(single, mib * 1048576, framing);

    // Each client runs in a fresh copy of this executable with the same size and framing.
    // Forwarded channels put the child's line straight on this stdout. waitForFinished(-1) waits
    // with no limit, so the runs are one after another. Their exit codes are not checked.
    for (const char *client : {"info", "token", "config", "report"}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BENCH_HTTPREPLY_CASE"), QString::fromLatin1(client));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QString::number(mib), framing});
        run.waitForFinished(-1);
    }
    return 0;
}
