#pragma once

#include <QCoreApplication>
#include <QFile>

#include <functional>

// What the benchmarks read off their own process, and how they wait on it.
namespace ProcessFigures {

// The peak resident set of this process in KiB (VmHWM); -1 when it cannot be read.
inline qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Runs the event loop until `done` holds.
inline void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace ProcessFigures
