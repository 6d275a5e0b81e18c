#include "ScreenReaderNotices.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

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

// The screen the item is on: the sheet it is in, else its page of a page stack, else its
// window's content.
QQuickItem *screenOf(QQuickItem *item)
{
    QQuickItem *content = item->window() ? item->window()->contentItem() : nullptr;
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickPopupItem") || (item->parentItem() && item->parentItem()->inherits("QQuickStackView")))
            return item;
    return content;
}

// The screen of each window's focus as the last changes were told: the screen the user is on,
// where a page or sheet that comes in a turn is not yet.
QHash<const QQuickWindow *, QPointer<QQuickItem>> g_userScreens;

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
    for (QQuickWindow *window : std::as_const(windows)) {
        QQuickItem *focus = window->activeFocusItem();
        g_userScreens.insert(window, focus ? screenOf(focus) : nullptr);
    }
}

// The items shown, hidden or renamed in this turn of the event loop, told together once it ends.
class TurnChanges final
{
public:
    void shownOrHidden(QQuickItem *item) { add(m_visibility, item); }
    void renamed(QQuickItem *item) { add(m_names, item); }

private:
    void add(QList<QPointer<QQuickItem>> &changes, QQuickItem *item)
    {
        if (m_visibility.isEmpty() && m_names.isEmpty())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { tellChanges(); }, Qt::QueuedConnection);
        changes << item;
    }
    void tellChanges()
    {
        const QList<QPointer<QQuickItem>> visibility = std::exchange(m_visibility, {});
        const QList<QPointer<QQuickItem>> names = std::exchange(m_names, {});
        QSet<const QQuickItem *> changed;
        for (const QPointer<QQuickItem> &item : visibility)
            changed.insert(item.data());
        QSet<const QQuickItem *> told;
        QSet<QQuickItem *> sheets;
        for (const QPointer<QQuickItem> &item : visibility) {
            if (!item || told.contains(item) || within(item, changed))
                continue;
            told.insert(item);
            // A reader asks again for the children of the item's parent; a hidden item is only
            // taken out (a reader that asked for its states now would keep them hidden when it
            // comes back).
            tell(item, item->isVisible() ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
            // A sheet is named by its title, which comes with its content.
            if (QQuickItem *sheet = popupOf(item); sheet && item->isVisible())
                sheets.insert(sheet);
        }
        for (QQuickItem *sheet : std::as_const(sheets))
            tell(sheet, QAccessible::NameChanged);
        // A name is news only to a reader that read the element before: not one that comes
        // with an item told above.
        for (const QPointer<QQuickItem> &item : names) {
            if (!item || told.contains(item) || sheets.contains(item) || changed.contains(item) || within(item, changed))
                continue;
            told.insert(item);
            tell(item, QAccessible::NameChanged);
        }
        announceStatuses(visibility, names);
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
            if (item->inherits("QQuickPopupItem"))
                return item;
        return nullptr;
    }

    QList<QPointer<QQuickItem>> m_visibility;
    QList<QPointer<QQuickItem>> m_names;
};

TurnChanges g_turn;

void takeNotice(QAccessibleEvent *event)
{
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

// A focused state that Qt 6.4 drops, told from the bridge's own connection to the accessibility
// bus, on the element's path there: `now` has the focus or has lost it.
void tellFocus(QObject *object, bool now)
{
    const QDBusConnection bridge(QStringLiteral("a11y"));
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(object);
    if (!bridge.isConnected() || !element || element->state().focused != now)
        return;
    QDBusMessage change = QDBusMessage::createSignal(
        QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(element)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    change << QStringLiteral("focused") << int(now) << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariantMap();
    bridge.send(change);
}

} // namespace

void ScreenReaderNotices::install()
{
    if (g_teller)
        return;
    g_teller = new ChangeTeller;
    g_teller->setParent(QCoreApplication::instance());
    // Qt tells a reader that an element lost the focus only of the one it told last, and not
    // every element that takes it back (a page shown again): a field focused before the reader
    // came, or a control focused again, would be wrong in its picture.
    QObject::connect(qGuiApp, &QGuiApplication::focusObjectChanged, g_teller,
                     [left = QPointer<QObject>()](QObject *now) mutable {
                         if (left && left != now)
                             tellFocus(left, false);
                         if (now)
                             tellFocus(now, true);
                         left = now;
                     });
    g_before = QAccessible::installUpdateHandler(takeNotice);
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
