#pragma once

// Which cores threads may run on, read from and set in the kernel (Linux).

#include <QList>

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

// Keeps the calling thread on `core`.
inline void runOnCore(int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}
