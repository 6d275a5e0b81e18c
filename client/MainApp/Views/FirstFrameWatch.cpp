#include "FirstFrameWatch.h"

#include <QQuickWindow>

namespace {

// Set on a window once it has swapped a frame: screens created later find it painted at once.
constexpr char paintedProperty[] = "tavrinFramePainted";

} // namespace

FirstFrameWatch::FirstFrameWatch(QObject *parent)
    : QObject(parent)
{
}

void FirstFrameWatch::setItem(QQuickItem *item)
{
    if (item == m_item)
        return;
    disconnect(m_itemWindow);
    m_item = item;
    if (item)
        m_itemWindow = connect(item, &QQuickItem::windowChanged, this, &FirstFrameWatch::watch);
    watch(item ? item->window() : nullptr);
    emit itemChanged();
}

void FirstFrameWatch::watch(QQuickWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_swapped);
    m_window = window;
    if (!window) {
        setPainted(false);
        return;
    }
    if (window->property(paintedProperty).toBool()) {
        setPainted(true);
        return;
    }
    setPainted(false);
    // Emitted on the render thread: picked up on this object's thread, where the window may be
    // gone by then.
    m_swapped = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, swapped = QPointer<QQuickWindow>(window)] {
            disconnect(m_swapped);
            if (!swapped)
                return;
            swapped->setProperty(paintedProperty, true);
            if (swapped == m_window)
                setPainted(true);
        },
        Qt::QueuedConnection);
}

void FirstFrameWatch::setPainted(bool painted)
{
    if (painted == m_painted)
        return;
    m_painted = painted;
    emit paintedChanged();
}
