#include "ScreenReaderNotices.h"

#include "ReaderElement.h"
#include "ReaderQt64.h"
#include "ScreenReaderTree.h"

#include <ReaderBus.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

QAccessible::UpdateHandler g_before = nullptr;
void takeNotice(QAccessibleEvent *event);

// Hands the notice on as Qt would without us: to the handler installed before ours, else to the
// platform's accessibility bridge.
void passOn(QAccessibleEvent *event)
{
    QAccessible::installUpdateHandler(g_before);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(takeNotice);
}

void tell(QObject *object, QAccessible::Event type)
{
    QAccessibleEvent event(object, type);
    passOn(&event);
}

// Tells the element's `state` ("focused", "visible"...) as it is now, where it is `now`.
void tellState(QObject *object, const QString &state, bool now)
{
    if (QAccessible::isActive())
        ReaderBus::sendObjectEvent(QAccessible::queryAccessibleInterface(object), QStringLiteral("StateChanged"),
                                   state, int(now));
}

// Whether a reader meets the item's element: no element above it speaks for what is inside (a
// button's label is read as the button's name, and told with it).
bool metByReaders(const QQuickItem *item)
{
    for (QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (!ReaderElement::hasOne(above))
            continue;
        const QAccessibleInterface *element = QAccessible::queryAccessibleInterface(above);
        if (element && ScreenReaderTree::speaksForInside(element->role()))
            return false;
    }
    return true;
}

// The items whose element a reader has read (asked its name), whose name and states it may
// keep in its own copy, with the name it holds: the one it read first, or told since.
QHash<const QObject *, QString> g_read;

// Tells the element's new name, with the name as the event's value (Qt 6.4's bridge sends the
// element there, which a reader can neither speak, Orca: "bad content sent to speak()", nor
// keep as the name in its copy); not where a reader holds that name already.
void tellName(QObject *object)
{
    QAccessibleInterface *element = QAccessible::isActive() ? QAccessible::queryAccessibleInterface(object) : nullptr;
    if (!element)
        return;
    const std::optional<QString> held =
        g_read.contains(object) ? std::optional(g_read.value(object)) : std::nullopt;
    const QString name = element->text(QAccessible::Name);
    if (held == name)
        return;
    if (g_read.contains(object))
        g_read[object] = name;
    ReaderBus::sendObjectEvent(element, QStringLiteral("PropertyChange"), QStringLiteral("accessible-name"), 0, name);
}

// The element of the focus object: the nearest item with an element, for an item of a window;
// the object itself otherwise (a window that draws its own content).
QObject *focusedElement(QObject *focusObject)
{
    if (auto *item = qobject_cast<QQuickItem *>(focusObject))
        return ReaderElement::focusedIn(item->window());
    return focusObject;
}

// The screen the item is on: the sheet it is in, else its page of a page stack, else its
// window's content.
QQuickItem *screenOf(QQuickItem *item)
{
    QQuickItem *content = item->window() ? item->window()->contentItem() : nullptr;
    for (; item; item = item->parentItem())
        if (item->inherits(ReaderQt64::popupItem) || (item->parentItem() && item->parentItem()->inherits(ReaderQt64::stackView)))
            return item;
    return content;
}

// The item with the window's keyboard focus, also while another window has the keyboard (the
// broadcast sheet): Qt takes the active focus from an inactive window's items, not their focus,
// and the item that holds it takes it back as the window is active again.
QQuickItem *focusIn(const QQuickWindow *window)
{
    if (window->isActive())
        return window->activeFocusItem();
    QQuickItem *item = window->contentItem();
    while (item && item->isFocusScope() && item->scopedFocusItem())
        item = item->scopedFocusItem();
    return item;
}

// The screen of each window's focus as the last changes were told: the screen the user is on,
// where a page or sheet that comes in a turn is not yet.
QHash<const QQuickWindow *, QPointer<QQuickItem>> g_userScreens;

// Notes the screen of the window's focus as the screen the user is on. A focus that fell back to
// the window's content (its control disabled while it works) left the user where they were.
void noteUserScreen(QQuickWindow *window)
{
    QQuickItem *focus = focusIn(window);
    if (!focus || focus != window->contentItem())
        g_userScreens.insert(window, focus ? screenOf(focus) : nullptr);
}

// A status that came or changed its words in this turn is announced, once, as a notification
// that shows, which a reader speaks without moving the focus: only on the screen the user is
// on (one that comes with its page or sheet is read with it).
void announceStatuses(const QList<QPointer<QQuickItem>> &shown, const QList<QPointer<QQuickItem>> &renamed)
{
    QSet<const QQuickItem *> announced;
    QSet<QQuickWindow *> windows;
    for (const QList<QPointer<QQuickItem>> &changes : {shown, renamed}) {
        for (const QPointer<QQuickItem> &item : changes) {
            if (!item || !item->window())
                continue;
            windows.insert(item->window());
            if (!item->isVisible() || !ScreenReaderNotices::isStatus(item) || announced.contains(item))
                continue;
            const QPointer<QQuickItem> userScreen = g_userScreens.value(item->window());
            if (!userScreen || userScreen != screenOf(item))
                continue;
            announced.insert(item);
            tell(item, QAccessible::ObjectShow);
        }
    }
    for (QQuickWindow *window : std::as_const(windows))
        noteUserScreen(window);
}

void cameIntoPlace(QQuickItem *item);

// The items that came on a page a page stack was still moving into place, told once the stack
// has stopped: told at once, a reader that looked would keep them out of the window.
class ArrivalWatch final : public QObject
{
    Q_OBJECT

public:
    void tellInPlace(QQuickItem *stack, QQuickItem *item)
    {
        m_waiting.append(std::pair(QPointer(stack), QPointer(item)));
        const QMetaObject *stackType = stack->metaObject();
        connect(stack, stackType->method(stackType->indexOfSignal("busyChanged()")), this,
                metaObject()->method(metaObject()->indexOfSlot("stackMoved()")), Qt::UniqueConnection);
    }

private slots:
    void stackMoved()
    {
        auto *stack = qobject_cast<QQuickItem *>(sender());
        if (!stack || stack->property("busy").toBool())
            return;
        disconnect(stack, nullptr, this, nullptr);
        for (const auto &[onStack, item] : std::exchange(m_waiting, {})) {
            if (onStack != stack)
                m_waiting.append(std::pair(onStack, item));
            else if (item)
                cameIntoPlace(item);
        }
    }

private:
    QList<std::pair<QPointer<QQuickItem>, QPointer<QQuickItem>>> m_waiting;
};

ArrivalWatch *g_arrivals = nullptr;

// The items shown, hidden or renamed in this turn of the event loop, told together once it ends.
class TurnChanges final
{
public:
    void shownOrHidden(QQuickItem *item)
    {
        tellAtTheEnd();
        m_visibility << item;
    }
    // An item that came on a page now in place: told as it comes, but no status announced,
    // which is read with its page.
    void inPlace(QQuickItem *item)
    {
        shownOrHidden(item);
        m_inPlace << item;
    }
    void renamed(QQuickItem *item)
    {
        tellAtTheEnd();
        m_names << Renamed{item, g_read.contains(item)};
    }

private:
    struct Renamed
    {
        QPointer<QQuickItem> item;
        bool readBefore = false;
    };

    void tellAtTheEnd()
    {
        if (m_visibility.isEmpty() && m_names.isEmpty())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { tellChanges(); }, Qt::QueuedConnection);
    }
    void tellChanges()
    {
        const QList<QPointer<QQuickItem>> visibility = std::exchange(m_visibility, {});
        const QList<Renamed> names = std::exchange(m_names, {});
        const QSet<QQuickItem *> inPlace = std::exchange(m_inPlace, {});
        QSet<const QQuickItem *> changed;
        for (const QPointer<QQuickItem> &item : visibility)
            changed.insert(item.data());
        // Only the outermost item that changed is told: the reader asks again for what is in it.
        QList<QQuickItem *> shown;
        QList<QQuickItem *> hidden;
        for (const QPointer<QQuickItem> &item : visibility) {
            if (!item || within(item, changed) || shown.contains(item) || hidden.contains(item))
                continue;
            if (QQuickItem *stack = item->isVisible() ? ReaderElement::stackBringingIn(item) : nullptr)
                g_arrivals->tellInPlace(stack, item);
            else
                (item->isVisible() ? shown : hidden) << item;
        }
        // A hidden item is only taken out (a reader that asked for its states now would keep
        // them hidden when it comes back). Those taken out go first, so that the places told of
        // those that come are their places in what the reader holds then.
        for (QQuickItem *item : std::as_const(hidden))
            tellWent(item);
        QList<std::pair<int, QQuickItem *>> places;
        for (QQuickItem *item : std::as_const(shown))
            places << std::pair(placeOf(item), item);
        std::sort(places.begin(), places.end());
        QSet<QQuickItem *> sheets;
        for (const auto &[place, item] : std::as_const(places)) {
            tellCame(item, place);
            // A sheet is named by its title, which comes with its content.
            if (QQuickItem *sheet = popupOf(item))
                sheets.insert(sheet);
        }
        for (QQuickItem *sheet : std::as_const(sheets))
            tellName(sheet);
        // A name is news to a reader that read the element before, even where it comes back
        // with an item told above (a reader keeps the name it read); not to one that never did.
        QSet<const QQuickItem *> renamedTold;
        for (const Renamed &renamed : names) {
            QQuickItem *item = renamed.item;
            if (!item || renamedTold.contains(item) || sheets.contains(item) || !metByReaders(item)
                || (!renamed.readBefore && (changed.contains(item) || within(item, changed))))
                continue;
            renamedTold.insert(item);
            tellName(item);
        }
        // The focus taken inside an item that came back in this turn was told before the reader
        // knew the item was back: it is told again.
        const QSet<const QQuickItem *> came(shown.begin(), shown.end());
        if (auto *focused = qobject_cast<QQuickItem *>(focusedElement(QGuiApplication::focusObject()));
            focused && (came.contains(focused) || within(focused, came)))
            tellState(focused, QStringLiteral("focused"), true);
        QList<QPointer<QQuickItem>> renamedItems;
        for (const Renamed &renamed : names)
            renamedItems << renamed.item;
        QList<QPointer<QQuickItem>> comeOrGone = visibility;
        comeOrGone.removeIf([&inPlace](const QPointer<QQuickItem> &item) { return inPlace.contains(item.data()); });
        announceStatuses(comeOrGone, renamedItems);
    }
    // Tells a reader that the item left its parent's elements. Not as Qt would (an element
    // destroyed): a reader takes that for an element gone for good, and one that comes back
    // would stay dead in its picture.
    static void tellWent(QQuickItem *item)
    {
        if (!QAccessible::isActive())
            return;
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(item);
        if (QAccessibleInterface *parent = element ? element->parent() : nullptr)
            ReaderBus::sendChildRemoved(parent, element);
        else
            tell(item, QAccessible::ObjectDestroyed);
    }
    // The item's place among its parent's elements; -1 when it has no parent element.
    static int placeOf(QQuickItem *item)
    {
        if (!QAccessible::isActive())
            return -1;
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(item);
        QAccessibleInterface *parent = element ? element->parent() : nullptr;
        return parent ? parent->indexOfChild(element) : -1;
    }
    // Tells a reader that the item came to its `place` among its parent's elements, and that it
    // is shown where a reader read it before: a reader keeps the states it read of an element,
    // and it may have read them as the item was on its way out or in.
    static void tellCame(QQuickItem *item, int place)
    {
        if (!QAccessible::isActive())
            return;
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(item);
        if (place >= 0)
            ReaderBus::sendChildAdded(element->parent(), place, element);
        else
            tell(item, QAccessible::ObjectCreated);
        if (g_read.contains(item)) {
            tellState(item, QStringLiteral("visible"), true);
            // A status is told showing where it is announced.
            if (!ScreenReaderNotices::isStatus(item))
                tellState(item, QStringLiteral("showing"), true);
        }
    }
    static bool within(const QQuickItem *item, const QSet<const QQuickItem *> &changed)
    {
        for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem())
            if (changed.contains(above))
                return true;
        return false;
    }
    static QQuickItem *popupOf(QQuickItem *item)
    {
        for (; item; item = item->parentItem())
            if (item->inherits(ReaderQt64::popupItem))
                return item;
        return nullptr;
    }

    QList<QPointer<QQuickItem>> m_visibility;
    QList<Renamed> m_names;
    QSet<QQuickItem *> m_inPlace;
};

TurnChanges g_turn;

void cameIntoPlace(QQuickItem *item)
{
    g_turn.inPlace(item);
}

// The focus as Qt's bridge told it: to the element told last (the focused state and a focus
// event), and that the one it told before lost it; `fresh` until the app's focus change that
// follows it is seen.
struct BridgeFocus
{
    QPointer<QObject> told;
    QPointer<QObject> before;
    bool fresh = false;
};
BridgeFocus g_bridgeFocus;

// The caret as it was told last: Qt Quick tells the caret of a text field twice for each
// character typed.
struct ToldCaret
{
    QPointer<QObject> element;
    int at = -1;
};
ToldCaret g_caret;

// Whether the event tells a caret where it was told last.
bool caretToldBefore(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::TextCaretMoved || !event->object())
        return false;
    const int at = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
    if (g_caret.element == event->object() && g_caret.at == at)
        return true;
    g_caret = {event->object(), at};
    return false;
}

void takeNotice(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus && event->object())
        g_bridgeFocus = {event->object(), g_bridgeFocus.told, true};
    if (caretToldBefore(event))
        return;
    auto *item = qobject_cast<QQuickItem *>(event->object());
    if (item && (event->type() == QAccessible::ObjectShow || event->type() == QAccessible::ObjectHide))
        g_turn.shownOrHidden(item);
    else if (item && event->type() == QAccessible::NameChanged)
        g_turn.renamed(item);
    else
        passOn(event);
}

// Tells the changes of a watched item that Qt Quick keeps to itself.
class ChangeTeller final : public QObject
{
    Q_OBJECT

public:
    // Qt tells nobody that a window was shown or hidden, and a reader that read a window hidden
    // (the overlay before a broadcast) would keep it so.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWindowType() && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            const bool shown = event->type() == QEvent::Show;
            tellState(watched, QStringLiteral("visible"), shown);
            tellState(watched, QStringLiteral("showing"), shown);
        }
        return false;
    }
    void watch(QQuickItem *item, bool namedByText)
    {
        connect(item, &QQuickItem::enabledChanged, this, &ChangeTeller::enabledChanged);
        if (namedByText && !connectIfAny(item, "textChanged()", "nameChanged()"))
            connectIfAny(item, "textChanged(QString)", "nameChanged()");
        connectIfAny(item, "checkedChanged()", "checkedChanged()");
    }

private slots:
    void nameChanged()
    {
        if (auto *item = qobject_cast<QQuickItem *>(sender()))
            g_turn.renamed(item);
    }
    void enabledChanged()
    {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(sender(), changed);
        passOn(&event);
    }
    void checkedChanged()
    {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(sender(), changed);
        passOn(&event);
    }

private:
    // Connects the item's signal, where it has one, to the slot: whether it had.
    bool connectIfAny(QQuickItem *item, const char *signal, const char *slot)
    {
        const int index = item->metaObject()->indexOfSignal(signal);
        return index >= 0
            && connect(item, item->metaObject()->method(index), this,
                       metaObject()->method(metaObject()->indexOfSlot(slot)));
    }
};

ChangeTeller *g_teller = nullptr;

// A focused state that Qt 6.4 drops: `now` has the focus or has lost it.
void tellFocus(QObject *object, bool now)
{
    if (const QAccessibleInterface *element = QAccessible::queryAccessibleInterface(object);
        element && element->state().focused == now)
        tellState(object, QStringLiteral("focused"), now);
}

} // namespace

void ScreenReaderNotices::install()
{
    if (g_teller)
        return;
    g_teller = new ChangeTeller;
    g_teller->setParent(QCoreApplication::instance());
    g_arrivals = new ArrivalWatch;
    g_arrivals->setParent(QCoreApplication::instance());
    qGuiApp->installEventFilter(g_teller);
    // Qt tells a reader that an element lost the focus only of the one it told last, and not
    // every element that takes it back (a page shown again): a field focused before the reader
    // came, or a control focused again, would be wrong in its picture. What Qt told as the
    // focus moved is not told again.
    QObject::connect(qGuiApp, &QGuiApplication::focusObjectChanged, g_teller,
                     [left = QPointer<QObject>()](QObject *focusObject) mutable {
                         QObject *now = focusedElement(focusObject);
                         const bool toldByQt = now && g_bridgeFocus.fresh && g_bridgeFocus.told == now;
                         g_bridgeFocus.fresh = false;
                         if (left && left != now && !(toldByQt && g_bridgeFocus.before == left))
                             tellFocus(left, false);
                         if (now && !toldByQt)
                             tellFocus(now, true);
                         left = now;
                         // The user is on the screen of the focus once the changes of this turn
                         // are told: a status that came with a page or sheet is read with it.
                         if (auto *item = qobject_cast<QQuickItem *>(focusObject); item && item->window())
                             QMetaObject::invokeMethod(g_teller, [window = QPointer(item->window())] {
                                 if (window)
                                     noteUserScreen(window);
                             }, Qt::QueuedConnection);
                     });
    g_before = QAccessible::installUpdateHandler(takeNotice);
}

void ScreenReaderNotices::nameRead(QQuickItem *item, const QString &name)
{
    if (!g_teller || !item || g_read.contains(item))
        return;
    g_read.insert(item, name);
    QObject::connect(item, &QObject::destroyed, g_teller, [item] { g_read.remove(item); });
}

void ScreenReaderNotices::watch(QQuickItem *item, bool namedByText)
{
    if (g_teller)
        g_teller->watch(item, namedByText);
}

bool ScreenReaderNotices::isStatus(const QObject *object)
{
    return object && object->property("accessibleStatus").toBool();
}

#include "ScreenReaderNotices.moc"
