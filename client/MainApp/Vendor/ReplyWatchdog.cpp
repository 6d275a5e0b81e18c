/*
 * Aborts a reply that shows no upload progress, download progress or metadata change for too long,
 * or that outlasts the total limit, and records that it timed out. A single idle timer at a time
 * compares the time since the last activity with the limit and re-arms for whatever time remains.
 */
#include "ReplyWatchdog.h"

#include <Clock.h>

#include <QNetworkReply>

namespace {

double seconds(std::chrono::milliseconds ms)
{
    return double(ms.count()) / 1000.0;
}

} // namespace

ReplyWatchdog::ReplyWatchdog(QNetworkReply *reply, RequestTimeouts timeouts)
    : QObject(reply)
    , m_reply(reply)
    , m_idleSeconds(seconds(timeouts.idle))
    , m_lastActivity(Clock::shared().uptime())
{
    const auto activity = [this] { m_lastActivity = Clock::shared().uptime(); };
    connect(reply, &QNetworkReply::uploadProgress, this, activity);
    connect(reply, &QNetworkReply::downloadProgress, this, activity);
    connect(reply, &QNetworkReply::metaDataChanged, this, activity);
    armIdle(m_idleSeconds);
    m_totalTimer = Clock::shared().after(this, seconds(timeouts.total), [this] { expire(); });
}

ReplyWatchdog::~ReplyWatchdog() = default;

void ReplyWatchdog::armIdle(double delay)
{
    m_spentIdle = std::move(m_idleTimer);
    m_idleTimer = Clock::shared().after(this, delay, [this] { onIdleCheck(); });
}

// Progress only moves the mark; the single timer looks at it when it fires.
void ReplyWatchdog::onIdleCheck()
{
    const double idleFor = Clock::shared().uptime() - m_lastActivity;
    if (m_reply->isFinished())
        return;
    // For example, with a 60 s idle limit and the last activity 45 s ago, the timer is re-armed
    // for 15 s; with the last activity 60 s ago, the reply is aborted.
    if (idleFor >= m_idleSeconds)
        expire();
    else
        armIdle(m_idleSeconds - idleFor);
}

void ReplyWatchdog::expire()
{
    // A timer that fires after the reply has finished changes nothing, so timedOut stays false for
    // a completed exchange.
    if (m_reply->isFinished())
        return;
    m_timedOut = true;
    m_reply->abort();
}
