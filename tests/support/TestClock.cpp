/*
 * Implements the hand-moved clock. schedule() wraps each callback in a shared Entry kept in a
 * mutex-guarded list and returns a Timer that shares that entry, so stopping or deleting the timer
 * only flags the entry. advance() repeatedly asks nextDue() for the earliest due entry up to its
 * target time. nextDue() moves the uptime to that entry and re-arms or marks it under the lock.
 * The callback then runs with the lock released, so it may schedule, stop or destroy timers. Wall
 * time is derived from uptime, measured from the base that setWallMs() sets.
 */
#include "TestClock.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

// Owned jointly by the clock's list and the Timer handed out; `sequence` orders entries that come
// due at the same time.
struct TestClock::Entry
{
    quint64 sequence = 0;
    double due = 0;
    double interval = 0;
    bool repeating = false;
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void()> fn;
    std::atomic<bool> cancelled {false};
    std::atomic<bool> fired {false}; // a single shot that has come due

    // `hasContext` tells a timer scheduled with no context from one whose context has since been
    // destroyed: only the latter stops being pending.
    bool pending() const { return !cancelled && !fired && (!hasContext || context); }
};

class TestClock::Timer final : public ClockTimer
{
public:
    explicit Timer(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    ~Timer() override { stop(); }

    void stop() override { m_entry->cancelled = true; }
    // A timer may outlive its clock (which cancels it): it only looks at its own entry.
    bool isActive() const override { return m_entry->pending(); }

private:
    std::shared_ptr<Entry> m_entry;
};

TestClock::TestClock(qint64 wallMs, double uptime)
    : m_wallBaseMs(wallMs), m_uptimeBase(uptime), m_uptime(uptime)
{
}

// Flags every entry so a Timer that outlives the clock reports inactive and its callback never
// runs.
TestClock::~TestClock()
{
    QMutexLocker lock(&m_mutex);
    for (const auto &entry : m_entries)
        entry->cancelled = true;
}

qint64 TestClock::wallMs() const
{
    QMutexLocker lock(&m_mutex);
    // For example, with a wall base of 1'700'000'000'000 ms at uptime 1000, advance(2.5) makes
    // uptime 1002.5 and wallMs the base plus 2500.
    return m_wallBaseMs + qint64(std::llround((m_uptime - m_uptimeBase) * 1000.0));
}

double TestClock::uptime() const
{
    QMutexLocker lock(&m_mutex);
    return m_uptime;
}

void TestClock::setWallMs(qint64 wallMs)
{
    QMutexLocker lock(&m_mutex);
    m_wallBaseMs = wallMs;
    // Rebasing at the current uptime lets later advances move the wall clock on from the new value
    // by the time advanced.
    m_uptimeBase = m_uptime;
}

int TestClock::pendingTimers() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const auto &entry : m_entries)
        count += entry->pending() ? 1 : 0;
    return count;
}

std::unique_ptr<ClockTimer> TestClock::schedule(QObject *context, double seconds, bool repeating,
                                                std::function<void()> fn)
{
    auto entry = std::make_shared<Entry>();
    // Negative and non-finite delays count as zero.
    const double delay = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    // A repeating timer gets at least 1 ms between firings so re-arming always moves it forward; a
    // zero-second repeat fires 1000 times in advance(1).
    entry->interval = repeating ? std::max(delay, 0.001) : delay;
    entry->repeating = repeating;
    entry->hasContext = context != nullptr;
    entry->context = context;
    entry->fn = std::move(fn);
    {
        QMutexLocker lock(&m_mutex);
        entry->sequence = m_nextSequence++;
        entry->due = m_uptime + entry->interval;
        m_entries.push_back(entry);
    }
    return std::make_unique<Timer>(std::move(entry));
}

// The earliest pending entry due by `until` (ties in scheduling order), with the clock moved
// to its due time and the entry re-armed or marked fired; nullptr when none is due.
std::shared_ptr<TestClock::Entry> TestClock::nextDue(double until)
{
    QMutexLocker lock(&m_mutex);
    // Drops cancelled, fired and context-less entries so the list does not grow with dead timers.
    std::erase_if(m_entries, [](const auto &entry) { return !entry->pending(); });
    std::shared_ptr<Entry> next;
    for (const auto &entry : m_entries) {
        if (entry->due > until)
            continue;
        if (!next || entry->due < next->due || (entry->due == next->due && entry->sequence < next->sequence))
            next = entry;
    }
    if (!next) {
        // With nothing due the clock jumps to `until`; max() keeps it from going back.
        m_uptime = std::max(m_uptime, until);
        return nullptr;
    }
    m_uptime = std::max(m_uptime, next->due);
    // A repeating entry is re-armed before its callback runs, so later calls find its next firing;
    // interval 0.5 due at 1001 with until 1002 fires at 1001, 1001.5 and 1002.
    if (next->repeating)
        next->due += next->interval;
    else
        next->fired = true;
    return next;
}

void TestClock::advance(double seconds)
{
    double until;
    {
        QMutexLocker lock(&m_mutex);
        // The target is fixed once, so a timer scheduled from a callback fires in this advance
        // only if it comes due by then.
        until = m_uptime + (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    }
    while (auto entry = nextDue(until)) {
        // Runs only while the timer is still wanted at the moment it fires.
        auto run = [entry] {
            // Checked again at run time because an earlier callback in the same advance may have
            // stopped it or deleted its context.
            if (!entry->cancelled && (!entry->hasContext || entry->context))
                entry->fn();
        };
        QObject *context = entry->context;
        // With a context on a thread that is not running, the callback is skipped even though the
        // entry was already marked fired or re-armed.
        if (!entry->hasContext || (context && context->thread() == QThread::currentThread()))
            run();
        else if (context && context->thread() && context->thread()->isRunning())
            QMetaObject::invokeMethod(context, run, Qt::BlockingQueuedConnection);
    }
}
