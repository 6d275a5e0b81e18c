// bench_logreport [MiB]: writes a day log of MiB (default 8) into a scratch documents folder,
// then prints the time to write the upload body (best of 5), the growth of the peak resident
// memory while doing so, and the time of a whole upload to tavrin_account_peer on loopback.

#include <AppPaths.h>
#include <DiagFile.h>
#include <DaxLogin.h>
#include <LogReport.h>
#include <ProcessFigures.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using ProcessFigures::peakKiB;
using ProcessFigures::waitFor;

int main(int argc, char *argv[])
{
    QTemporaryDir scratch;
    // The variable is set before QCoreApplication is built, so anything that reads XDG_DATA_HOME
    // at start-up sees the scratch folder and not the user's.
    qputenv("XDG_DATA_HOME", scratch.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The time to write a day log's upload body, its memory, and a whole upload to "
                                                    "the account peer on loopback."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("MiB"), QStringLiteral("The day log's size (default 8)."), QStringLiteral("[MiB]"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    // A non-numeric argument gives toLongLong() 0, so "abc" means a size of 0: the write loop
    // below never runs and the day log is empty.
    const qint64 mib = args.isEmpty() ? 8 : args.first().toLongLong();
    // Yesterday: the day log keeps a week, older days go at its start-up.
    const QString day = DiagFile::dayKey(QDateTime::currentDateTime().addDays(-1));

    {
        // This block's scope closes the QFile before collectLog() reads the log.
        QFile log(AppPaths::documents() + QStringLiteral("/diag-") + day + QStringLiteral(".log"));
        if (!log.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray line = "2023-11-12 09:00:00.001 [uplink] sent frame seq=123456 bytes=45678 delay=12ms\n";
        QByteArray chunk;
        // The chunk grows by whole lines until it reaches at least chunkBytes, so it may overshoot
        // by part of a line.
        while (chunk.size() < LogReport::chunkBytes)
            chunk += line;
        // The loop writes whole chunks until the total reaches mib × chunkBytes, so the file is a
        // whole number of chunks and can end up slightly over the asked size.
        for (qint64 written = 0; written < mib * LogReport::chunkBytes; written += chunk.size())
            log.write(chunk);
    }

    const qint64 peakBefore = peakKiB();
    qint64 best = std::numeric_limits<qint64>::max();
    qint64 size = 0;
    for (int run = 0; run < 5; ++run) {
        // The log is collected again on every run, outside the timed part, so only writeBody() is
        // timed.
        const LogReport::CollectedLog collected = LogReport::collectLog(day, QStringLiteral("bench"));
        QElapsedTimer timer;
        timer.start();
        const auto body = LogReport::writeBody(QStringLiteral("Boundary-BENCH"), collected.fileName, collected.source,
                                               {{QStringLiteral("description"), QStringLiteral("bench")}});
        // The time is kept before the null check, so a failed write still counts toward the best
        // time before exiting with 2.
        best = std::min(best, timer.nsecsElapsed());
        if (!body)
            return 2;
        size = body->size;
        // Each body file is deleted after its run, so the five runs don't pile up on disk.
        QFile::remove(body->path);
    }
    const qint64 peakAfter = peakKiB();
    std::printf("body of %.1f MiB written in %.1f ms (best of 5), %.0f MiB/s\n", double(size) / 1048576.0,
                double(best) / 1e6, (double(size) / 1048576.0) / (double(best) / 1e9));
    std::printf("peak resident memory grew by %lld KiB while writing (log is %lld KiB)\n",
                peakAfter - peakBefore, size / 1024);

    QProcess peer;
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavrin_account_peer"),
               {QStringLiteral("--code"), QStringLiteral("111111"), QStringLiteral("--no-bodies")});
    QByteArray first;
    // This waits until the peer has printed at least one full line.
    waitFor([&] { first += peer.readAllStandardOutput(); return first.contains('\n'); });
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(first.split('\n').first().split(':').last());

    // The value stays empty until the login callback fires, which is what the waitFor() below
    // polls.
    std::optional<DaxResult<QString>> token;
    DaxLogin(std::make_shared<NetworkDaxHTTP>(base))
        .login(QStringLiteral("bench@b.co"), QStringLiteral("111111"), [&](const DaxResult<QString> &r) { token = r; });
    waitFor([&] { return token.has_value(); });
    if (!token->ok())
        return 3;

    QElapsedTimer upload;
    upload.start();
    // The outer optional stays empty until submit() calls back. An empty inner value means
    // success; otherwise it holds the message printed as the outcome.
    std::optional<std::optional<QString>> result;
    LogReport::submit(base, token->value(), QStringLiteral("wpk"), QStringLiteral("holdem"), QStringLiteral("bench"),
                      day, QString(), [&](const std::optional<QString> &m) { result = m; });
    waitFor([&] { return result.has_value(); });
    std::printf("whole upload to the peer on loopback (peer parsing included): %.1f ms, outcome: %s\n", double(upload.nsecsElapsed()) / 1e6,
                result->has_value() ? qPrintable(**result) : "success");
    std::printf("peak resident memory of the process: %lld KiB\n", peakKiB());
    // The peer is killed, then waitForFinished() waits for it to exit before main() returns.
    peer.kill();
    peer.waitForFinished();
    return 0;
}
