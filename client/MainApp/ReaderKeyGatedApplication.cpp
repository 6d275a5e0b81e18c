#include "ReaderKeyGatedApplication.h"

ReaderKeyGatedApplication::ReaderKeyGatedApplication(int &argc, char **argv)
    : QGuiApplication(argc, argv)
{
    m_heldKeys.watchTheApplicationsDisplay();
}

ReaderKeyGatedApplication::~ReaderKeyGatedApplication() = default;

bool ReaderKeyGatedApplication::notify(QObject *receiver, QEvent *event)
{
    if (m_gate.sends(event))
        return QGuiApplication::notify(receiver, event);
    if (const std::unique_ptr<QKeyEvent> repeat = m_heldKeys.repeatOf(*event)) {
        const bool handled = notify(receiver, repeat.get());
        // Qt reads the answer from the event it sent (a shortcut check taken, a key used).
        event->setAccepted(repeat->isAccepted());
        return handled;
    }
    if (m_gate.hold(receiver, event))
        return true;
    return QGuiApplication::notify(receiver, event);
}
