#pragma once

#include "Clock.h"

#include <QMutex>
#include <QPointer>

#include <vector>

// A clock that only moves when a test advances it. Timers fire from advance(), in due order,
// on their context's thread (a blocking hop when that is another thread, so advance() returns
// after every due callback ran). Wall clock and uptime move together. Timers may be stopped,
// destroyed or scheduled from inside callbacks; a timer whose context is gone is skipped.
// A timer scheduled with a null context runs on the thread that calls advance().
class TestClock final : public Clock
{
public:
    explicit TestClock(qint64 wallMs = 1'700'000'000'000, double uptime = 1000.0);
    ~TestClock() override;

    qint64 wallMs() const override;
    double uptime() const override;
    std::unique_ptr<ClockTimer> schedule(QObject *context, double seconds, bool repeating,
                                         std::function<void()> fn) override;

    void advance(double seconds);
    // Moves the wall clock alone (a time-zone or user change of the device clock).
    void setWallMs(qint64 wallMs);
    // Number of timers currently scheduled (active).
    int pendingTimers() const;

private:
    struct Entry;
    class Timer;
    std::shared_ptr<Entry> nextDue(double until);

    mutable QMutex m_mutex;
    qint64 m_wallBaseMs;   // the wall clock at m_uptimeBase
    double m_uptimeBase;
    double m_uptime;
    quint64 m_nextSequence = 1;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
