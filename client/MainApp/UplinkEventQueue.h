#pragma once

#include "StreamUplink.h"

#include <QList>
#include <QMutex>

#include <array>
#include <deque>
#include <functional>
#include <optional>

// The uplink's events on their way to the main thread, bounded whatever the gateway sends.
// Events that are each handled (states, statuses, "auth_required"...) keep their order; of the
// values where only the newest matters (the welcome, the overlay frame, the advice line, the
// balance, the hand cost, the guidance, the gateway error) one of each kind waits, and a newer
// one takes its place at the back of the line, so it never overtakes an event that came before
// it. A newer welcome of the same session keeps the capture settings and the generation of the
// one it replaces when it has none of its own, as the model would have kept them. A HUD frame
// of an older generation than the one waiting is dropped at once.
// The bound drops only what a newer event has made stale: the uplink's own events (states, the
// newest welcome) always get in;
// once `maxEvents` gateway messages wait, a newer message takes the
// place of the oldest waiting one of its kind (that one is dropped and counted), and one of a
// kind that has none waiting still gets in, so at most one of each kind waits beyond the bound.
// push() runs on any thread; take() on the thread that handles the events.
class UplinkEventQueue final
{
    Q_DISABLE_COPY_MOVE(UplinkEventQueue)

public:
    static constexpr qsizetype maxEvents = 512;

    enum class Pushed { queued, replaced, staleHUD, overflow };

    // `wake` asks the handling thread for one call of take(); it is called when the queue
    // goes from idle to waiting, and never again before take() has found it empty.
    explicit UplinkEventQueue(std::function<void()> wake = {});

    void setWake(std::function<void()> wake);
    Pushed push(const UplinkEvent &event);
    // Up to `max` events in the order they are to be handled. When some are left, wake is
    // called again, so the handling thread gets to other work between two batches.
    QList<UplinkEvent> take(qsizetype max);
    // Events dropped by the bound since the last call.
    qint64 takeOverflow();
    qsizetype size() const;

private:
    enum class Latest { welcome, hud, advice, gas, handCost, guidance, error, count };
    struct Waiting
    {
        quint64 sequence = 0;
        UplinkEvent event;
    };
    static std::optional<Latest> latestKind(const UplinkEvent &event);
    // `newer` in the place of the waiting `older` of its kind.
    static UplinkEvent replacing(const UplinkEvent &older, const UplinkEvent &newer);
    // Drops the oldest waiting gateway message of the kind of `message`; false when none waits.
    bool dropOldestLike(const UplinkEvent::Message &message); // with the mutex held
    // The waiting value due before every other waiting one, if it is due before `sequence`.
    std::optional<Latest> dueLatest(quint64 sequence) const;
    qsizetype waiting() const; // with the mutex held

    std::function<void()> m_wake;
    mutable QMutex m_mutex;
    std::deque<Waiting> m_events;
    std::array<std::optional<Waiting>, size_t(Latest::count)> m_latest;
    quint64 m_nextSequence = 1;
    quint64 m_lastWelcome = 0; // sequence of the last welcome pushed: generations restart there
    qsizetype m_gatewayEvents = 0; // waiting events that count against the bound
    qint64 m_overflow = 0;
    bool m_awake = false;
};
