#include "FocusKeeper.h"

#include <ReaderQt64.h>

#include <cmath>

namespace {

// An item that Tab stops at: a field or a button, not a scope that holds the focus for one.
bool isControl(const QQuickItem *item)
{
    return item && item->activeFocusOnTab();
}

// A control that Tab reaches now.
bool reachable(const QQuickItem *item)
{
    return isControl(item) && item->isVisible() && item->isEnabled();
}

// The page or sheet the item is on: its outermost scroll frame.
QQuickItem *pageOf(const QQuickItem *item)
{
    QQuickItem *page = nullptr;
    for (QQuickItem *frame = item->parentItem(); frame; frame = frame->parentItem()) {
        if (frame->inherits(ReaderQt64::flickable))
            page = frame;
    }
    return page;
}

QQuickItem *contentOf(const QQuickItem *page)
{
    return page->property("contentItem").value<QQuickItem *>();
}

// Where the item stands on its page as laid out, whatever the page's scrolling.
QRectF placeOn(const QQuickItem *page, const QQuickItem *item)
{
    return item->mapRectToItem(contentOf(page), item->boundingRect());
}

// Reading order: line by line, leading to trailing.
bool sameLine(const QRectF &a, const QRectF &b)
{
    return a.top() < b.bottom() && b.top() < a.bottom();
}
bool startsBefore(const QRectF &a, const QRectF &b)
{
    return sameLine(a, b) ? a.left() < b.left() : a.top() < b.top();
}

QList<QQuickItem *> reachableOn(QQuickItem *page)
{
    QList<QQuickItem *> found;
    const auto collect = [&found](const auto &self, QQuickItem *item) -> void {
        if (!item->isVisible() || !item->isEnabled())
            return;
        if (isControl(item))
            found << item;
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    collect(collect, contentOf(page));
    return found;
}

// The control named `name` on the line of `place`, nearest to it: the same control of a row
// built anew in the same place.
QQuickItem *twinAt(QQuickItem *page, const QString &name, const QRectF &place)
{
    QQuickItem *twin = nullptr;
    qreal distance = 0;
    for (QQuickItem *control : reachableOn(page)) {
        const QRectF at = placeOn(page, control);
        if (control->objectName() != name || !sameLine(at, place))
            continue;
        const qreal off = std::abs(at.center().x() - place.center().x());
        if (!twin || off < distance) {
            twin = control;
            distance = off;
        }
    }
    return twin;
}

// The first control on the page at `place` or after it in reading order (one on its line that
// reaches over it counts as at it: a full-width button where a row stood); without one, the
// last before it.
QQuickItem *standingAt(QQuickItem *page, const QRectF &place)
{
    QQuickItem *first = nullptr;
    QQuickItem *last = nullptr;
    QRectF firstPlace;
    QRectF lastPlace;
    for (QQuickItem *control : reachableOn(page)) {
        const QRectF at = placeOn(page, control);
        if (!startsBefore(at, place) || (sameLine(at, place) && at.right() > place.left())) {
            if (!first || startsBefore(at, firstPlace)) {
                first = control;
                firstPlace = at;
            }
        } else if (!last || startsBefore(lastPlace, at)) {
            last = control;
            lastPlace = at;
        }
    }
    return first ? first : last;
}

// Keys that move the focus (or a menu's highlight) on: held, they go on moving it.
bool movesFocus(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down
        || key == Qt::Key_Left || key == Qt::Key_Right;
}

// Keys that press a button.
bool pressesButtons(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

} // namespace

FocusKeeper::FocusKeeper(QObject *parent) : QObject(parent) {}

void FocusKeeper::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_watch);
    disconnect(m_hiding);
    disconnect(m_laidOut);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_holder = {};
    if (window) {
        m_watch = connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::focusMoved);
        window->installEventFilter(this);
    }
    emit windowChanged();
}

bool FocusKeeper::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched != m_window || (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event); // only key events past this point
    switch (type) {
    case QEvent::ShortcutOverride:
        // A repeat the window drops is no shortcut either (the Escape that closed a sheet
        // going on to leave the page under it): claimed here, it comes as a key press, dropped.
        if (key->isAutoRepeat() && dropsHeldKey(*key)) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        // A key is about to act on the focused control: its neighbours as they stand now (rows
        // added since it took the focus).
        if (m_holder.control && m_holder.control == m_window->activeFocusItem() && m_holder.control->isVisible())
            m_holder = holderOf(m_holder.control);
        return dropsHeldKey(*key);
    case QEvent::KeyRelease:
        return dropsHeldKey(*key);
    default:
        return false;
    }
}

bool FocusKeeper::dropsHeldKey(const QKeyEvent &key)
{
    QQuickItem *focused = m_window->activeFocusItem();
    const auto down = m_keysDown.constFind(key.key());
    if (!key.isAutoRepeat()) {
        if (key.type() == QEvent::KeyPress) {
            m_keysDown.insert(key.key(), focused);
            return false;
        }
        if (down == m_keysDown.cend())
            return false;
        const bool wentDownElsewhere = down->data() != focused;
        m_keysDown.erase(down);
        return wentDownElsewhere;
    }
    if (movesFocus(key.key()))
        return false;
    if (down == m_keysDown.cend() || !focused || down->data() != focused)
        return true;
    return pressesButtons(key.key()) && focused->inherits(ReaderQt64::abstractButton);
}

bool FocusKeeper::disabledItself(const QQuickItem *control)
{
    // Only the control itself: a form off while it sends turns its surroundings off too.
    const QQuickItem *surroundings = control->parentItem();
    return !control->isEnabled() && control->isVisible() && surroundings && surroundings->isEnabled()
        && surroundings->isVisible();
}

bool FocusKeeper::wentAway(const Holder &holder)
{
    const QQuickItem *page = holder.page;
    if (!page || !page->window() || !page->isVisible() || !page->isEnabled())
        return false;
    const QQuickItem *control = holder.control;
    return !control || !page->isAncestorOf(control) || !control->isVisible();
}

FocusKeeper::Holder FocusKeeper::holderOf(QQuickItem *control)
{
    Holder holder{control, control->nextItemInFocusChain(false), {}, {}, pageOf(control), {}};
    if (holder.page) {
        holder.place = placeOn(holder.page, control);
        if (holder.page->isAncestorOf(holder.before)) {
            holder.beforeName = holder.before->objectName();
            holder.beforePlace = placeOn(holder.page, holder.before);
        }
    }
    return holder;
}

void FocusKeeper::focusMoved()
{
    QQuickItem *now = m_window->activeFocusItem();
    const Holder from = m_holder;
    disconnect(m_hiding);
    if (isControl(now)) {
        m_holder = holderOf(now);
        // A control that hides keeps the focus, out of sight.
        m_hiding = connect(now, &QQuickItem::visibleChanged, this, [this, now] {
            if (!now->isVisible() && m_window->activeFocusItem() == now && wentAway(m_holder))
                handOnOnceLaidOut(m_holder, now);
        });
        return;
    }
    m_holder = {};
    if (from.control && disabledItself(from.control)) {
        // Once the focus change in progress has ended, and unless something took the focus
        // meanwhile (the control turning on again takes it back by itself).
        QMetaObject::invokeMethod(
            this,
            [this, control = from.control, now = QPointer<QQuickItem>(now)] {
                if (!m_window || !control || m_window->activeFocusItem() != now.data())
                    return;
                // With no other control on (a form off while it sends), the control takes the
                // focus back when it turns on again.
                QQuickItem *before = control->nextItemInFocusChain(false);
                if (isControl(before) && before != control)
                    before->forceActiveFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    } else if (from.page) {
        // A control taken off its page loses the focus before it leaves: whether it went shows
        // once the page is laid out again.
        handOnOnceLaidOut(from, now);
    }
}

void FocusKeeper::handOnOnceLaidOut(const Holder &gone, QQuickItem *focusThen)
{
    disconnect(m_laidOut);
    m_laidOut = connect(m_window, &QQuickWindow::afterAnimating, this,
                        [this, gone, focusThen = QPointer<QQuickItem>(focusThen)] {
                            disconnect(m_laidOut);
                            if (m_window->activeFocusItem() == focusThen.data() && wentAway(gone))
                                handOnToThePlaceOf(gone);
                        });
    m_window->update();
}

void FocusKeeper::handOnToThePlaceOf(const Holder &gone)
{
    // The control before it, or its twin where a row was built anew, now has the gone one's
    // place after it; without one, whatever stands at its place on the page now.
    QQuickItem *before = gone.before ? gone.before.data()
                       : gone.beforeName.isEmpty() ? nullptr
                                                   : twinAt(gone.page, gone.beforeName, gone.beforePlace);
    QQuickItem *next = reachable(before) ? before->nextItemInFocusChain(true) : nullptr;
    if (!reachable(next) || next == before)
        next = standingAt(gone.page, gone.place);
    if (next)
        next->forceActiveFocus(Qt::TabFocusReason);
}
