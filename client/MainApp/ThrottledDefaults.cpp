#include "ThrottledDefaults.h"

#include <Clock.h>
#include <UserDefaults.h>

#include <algorithm>
#include <utility>

ThrottledDefaults::ThrottledDefaults(UserDefaults &defaults, QObject *context, double intervalSeconds)
    : m_defaults(defaults), m_context(context), m_interval(intervalSeconds)
{
}

ThrottledDefaults::~ThrottledDefaults() = default;

void ThrottledDefaults::set(const QString &key, const QVariant &value)
{
    m_waiting.insert(key, value);
    if (m_timer && m_timer->isActive())
        return; // the write at the end of the interval takes it along
    const double wait = m_written ? m_lastWrite + m_interval - Clock::shared().uptime() : 0;
    if (wait <= 0) {
        writeWaiting();
        return;
    }
    m_timer = Clock::shared().after(m_context, std::max(wait, 0.0), [this] { writeWaiting(); });
}

qint64 ThrottledDefaults::integer(const QString &key) const
{
    const auto waiting = m_waiting.constFind(key);
    return waiting != m_waiting.constEnd() ? waiting->toLongLong() : m_defaults.integer(key);
}

void ThrottledDefaults::forget(const QString &key)
{
    m_waiting.remove(key);
}

void ThrottledDefaults::flush()
{
    if (m_timer)
        m_timer->stop();
    if (hasWaiting())
        writeWaiting();
}

void ThrottledDefaults::writeWaiting()
{
    if (m_waiting.isEmpty())
        return;
    const QVariantMap values = std::exchange(m_waiting, {});
    for (auto it = values.begin(); it != values.end(); ++it)
        m_defaults.set(it.key(), it.value());
    m_lastWrite = Clock::shared().uptime();
    m_written = true;
}
