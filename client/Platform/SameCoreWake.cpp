#include "SameCoreWake.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sched.h>
#include <unistd.h>
#endif

void SameCoreWake::adoptCurrentThread()
{
#if defined(Q_OS_LINUX)
    m_sleeper = int(gettid());
#endif
}

void SameCoreWake::beforeWaking()
{
#if defined(Q_OS_LINUX)
    const int sleeper = m_sleeper;
    const int core = sched_getcpu();
    if (sleeper == 0 || core < 0 || m_core.exchange(core) == core)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    // Refused when the core was taken from this process since: the sleeper stays where it was.
    sched_setaffinity(sleeper, sizeof one, &one);
#endif
}
