#include "ExitDeadline.h"

#include "DiagLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// The countdown runs on a thread of its own, blocked on a pipe until arm() writes to it. An end
// asks a helper thread, which waits from the start, to write the day log out, and waits for its
// answer (at most dayLogFlushMs) on another pipe.
int g_armedPipe[2] = {-1, -1};
int g_flushAskedPipe[2] = {-1, -1};
int g_flushedPipe[2] = {-1, -1};
std::atomic<bool> g_armed{false};
std::atomic<bool> g_ending{false};

void waitForAByte(int fd)
{
    char byte;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

void writeAByte(int fd)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

long long monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// How long the process's threads have waited for a processor since the first reading, added up
// over them, from the scheduler's statistics in /proc/self/task/<tid>/schedstat; a thread first
// seen later counts from its start. Plain system calls only: no lock, no allocation.
class ProcessorWaitCount
{
public:
    long long read()
    {
        const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tasks < 0)
            return m_totalNs;
        alignas(dirent64) char entries[4096];
        long n;
        while ((n = ::getdents64(tasks, entries, sizeof entries)) > 0) {
            for (long at = 0; at < n;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
                at += entry->d_reclen;
                if (entry->d_name[0] != '.')
                    addThread(tasks, entry->d_name);
            }
        }
        ::close(tasks);
        m_readOnce = true;
        return m_totalNs;
    }

private:
    struct Thread
    {
        long long tid = 0;
        long long waitedNs = 0;
    };

    // "<time run> <time waited> <slices>" in nanoseconds: the second number, -1 when unreadable.
    static long long waitedNs(int tasks, const char *tid)
    {
        char path[64];
        size_t length = 0;
        for (const char *c = tid; *c && length < 40; ++c)
            path[length++] = *c;
        for (const char *c = "/schedstat"; *c; ++c)
            path[length++] = *c;
        path[length] = '\0';
        const int fd = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        char text[96];
        const ssize_t n = ::read(fd, text, sizeof text);
        ::close(fd);
        ssize_t i = 0;
        while (i < n && text[i] != ' ')
            ++i;
        long long waited = 0;
        for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            waited = waited * 10 + (text[i] - '0');
        return waited;
    }

    void addThread(int tasks, const char *tid)
    {
        const long long waited = waitedNs(tasks, tid);
        if (waited < 0)
            return;
        long long id = 0;
        for (const char *c = tid; *c >= '0' && *c <= '9'; ++c)
            id = id * 10 + (*c - '0');
        for (int k = 0; k < m_count; ++k) {
            if (m_threads[k].tid == id) {
                m_totalNs += std::max(0LL, waited - m_threads[k].waitedNs);
                m_threads[k].waitedNs = waited;
                return;
            }
        }
        if (m_count == int(std::size(m_threads)))
            return;
        m_threads[m_count++] = {id, waited};
        if (m_readOnce)
            m_totalNs += waited;
    }

    Thread m_threads[512];
    int m_count = 0;
    long long m_totalNs = 0;
    bool m_readOnce = false;
};

// Returns once processorMs have passed in which the process's threads were not kept waiting for
// a processor, or wallClockCapMs, whichever comes first. Plain system calls only.
void sleepUntilTheDeadline()
{
    const long long start = monotonicNs();
    const long long cap = start + ExitDeadline::wallClockCapMs * 1'000'000LL;
    ProcessorWaitCount waited;
    waited.read();
    for (;;) {
        const long long due = std::min(start + ExitDeadline::processorMs * 1'000'000LL + waited.read(), cap);
        const long long left = due - monotonicNs();
        if (left <= 0)
            return;
        const long long step = std::min(left, 100'000'000LL); // reads the count again every 0.1 s
        const timespec pause{time_t(step / 1'000'000'000LL), long(step % 1'000'000'000LL)};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

void ExitDeadline::endNow(const DiagFile::PreparedLine &why)
{
    // One end at a time: a second one (the deadline while a fault ends the process) waits for it.
    if (g_ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    if (g_flushAskedPipe[1] >= 0) {
        writeAByte(g_flushAskedPipe[1]);
        pollfd flushed{g_flushedPipe[0], POLLIN, 0};
        while (::poll(&flushed, 1, dayLogFlushMs) < 0 && errno == EINTR) {
        }
    }
    why.write();
    ::_exit(1);
}

void ExitDeadline::enable()
{
    static const bool started = [] {
        if (::pipe2(g_armedPipe, O_CLOEXEC) != 0 || ::pipe2(g_flushAskedPipe, O_CLOEXEC) != 0
            || ::pipe2(g_flushedPipe, O_CLOEXEC) != 0)
            return false;
        std::thread([] {
            waitForAByte(g_flushAskedPipe[0]);
            DiagFile::shared().flush();
            writeAByte(g_flushedPipe[1]);
        }).detach();
        std::thread([forcedEnd = DiagLog::app(QStringLiteral("app")).preparedWarning(QStringLiteral("退出超时，强制结束"))] {
            waitForAByte(g_armedPipe[0]);
            sleepUntilTheDeadline();
            static const char message[] = "Tavrin: 退出超时，强制结束\n";
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
            endNow(forcedEnd);
        }).detach();
        return true;
    }();
    Q_UNUSED(started);
}

void ExitDeadline::arm()
{
    if (g_armedPipe[1] < 0 || g_armed.exchange(true))
        return;
    writeAByte(g_armedPipe[1]);
}
