#pragma once

#include <QObject>

#include <chrono>
#include <memory>

class ClockTimer;
class QNetworkReply;

// Time limits of one request: the longest pause without a byte moving either way, and the
// longest whole exchange.
struct RequestTimeouts
{
    std::chrono::milliseconds idle;
    std::chrono::milliseconds total;
    bool operator==(const RequestTimeouts &) const = default;
};

// Aborts a reply that stays idle or runs too long, on the shared clock, and remembers that it
// did: Qt reports an abort as "Operation canceled", the caller needs to know it was a timeout.
// Lives as a child of the reply, on the reply's thread.
class ReplyWatchdog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReplyWatchdog)

public:
    ReplyWatchdog(QNetworkReply *reply, RequestTimeouts timeouts);
    ~ReplyWatchdog() override;

    bool timedOut() const { return m_timedOut; }

private:
    void armIdle(double seconds);
    void onIdleCheck();
    void expire();

    QNetworkReply *m_reply;
    double m_idleSeconds;
    double m_lastActivity;
    bool m_timedOut = false;
    // A timer is never destroyed inside its own callback: a re-armed idle timer waits in
    // m_spentIdle, and every timer goes with the watchdog.
    std::unique_ptr<ClockTimer> m_idleTimer;
    std::unique_ptr<ClockTimer> m_spentIdle;
    std::unique_ptr<ClockTimer> m_totalTimer;
};
