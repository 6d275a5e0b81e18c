#pragma once

#include <QCoreApplication>
#include <QFile>

#include <functional>

// What the benchmarks read off their own process, and how they wait on it.
namespace ProcessFigures {

// A memory field ("VmRSS:", "VmHWM:") of process `pid` ("self": this one) in KiB; -1 when it
// cannot be read.
inline qint64 statusKiB(const QString &pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The peak resident set of this process in KiB (VmHWM); -1 when it cannot be read.
inline qint64 peakKiB()
{
    return statusKiB(QStringLiteral("self"), "VmHWM:");
}

// Runs the event loop until `done` holds.
inline void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace ProcessFigures
