#include "FocusKeeper.h"

namespace {

// An item that Tab stops at: a field or a button, not a scope that holds the focus for one.
bool isControl(const QQuickItem *item)
{
    return item && item->activeFocusOnTab();
}

}

FocusKeeper::FocusKeeper(QObject *parent) : QObject(parent) {}

void FocusKeeper::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_watch);
    m_window = window;
    m_control = nullptr;
    if (window)
        m_watch = connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::focusMoved);
    emit windowChanged();
}

bool FocusKeeper::turnedOff(const QQuickItem *control)
{
    // Only the control itself: a page pushed over it or a sheet closing turns off its
    // surroundings too, and the focus goes where the page or the sheet sends it.
    const QQuickItem *surroundings = control->parentItem();
    return (!control->isEnabled() || !control->isVisible()) && surroundings && surroundings->isEnabled()
        && surroundings->isVisible();
}

void FocusKeeper::focusMoved()
{
    QQuickItem *now = m_window->activeFocusItem();
    const QPointer<QQuickItem> from = m_control;
    m_control = isControl(now) ? now : nullptr;
    if (m_control || !from || !turnedOff(from))
        return;
    // Once the focus change in progress has ended, and unless something took the focus meanwhile
    // (the control turning on again takes it back by itself).
    QMetaObject::invokeMethod(
        this,
        [this, from, now = QPointer<QQuickItem>(now)] {
            if (!m_window || !from || m_window->activeFocusItem() != now.data())
                return;
            // With no other control on (a form off while it sends), the control takes the focus
            // back when it turns on again.
            QQuickItem *before = from->nextItemInFocusChain(false);
            if (isControl(before) && before != from)
                before->forceActiveFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}
