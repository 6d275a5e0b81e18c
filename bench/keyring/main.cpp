// bench_keyring: the real `tavrin`, logged out, on a private bus whose Secret Service never
// answers: its name's owner takes every call and answers none, or the bus starts a program for
// it that never takes the name. One fresh app per run. Per kind: the time from the launch to the
// loopback listener's day-log line and from SIGTERM to the process's end (median and worst), the
// exit codes, and how many times the day log says the keyring did not answer.
//
//   dbus-run-session -- build/bin/bench_keyring [--app <tavrin>] [--runs <n>]
//
// --app runs another build of the app (another commit's).

#include <AppProcess.h>
#include <FreePort.h>
#include <PromptingKeyring.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

struct Run
{
    qint64 listenedMs = -1; // -1: never listened
    qint64 endMs = -1;      // -1: had to be killed
    int exitCode = -1;
    qsizetype silentLines = 0;
};

// Milliseconds from `launched` (wall clock) to the day log's first line starting with `prefix`
// (after its time stamp); -1 when there is none.
qint64 msUntil(const QTemporaryDir &folder, const QDateTime &launched, const QString &prefix)
{
    QFile file(folder.filePath(QStringLiteral("home/data/Tavrin/diag.log")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.mid(24).startsWith(prefix))
            return launched.msecsTo(QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    }
    return -1;
}

std::optional<Run> run(PromptingKeyring::Start start, const QString &appPath)
{
    PromptingKeyring keyring(PromptingKeyring::Answer::never, start);
    if (!keyring.start())
        return std::nullopt;
    const quint16 loopbackPort = freePort();
    QTemporaryDir folder;
    if (!AppProcess::prepare(folder, AppProcess::readySettings(freePort(), loopbackPort), appPath))
        return std::nullopt;
    QProcess app;
    const QDateTime launched = QDateTime::currentDateTime();
    if (!AppProcess::launch(app, folder, {}, AppProcess::Output::silent, &keyring))
        return std::nullopt;
    const QString listening = QStringLiteral("[loopback] 已监听 127.0.0.1:%1").arg(loopbackPort);
    Run result;
    (void)QTest::qWaitFor([&] { return (result.listenedMs = msUntil(folder, launched, listening)) >= 0; }, 120000);
    QElapsedTimer ending;
    ending.start();
    app.terminate();
    if (app.waitForFinished(20000)) {
        result.endMs = ending.elapsed();
        result.exitCode = app.exitCode();
    } else {
        app.kill();
        app.waitForFinished(5000);
    }
    result.silentLines = AppProcess::dayLog(folder).filter(QStringLiteral("钥匙串 ")).filter(QStringLiteral("未应答")).size();
    return result;
}

QString medianAndWorst(QList<qint64> values)
{
    values.removeAll(-1);
    if (values.isEmpty())
        return QStringLiteral("- / -");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2").arg(values.at(values.size() / 2)).arg(values.last());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The real app, logged out, on a private bus whose Secret Service never answers: the time to its loopback listener and from SIGTERM to its end (run inside dbus-run-session)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("app"), QStringLiteral("the tavrin executable to run"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("launches per kind"), QStringLiteral("n"), QStringLiteral("5")});
    parser.process(application);
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    const QString appPath = parser.value(QStringLiteral("app"));

    QTextStream out(stdout);
    out << "secret service                 listening median/worst ms   SIGTERM→exit median/worst ms   exit codes   \"未应答\" lines\n";
    const QList<std::pair<const char *, PromptingKeyring::Start>> kinds = {
        {"owner never answers", PromptingKeyring::Start::silentService},
        {"activated, never starts", PromptingKeyring::Start::activatableService},
    };
    for (const auto &[name, start] : kinds) {
        QList<qint64> listened, ends;
        QStringList codes, silent;
        for (int i = 0; i < runs; ++i) {
            const std::optional<Run> one = run(start, appPath);
            if (!one) {
                out << name << ": the keyring or the app did not start\n";
                return 1;
            }
            listened << one->listenedMs;
            ends << one->endMs;
            codes << QString::number(one->exitCode);
            silent << QString::number(one->silentLines);
        }
        out << QString::fromLatin1(name).leftJustified(31) << medianAndWorst(listened).leftJustified(28)
            << medianAndWorst(ends).leftJustified(31) << codes.join(QLatin1Char(',')).leftJustified(13)
            << silent.join(QLatin1Char(',')) << '\n';
        out.flush();
    }
    return 0;
}
