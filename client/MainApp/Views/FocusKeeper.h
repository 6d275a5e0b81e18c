#pragma once

#include <QHash>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Keeps the keyboard focus where the user is, in one window. A focused control that turns
// itself off leaves the focus to the screen, and the next Tab would start again at the top:
// - a control that disables itself (a button busy with what it started, a stepper at the end
//   of its range) hands the focus to the control before it in reading order, so the next Tab
//   goes on to the control after it, and takes it back when it turns on again;
// - a control that hides itself or goes away (a guide's button with its card, a table row's
//   delete with its row, "加一行" once the table is full) hands it to the control that now
//   stands in reading order where it stood: the one after the control that came before it
//   (that control's twin when its row was built anew), else the first at its place or after.
// Only while the page or sheet around the control stays: a page pushed over it or a sheet
// closing sends the focus where the page or the sheet does. (A control swapped for its twin
// hands the focus on itself: the twin takes it with `focus: true` inside its loader.)
//
// A key held down acts only on what had the focus when it went down: the keyboard's repeats
// of it reach nothing else (the control the focus was handed on to, the opener a sheet gave it
// back to) until the key is up again. A button takes a held key as one press, as a desktop
// button does; one that repeats by itself (a stepper's) keeps stepping while the key is held.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The control that has the focus, and what it takes to hand the focus on once it goes: the
    // control before it in reading order and its page (the outermost scroll frame around it),
    // with the places on the page where both stand. Taken when it takes the focus and again as
    // each key acts on it.
    struct Holder
    {
        QPointer<QQuickItem> control;
        QPointer<QQuickItem> before;
        QString beforeName;
        QRectF beforePlace;
        QPointer<QQuickItem> page;
        QRectF place;
    };

    static Holder holderOf(QQuickItem *control);
    // Whether the window drops this key event: a repeat, or the release, of a key held down
    // since the focus was elsewhere; a repeat of the key a button is pressed with.
    bool dropsHeldKey(const QKeyEvent &key);
    void focusMoved();
    // Once the page has been laid out again, unless the control is back or the focus moved on
    // meanwhile from where it was when the control went (`focusThen`).
    void handOnOnceLaidOut(const Holder &gone, QQuickItem *focusThen);
    void handOnToThePlaceOf(const Holder &gone);
    // Whether the control lost the focus by disabling itself.
    static bool disabledItself(const QQuickItem *control);
    // Whether the control hid itself or went away while its page stays.
    static bool wentAway(const Holder &holder);

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_watch;
    QMetaObject::Connection m_hiding;
    QMetaObject::Connection m_laidOut;
    Holder m_holder;
    // The keys down, each with what had the focus when it went down.
    QHash<int, QPointer<QQuickItem>> m_keysDown;
};
