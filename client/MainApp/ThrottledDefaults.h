#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class ClockTimer;
class UserDefaults;

// Durable writes of values that may change many times a second (the balance and the hand cost
// the gateway sends): a key's value goes to the defaults at once when that key was not written
// for `intervalSeconds`, else its newest value when the interval is over, so each key is
// written at most once per interval. flush() writes what waits (the app ends); forget() drops
// a key's waiting value (the key is being removed); integer() reads through what waits. Timers
// run on Clock::shared(), on the thread of `context`; use it on that thread only.
class ThrottledDefaults final
{
    Q_DISABLE_COPY_MOVE(ThrottledDefaults)

public:
    static constexpr double defaultIntervalSeconds = 1.0;

    ThrottledDefaults(UserDefaults &defaults, QObject *context, double intervalSeconds = defaultIntervalSeconds);
    ~ThrottledDefaults();

    void set(const QString &key, const QVariant &value);
    void forget(const QString &key);
    void flush();
    bool hasWaiting() const { return !m_waiting.isEmpty(); }
    // The integer under `key` as the defaults will hold it: the waiting value, else the stored one.
    qint64 integer(const QString &key) const;

private:
    void write(const QString &key);

    UserDefaults &m_defaults;
    QObject *m_context;
    double m_interval;
    QVariantMap m_waiting;
    QHash<QString, double> m_lastWrite; // uptime of each key's last write
    QHash<QString, std::shared_ptr<ClockTimer>> m_timers;
};
