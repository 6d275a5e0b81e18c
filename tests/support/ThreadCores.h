#pragma once

// Which cores threads may run on, read from and set in the kernel (Linux), and how long a
// thread waited for one.

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

// The cores a thread may run on; `tid` 0 is the calling thread.
inline QList<int> allowedCores(pid_t tid = 0)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> cores;
    if (sched_getaffinity(tid, sizeof set, &set) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set))
            cores << core;
    }
    return cores;
}

inline cpu_set_t justCore(int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    return one;
}

// Keeps the calling thread on `core`.
inline void runOnCore(int core)
{
    const cpu_set_t one = justCore(core);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// Keeps every thread of process `pid` on `core` (threads it starts later inherit the place of
// the thread that starts them); false when one could not be moved.
inline bool keepProcessOnCore(qint64 pid, int core)
{
    const cpu_set_t one = justCore(core);
    const QStringList threads = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        if (sched_setaffinity(pid_t(thread.toInt()), sizeof one, &one) != 0 && errno != ESRCH) // ESRCH: it has ended
            return false;
    }
    return !threads.isEmpty();
}

// How long the calling thread has been kept waiting for a core (ready to run, not running)
// since it started, in milliseconds: the kernel's "<time run> <time waited> <slices>" in ns.
inline qint64 msWaitedForACore()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(1).toLongLong() / 1'000'000;
}
