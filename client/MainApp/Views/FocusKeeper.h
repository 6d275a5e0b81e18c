#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Keeps the keyboard focus where the user is, in one window. A focused control that turns
// itself disabled or hidden (a button busy with what it started, a stepper at the end of its
// range) leaves the focus to the screen, and the next Tab would start again at the top. The
// control before it in reading order takes the focus instead, so the next Tab goes on to the
// control after it. (A control swapped for its twin hands the focus on itself: the twin takes
// it with `focus: true` inside its loader.)
class FocusKeeper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(FocusKeeper)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
    explicit FocusKeeper(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

signals:
    void windowChanged();

private:
    void focusMoved();
    // Whether the control lost the focus by turning itself off.
    static bool turnedOff(const QQuickItem *control);

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_watch;
    // The control that had the focus last.
    QPointer<QQuickItem> m_control;
};
