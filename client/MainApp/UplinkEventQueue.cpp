#include "UplinkEventQueue.h"

#include <QMutexLocker>

#include <algorithm>

#include <utility>

UplinkEventQueue::UplinkEventQueue(std::function<void()> wake)
    : m_wake(std::move(wake))
{
}

void UplinkEventQueue::setWake(std::function<void()> wake)
{
    QMutexLocker lock(&m_mutex);
    m_wake = std::move(wake);
}

std::optional<UplinkEventQueue::Latest> UplinkEventQueue::latestKind(const UplinkEvent &event)
{
    const auto *message = event.as<UplinkEvent::Message>();
    if (!message)
        return std::nullopt;
    const GatewayMessage &gateway = message->message;
    if (gateway.as<HUDEvent>())
        return Latest::hud;
    if (gateway.as<GatewayMessage::Advice>())
        return Latest::advice;
    if (gateway.as<GatewayMessage::Gas>())
        return Latest::gas;
    if (gateway.as<GatewayMessage::HandCost>())
        return Latest::handCost;
    if (gateway.as<GatewayMessage::GuidanceUpdate>())
        return Latest::guidance;
    if (gateway.as<GatewayError>())
        return Latest::error;
    return std::nullopt;
}

UplinkEventQueue::Pushed UplinkEventQueue::push(const UplinkEvent &event)
{
    Pushed result = Pushed::queued;
    std::function<void()> wake;
    {
        QMutexLocker lock(&m_mutex);
        const quint64 sequence = m_nextSequence++;
        if (const std::optional<Latest> kind = latestKind(event)) {
            std::optional<Waiting> &slot = m_latest[size_t(*kind)];
            if (slot && *kind == Latest::hud) {
                const auto &waiting = *slot->event.as<UplinkEvent::Message>();
                const auto &incoming = *event.as<UplinkEvent::Message>();
                if (slot->sequence > m_lastWelcome && waiting.sessionID == incoming.sessionID
                    && incoming.message.as<HUDEvent>()->gen < waiting.message.as<HUDEvent>()->gen)
                    return Pushed::staleHUD;
            }
            if (slot)
                result = Pushed::replaced;
            slot = Waiting{sequence, event};
        } else {
            const auto *message = event.as<UplinkEvent::Message>();
            if (message && m_gatewayEvents >= maxEvents && dropOldestLike(*message)) {
                ++m_overflow;
                result = Pushed::replaced;
            }
            if (message)
                ++m_gatewayEvents;
            if (event.as<UplinkEvent::WelcomeReceived>())
                m_lastWelcome = sequence;
            m_events.push_back({sequence, event});
        }
        if (!m_awake) {
            m_awake = true;
            wake = m_wake;
        }
    }
    if (wake)
        wake();
    return result;
}

bool UplinkEventQueue::dropOldestLike(const UplinkEvent::Message &message)
{
    const size_t kind = message.message.payload.index();
    const auto oldest = std::find_if(m_events.begin(), m_events.end(), [kind](const Waiting &waiting) {
        const auto *other = waiting.event.as<UplinkEvent::Message>();
        return other && other->message.payload.index() == kind;
    });
    if (oldest == m_events.end())
        return false;
    m_events.erase(oldest);
    --m_gatewayEvents;
    return true;
}

std::optional<UplinkEventQueue::Latest> UplinkEventQueue::dueLatest(quint64 sequence) const
{
    std::optional<Latest> due;
    for (size_t i = 0; i < m_latest.size(); ++i) {
        if (m_latest[i] && m_latest[i]->sequence < sequence) {
            sequence = m_latest[i]->sequence;
            due = Latest(i);
        }
    }
    return due;
}

QList<UplinkEvent> UplinkEventQueue::take(qsizetype max)
{
    QList<UplinkEvent> taken;
    std::function<void()> wake;
    {
        QMutexLocker lock(&m_mutex);
        while (taken.size() < max) {
            const quint64 nextEvent = m_events.empty() ? ~quint64(0) : m_events.front().sequence;
            if (const std::optional<Latest> kind = dueLatest(nextEvent)) {
                std::optional<Waiting> &slot = m_latest[size_t(*kind)];
                taken.append(std::move(slot->event));
                slot.reset();
            } else if (!m_events.empty()) {
                if (m_events.front().event.as<UplinkEvent::Message>())
                    --m_gatewayEvents;
                taken.append(std::move(m_events.front().event));
                m_events.pop_front();
            } else {
                break;
            }
        }
        if (waiting() == 0)
            m_awake = false;
        else
            wake = m_wake;
    }
    if (wake)
        wake();
    return taken;
}

qint64 UplinkEventQueue::takeOverflow()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_overflow, 0);
}

qsizetype UplinkEventQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return waiting();
}

qsizetype UplinkEventQueue::waiting() const
{
    qsizetype n = qsizetype(m_events.size());
    for (const std::optional<Waiting> &slot : m_latest)
        n += slot ? 1 : 0;
    return n;
}
