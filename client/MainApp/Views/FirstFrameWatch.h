#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Whether the window of `item` has put a frame on the screen yet. What would hold a window's
// first frame back (costly to draw the first time, and not needed to read the screen) binds
// to `painted`, so the window shows its screen first and draws that part on a later frame.
class FirstFrameWatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(FirstFrameWatch)
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool painted READ painted NOTIFY paintedChanged)
public:
    explicit FirstFrameWatch(QObject *parent = nullptr);

    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    bool painted() const { return m_painted; }

signals:
    void itemChanged();
    void paintedChanged();

private:
    void watch(QQuickWindow *window);
    void setPainted(bool painted);

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_itemWindow;
    QMetaObject::Connection m_swapped;
    bool m_painted = false;
};
