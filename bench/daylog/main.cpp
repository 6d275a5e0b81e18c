// Day log figures: what one line costs its caller (stamp and queue only) and how fast the
// writer thread gets the lines to disk, trims included.
#include "DiagFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 200'000;
    QTemporaryDir dir;
    DiagFile file(dir.path());
    file.flush();

    const QString text = QStringLiteral("[uplink] sent frame seq=123456 bytes=48213 queue=3 delay=12ms 关键帧");
    std::vector<qint64> costs;
    costs.reserve(lines);
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < lines; ++i) {
        QElapsedTimer one;
        one.start();
        file.append(text);
        costs.push_back(one.nsecsElapsed());
    }
    const qint64 queuedNs = total.nsecsElapsed();
    file.flush();
    const qint64 writtenNs = total.nsecsElapsed();

    std::sort(costs.begin(), costs.end());
    const auto at = [&costs](double q) { return costs[std::min(costs.size() - 1, size_t(q * costs.size()))]; };
    std::printf("lines                 %d\n", lines);
    std::printf("caller cost per line  p50 %lld ns, p99 %lld ns, max %lld ns\n", (long long)at(0.50),
                (long long)at(0.99), (long long)costs.back());
    std::printf("queueing all lines    %.1f ms\n", queuedNs / 1e6);
    std::printf("all lines on disk     %.1f ms (%.0f lines/s, trims at 4 MiB included)\n", writtenNs / 1e6,
                lines / (writtenNs / 1e9));
    return 0;
}
