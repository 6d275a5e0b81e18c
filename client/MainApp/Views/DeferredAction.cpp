#include "DeferredAction.h"

#include "Clock.h"

DeferredAction::DeferredAction(QObject *parent) : QObject(parent) {}

DeferredAction::~DeferredAction() = default;

void DeferredAction::schedule(double seconds)
{
    // Fired timers are dropped at the next schedule; the list stays as short as the taps.
    std::erase_if(m_timers, [](const std::unique_ptr<ClockTimer> &timer) { return !timer->isActive(); });
    m_timers.push_back(Clock::shared().after(this, seconds, [this] { emit fired(); }));
}
