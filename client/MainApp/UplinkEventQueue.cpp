/*
 * Bounds and orders the uplink's events between push() on any thread and take() on the handling
 * thread. Under one mutex every push gets a rising sequence number. Events of a keep-newest kind
 * go into one slot per kind, and all others go into an ordered deque; take() then merges the two
 * by sequence. The wake callback is copied under the lock and called only after the lock is
 * released.
 */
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

namespace {

// The kind of value a gateway message carries, of which only the newest waits; none for the
// messages that are each handled. One answer per message type, so a new type must be decided
// here before the build passes. (`Kind` is the queue's own enumeration, named where it is
// visible.)
template<typename Kind>
struct MessageKind
{
    std::optional<Kind> operator()(const HUDEvent &) const { return Kind::hud; }
    std::optional<Kind> operator()(const GatewayMessage::Advice &) const { return Kind::advice; }
    std::optional<Kind> operator()(const GatewayMessage::Gas &) const { return Kind::gas; }
    std::optional<Kind> operator()(const GatewayMessage::HandCost &) const { return Kind::handCost; }
    std::optional<Kind> operator()(const GatewayMessage::GuidanceUpdate &) const { return Kind::guidance; }
    std::optional<Kind> operator()(const GatewayError &) const { return Kind::error; }
    std::optional<Kind> operator()(const Welcome &) const { return std::nullopt; } // the uplink's own event
    std::optional<Kind> operator()(const GatewayMessage::AdviceModel &) const { return std::nullopt; }
    std::optional<Kind> operator()(const GatewayMessage::AuthRequired &) const { return std::nullopt; }
    std::optional<Kind> operator()(const WorkerStatus &) const { return std::nullopt; }
    std::optional<Kind> operator()(const GatewayMessage::Pong &) const { return std::nullopt; }
    std::optional<Kind> operator()(const GatewayMessage::Unknown &) const { return std::nullopt; }
    std::optional<Kind> operator()(const GatewayMessage::RequestKeyframe &) const { return std::nullopt; }
};

// The same for the uplink's events.
template<typename Kind>
struct EventKind
{
    std::optional<Kind> operator()(const UplinkEvent::WelcomeReceived &) const { return Kind::welcome; }
    std::optional<Kind> operator()(const UplinkEvent::Message &message) const
    {
        // A gateway message is classified by its own payload, so a HUD message lands in the hud
        // slot while a pong keeps its place in order.
        return std::visit(MessageKind<Kind>{}, message.message.payload);
    }
    std::optional<Kind> operator()(const UplinkEvent::State &) const { return std::nullopt; }
    std::optional<Kind> operator()(const UplinkEvent::NeedKeyframe &) const { return std::nullopt; }
    std::optional<Kind> operator()(const UplinkEvent::BoostHeadroom &) const { return std::nullopt; }
};

} // namespace

std::optional<UplinkEventQueue::Latest> UplinkEventQueue::latestKind(const UplinkEvent &event)
{
    return std::visit(EventKind<Latest>{}, event.value);
}

UplinkEvent UplinkEventQueue::replacing(const UplinkEvent &older, const UplinkEvent &newer)
{
    const auto *was = older.as<UplinkEvent::WelcomeReceived>();
    const auto *is = newer.as<UplinkEvent::WelcomeReceived>();
    // Only two welcomes of the same session are folded. Any other pair, including a welcome of a
    // new session, simply replaces the older event.
    if (!was || !is || was->sessionID != is->sessionID)
        return newer;
    UplinkEvent::WelcomeReceived folded = *is;
    // Fields the newer welcome lacks are taken from the older one. A welcome with capture settings
    // followed by one without them still hands the model those settings.
    if (!folded.welcome.capture)
        folded.welcome.capture = was->welcome.capture;
    if (!folded.welcome.gen)
        folded.welcome.gen = was->welcome.gen;
    return UplinkEvent{std::move(folded)};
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
                // A waiting HUD frame pushed after the last welcome sets a floor. For example,
                // with gen 7 waiting and gen 5 arriving in the same session, push returns staleHUD
                // and queues nothing. A frame that waits from before a newer welcome sets no
                // floor.
                if (slot->sequence > m_lastWelcome && waiting.sessionID == incoming.sessionID
                    && incoming.message.as<HUDEvent>()->gen < waiting.message.as<HUDEvent>()->gen)
                    return Pushed::staleHUD;
            }
            if (*kind == Latest::welcome)
                m_lastWelcome = sequence;
            if (slot)
                result = Pushed::replaced;
            // Replacing keeps the slot values at one per kind, and slots never count against
            // maxEvents.
            slot = Waiting{sequence, slot ? replacing(slot->event, event) : event};
        } else {
            const auto *message = event.as<UplinkEvent::Message>();
            // Only gateway messages count against maxEvents. For example, with 512 waiting and a
            // Pong among them, a new Pong erases the oldest Pong and the count stays 512. A kind
            // with none waiting still gets in and raises the count to 513.
            if (message && m_gatewayEvents >= maxEvents && dropOldestLike(*message)) {
                ++m_overflow;
                result = Pushed::replaced;
            }
            if (message)
                ++m_gatewayEvents;
            m_events.push_back({sequence, event});
        }
        // m_awake stays set until take() finds the queue empty, so pushes in between make no
        // further wake calls.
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
    // Kinds are compared by the variant index of the payload, so any two messages of the same
    // alternative match, whatever their content.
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
        // The bound shrinks to each sequence found, so a later slot wins only if it is older
        // still; the result is the oldest slot value below the bound.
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
            // An empty deque uses the largest sequence, so any waiting slot value is due.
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
        // With events left, the wake is repeated and m_awake stays set, so the handling thread
        // gets one more take() call.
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
