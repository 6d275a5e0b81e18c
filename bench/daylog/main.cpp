// Day log figures: what one line costs its caller (stamp and queue only), how fast the writer
// thread gets the lines to disk, trims included, and how fast it counts a flood of one line.
#include "DiagFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("What one day-log line costs its caller, how fast the writer gets lines to disk "
                                                    "and how fast it counts a flood of one line."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("lines"), QStringLiteral("Lines written (default 200000)."), QStringLiteral("[lines]"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    // A missing argument gives 200000; any argument that is not a positive number (toInt yields 0
    // for "abc") is raised to 1.
    const int lines = args.isEmpty() ? 200'000 : std::max(1, args.first().toInt());
    QTemporaryDir dir;
    DiagFile file(dir.path());
    // Flushing before any timer starts keeps whatever the file queued at construction out of the
    // figures.
    file.flush();

    // Two lines in turn, so that every line is written rather than counted as a repeat.
    const QString texts[] = {QStringLiteral("[uplink] sent frame seq=123456 bytes=48213 queue=3 delay=12ms 关键帧"),
                             QStringLiteral("[uplink] sent frame seq=123457 bytes=48213 queue=3 delay=12ms 关键帧")};
    std::vector<qint64> costs;
    // Reserving up front keeps vector reallocation out of the total queueing time.
    costs.reserve(lines);
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < lines; ++i) {
        QElapsedTimer one;
        one.start();
        file.append(texts[i % 2]);
        costs.push_back(one.nsecsElapsed());
    }
    // This is the time until the last append returned, so the writer may still be behind.
    const qint64 queuedNs = total.nsecsElapsed();
    file.flush();
    // This is measured from the same start, so it includes queueing plus the flush that waits
    // until every line is on disk.
    const qint64 writtenNs = total.nsecsElapsed();

    // Only the bytes the flood adds are counted, by taking the size difference.
    const qint64 sizeBefore = QFileInfo(file.currentFilePath()).size();
    QElapsedTimer flood;
    flood.start();
    for (int i = 0; i < lines; ++i)
        file.append(QStringLiteral("[uplink] 忽略下行二进制帧 5 字节"));
    file.flush();
    const qint64 floodNs = flood.nsecsElapsed();
    const qint64 floodBytes = QFileInfo(file.currentFilePath()).size() - sizeBefore;

    std::sort(costs.begin(), costs.end());
    // The quantile index is floor(q·n), clamped to the last element. For n=200000, p99 is index
    // 198000; for n=1, every quantile is index 0.
    const auto at = [&costs](double q) { return costs[std::min(costs.size() - 1, size_t(q * costs.size()))]; };
    std::printf("lines                 %d\n", lines);
    std::printf("caller cost per line  p50 %lld ns, p99 %lld ns, max %lld ns\n", (long long)at(0.50),
                (long long)at(0.99), (long long)costs.back());
    std::printf("queueing all lines    %.1f ms\n", queuedNs / 1e6);
    // Rate is lines over seconds; for example, 200000 lines in 400 ms gives 500000 lines/s.
    std::printf("all lines on disk     %.1f ms (%.0f lines/s, trims at 4 MiB included)\n", writtenNs / 1e6,
                lines / (writtenNs / 1e9));
    std::printf("flood of one line     %.1f ms (%.0f lines/s), %lld bytes written\n", floodNs / 1e6,
                lines / (floodNs / 1e9), (long long)floodBytes);
    return 0;
}
