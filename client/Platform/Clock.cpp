/*
 * Clock::shared returns an installed test clock if there is one, else a SystemClock that is never
 * destroyed. SystemClock's timers are SystemTimer handles around a QTimer that lives on the
 * context's thread. The handle and the timer's lambdas share one State, so cancelling and
 * finishing stay visible from either side. intervalMs turns seconds into a valid QTimer interval.
 */
#include "Clock.h"

#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Never destroyed: threads that outlive main(), such as the day log's writer, still read it.
SystemClock &systemClock()
{
    static SystemClock *const clock = new SystemClock;
    return *clock;
}
// Only a pointer is stored: setShared takes no ownership, so an installed clock must outlive its
// use.
std::atomic<Clock *> s_shared {nullptr};

// The QTimer lives on the context's thread; the handle may be dropped from any thread.
class SystemTimer final : public ClockTimer
{
public:
    // Held by shared_ptr so the timeout and destroyed lambdas can still write to it after the
    // handle is gone.
    struct State
    {
        std::atomic<bool> cancelled {false};
        std::atomic<bool> finished {false}; // fired once (single shot) or its context is gone
    };

    SystemTimer(QObject *context, int intervalMs, bool repeating, std::function<void()> fn)
        : m_state(std::make_shared<State>()), m_timer(new QTimer)
    {
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeating);
        m_timer->setInterval(intervalMs);
        const auto state = m_state;
        // A context that deletes the timer as its parent ends it this way, so isActive turns
        // false.
        QObject::connect(m_timer, &QObject::destroyed, [state] { state->finished = true; });
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [state, repeating, fn = std::move(fn)] {
            // A stop from another thread only queues the deletion, so a timeout already on its way
            // can still arrive; this flag keeps fn from running after stop.
            if (state->cancelled)
                return;
            // Set before fn runs, so a single-shot fn that asks its own handle already sees it
            // inactive.
            if (!repeating)
                state->finished = true;
            fn();
        });
        // Without a context the timer has no parent and runs on the calling thread until stop
        // deletes it.
        if (!context || context->thread() == QThread::currentThread()) {
            m_timer->setParent(context);
            m_timer->start();
            return;
        }
        // Scheduled from another thread: the timer starts on the context's thread.
        QTimer *timer = m_timer;
        // Possible because the timer has no parent yet; the parent is set on the target thread.
        timer->moveToThread(context->thread());
        QMetaObject::invokeMethod(timer, [timer, guard = QPointer<QObject>(context)] {
            // The context died before the queued start ran: the timer is deleted unstarted, and
            // its destroyed signal marks it finished.
            if (!guard) {
                delete timer;
                return;
            }
            timer->setParent(guard);
            timer->start();
        }, Qt::QueuedConnection);
    }

    ~SystemTimer() override { stop(); }

    void stop() override
    {
        // The exchange makes stop run once: later calls, and the destructor after a stop, return
        // here.
        if (m_state->cancelled.exchange(true))
            return;
        QTimer *timer = m_timer;
        // Null when the context already deleted the timer.
        if (!timer)
            return;
        // A QObject is deleted on its own thread; from elsewhere the deletion is queued there.
        if (timer->thread() == QThread::currentThread())
            delete timer;
        else
            QMetaObject::invokeMethod(timer, [timer] { delete timer; }, Qt::QueuedConnection);
    }

    bool isActive() const override { return !m_state->cancelled && !m_state->finished; }

private:
    std::shared_ptr<State> m_state;
    QPointer<QTimer> m_timer;
};

int intervalMs(double seconds, bool repeating)
{
    const double ms = std::isfinite(seconds) ? std::round(seconds * 1000.0) : 0.0;
    // 0.0004 s repeating rounds to 0 and clamps to 1 ms; single-shot keeps 0. NaN or infinity
    // gives 0 before clamping, and 1e10 s clamps to INT_MAX.
    const double clamped = std::clamp(ms, repeating ? 1.0 : 0.0, double(std::numeric_limits<int>::max()));
    return int(clamped);
}

} // namespace

Clock &Clock::shared()
{
    Clock *clock = s_shared.load();
    return clock ? *clock : systemClock();
}

void Clock::setShared(Clock *clock)
{
    s_shared = clock;
}

qint64 SystemClock::wallMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

double SystemClock::uptime() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<ClockTimer> SystemClock::schedule(QObject *context, double seconds, bool repeating,
                                                  std::function<void()> fn)
{
    return std::make_unique<SystemTimer>(context, intervalMs(seconds, repeating), repeating, std::move(fn));
}
