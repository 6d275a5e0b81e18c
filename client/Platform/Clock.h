#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

// A timer started through a Clock. Destroying it or calling stop() cancels it.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Wall clock, uptime and timers in one place, so every timer-driven rule can be driven by a
// test clock. Clock::shared() is the system clock unless a test installed another one.
class Clock
{
public:
    virtual ~Clock() = default;

    static Clock &shared();
    // Tests only: installs `clock` as the shared clock (nullptr restores the system clock).
    static void setShared(Clock *clock);

    // Milliseconds since 1970 (wall clock).
    virtual qint64 wallMs() const = 0;
    QDateTime wallTime() const { return QDateTime::fromMSecsSinceEpoch(wallMs()); }
    // Seconds since an arbitrary fixed point, monotonic (the platform's system uptime).
    virtual double uptime() const = 0;

    // Runs `fn` on the thread of `context` after `seconds`, and again every `seconds` when
    // `repeating`, until the returned timer is stopped or destroyed or `context` is destroyed.
    // Call it on the thread of `context` (from another thread the timer starts once that thread
    // gets to it). A repeating interval is at least one millisecond.
    virtual std::unique_ptr<ClockTimer> schedule(QObject *context, double seconds, bool repeating,
                                                 std::function<void()> fn) = 0;
    std::unique_ptr<ClockTimer> after(QObject *context, double seconds, std::function<void()> fn)
    {
        return schedule(context, seconds, false, std::move(fn));
    }
    std::unique_ptr<ClockTimer> every(QObject *context, double seconds, std::function<void()> fn)
    {
        return schedule(context, seconds, true, std::move(fn));
    }
};

// The real clock: QDateTime, the monotonic clock (time since boot) and precise QTimers.
class SystemClock final : public Clock
{
public:
    qint64 wallMs() const override;
    double uptime() const override;
    std::unique_ptr<ClockTimer> schedule(QObject *context, double seconds, bool repeating,
                                         std::function<void()> fn) override;
};
