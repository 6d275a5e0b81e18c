/*
 * Throttles durable writes per key. set() parks the newest value in m_waiting and either writes it
 * at once or arms a one-shot timer for the end of that key's interval. write() moves the waiting
 * value to the defaults and stamps the uptime that the next set() measures from, and integer()
 * reads the waiting value before the stored one.
 */
#include "ThrottledDefaults.h"

#include <Clock.h>
#include <UserDefaults.h>

ThrottledDefaults::ThrottledDefaults(UserDefaults &defaults, QObject *context, double intervalSeconds)
    : m_defaults(defaults), m_context(context), m_interval(intervalSeconds)
{
}

ThrottledDefaults::~ThrottledDefaults() = default;

void ThrottledDefaults::set(const QString &key, const QVariant &value)
{
    m_waiting.insert(key, value);
    const std::shared_ptr<ClockTimer> &timer = m_timers[key];
    if (timer && timer->isActive())
        return; // the write at the end of the interval takes it along
    const auto last = m_lastWrite.constFind(key);
    // A key never written waits zero. For example, with the last write at uptime 10.2 and a 1 s
    // interval, a set() at 10.5 waits 0.7 s.
    const double wait = last == m_lastWrite.constEnd() ? 0 : *last + m_interval - Clock::shared().uptime();
    if (wait <= 0) {
        write(key);
        return;
    }
    m_timers[key] = Clock::shared().after(m_context, wait, [this, key] { write(key); });
}

qint64 ThrottledDefaults::integer(const QString &key) const
{
    const auto waiting = m_waiting.constFind(key);
    return waiting != m_waiting.constEnd() ? waiting->toLongLong() : m_defaults.integer(key);
}

void ThrottledDefaults::forget(const QString &key)
{
    // A timer still armed for the key later finds nothing waiting, so write() stores nothing.
    m_waiting.remove(key);
}

void ThrottledDefaults::flush()
{
    for (const std::shared_ptr<ClockTimer> &timer : std::as_const(m_timers)) {
        if (timer)
            timer->stop();
    }
    for (const QString &key : m_waiting.keys())
        write(key);
}

void ThrottledDefaults::write(const QString &key)
{
    const auto waiting = m_waiting.constFind(key);
    if (waiting == m_waiting.constEnd())
        return;
    m_defaults.set(key, *waiting);
    m_waiting.remove(key);
    m_lastWrite.insert(key, Clock::shared().uptime());
}
