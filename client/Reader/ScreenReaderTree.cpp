#include "ScreenReaderTree.h"

#include "ReaderElement.h"
#include "ReaderQt64.h"
#include "ScreenReaderNotices.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Qt Quick's own interface of an object, by its id in Qt's accessibility cache. When the
// application object goes away, Qt deletes what its cache holds one id after another in no set
// order: the own interface may go before its wrapper. Once it is gone, an inert interface
// (invalid, empty, no object) answers in its place.
class OwnInterface
{
public:
    explicit OwnInterface(QAccessibleInterface *own) : m_id(QAccessible::uniqueId(own)) {}
    QAccessibleInterface *get() const
    {
        QAccessibleInterface *own = QAccessible::accessibleInterface(m_id);
        return own ? own : &gone();
    }
    QAccessibleInterface *operator->() const { return get(); }
    // Deletes the own interface, unless Qt has already.
    void remove() const { QAccessible::deleteAccessibleInterface(m_id); }

private:
    class Gone final : public QAccessibleInterface
    {
    public:
        bool isValid() const override { return false; }
        QObject *object() const override { return nullptr; }
        QAccessibleInterface *childAt(int, int) const override { return nullptr; }
        QAccessibleInterface *parent() const override { return nullptr; }
        QAccessibleInterface *child(int) const override { return nullptr; }
        int childCount() const override { return 0; }
        int indexOfChild(const QAccessibleInterface *) const override { return -1; }
        QString text(QAccessible::Text) const override { return {}; }
        void setText(QAccessible::Text, const QString &) override {}
        QRect rect() const override { return {}; }
        QAccessible::Role role() const override { return QAccessible::NoRole; }
        QAccessible::State state() const override { return {}; }
    };
    static Gone &gone()
    {
        static Gone inert;
        return inert;
    }

    QAccessible::Id m_id;
};

// Qt Quick's own interface of an object, passed through: the rules below change only what
// they name.
class Forwarding : public QAccessibleInterface
{
public:
    explicit Forwarding(QAccessibleInterface *own) : m_own(own) {}
    // The own interface stays in Qt's cache, under an id nobody else holds: it goes with this.
    ~Forwarding() override { m_own.remove(); }
    Q_DISABLE_COPY_MOVE(Forwarding)

    bool isValid() const override { return m_own->isValid(); }
    QObject *object() const override { return m_own->object(); }
    QWindow *window() const override { return m_own->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return m_own->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_own->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_own->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_own->parent(); }
    QAccessibleInterface *child(int index) const override { return m_own->child(index); }
    int childCount() const override { return m_own->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_own->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return m_own->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_own->setText(t, text); }
    QRect rect() const override { return m_own->rect(); }
    QAccessible::Role role() const override { return m_own->role(); }
    QAccessible::State state() const override { return m_own->state(); }
    QColor foregroundColor() const override { return m_own->foregroundColor(); }
    QColor backgroundColor() const override { return m_own->backgroundColor(); }
    void *interface_cast(QAccessible::InterfaceType type) override { return m_own->interface_cast(type); }

protected:
    const OwnInterface m_own;
};

// Whether an element of the role is a control (a field too): it acts, and reports whether it
// can; it reads its own label.
bool acts(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

// The children of `own` that a reader meets: the shown ones. A hidden item leaves the tree with
// everything under it and comes back with it, so that one notice tells a reader of a whole page;
// a page on its way into place comes once it is there.
QList<QAccessibleInterface *> shownChildrenOf(QAccessibleInterface *own)
{
    QList<QAccessibleInterface *> shown;
    for (int i = 0; i < own->childCount(); ++i) {
        QAccessibleInterface *child = own->child(i);
        if (!child || child->state().invisible)
            continue;
        if (const auto *item = qobject_cast<const QQuickItem *>(child->object());
            item && ReaderElement::stackBringingIn(item))
            continue;
        shown << child;
    }
    return shown;
}

// The name of the first heading inside the element, in reading order: a sheet's title, which
// names the sheet.
QString headingWithin(const QAccessibleInterface *element)
{
    for (int i = 0; i < element->childCount(); ++i) {
        const QAccessibleInterface *child = element->child(i);
        if (!child)
            continue;
        if (child->role() == QAccessible::Heading)
            return child->text(QAccessible::Name);
        if (const QString found = headingWithin(child); !found.isEmpty())
            return found;
    }
    return {};
}


class ItemAccessible final : public Forwarding, public QAccessibleActionInterface
{
public:
    using Forwarding::Forwarding;

    QQuickItem *item() const { return qobject_cast<QQuickItem *>(object()); }

    QAccessible::Role role() const override
    {
        return ScreenReaderNotices::isStatus(object()) ? QAccessible::Notification : ownRole();
    }
    QString text(QAccessible::Text t) const override
    {
        const QString own = m_own->text(t);
        if (t != QAccessible::Name)
            return own;
        const QString name = own.isEmpty() && role() == QAccessible::Dialog ? headingWithin(this) : own;
        ScreenReaderNotices::nameRead(item(), name);
        return name;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = m_own->state();
        // Only the element with the focus is focused, not the focus scopes above it, which
        // Qt reports focused too and tells nobody when they stop being so.
        if (state.focused && item() && ReaderElement::focusedIn(item()->window()) != item())
            state.focused = false;
        if (item() && !item()->isEnabled() && acts(role())) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override { return children().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return m_own->interface_cast(type);
    }

    QStringList actionNames() const override
    {
        QAccessibleActionInterface *own = m_own->actionInterface();
        return own ? own->actionNames() : QStringList();
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        QAccessibleActionInterface *own = m_own->actionInterface();
        return own ? own->keyBindingsForAction(name) : QStringList();
    }
    void doAction(const QString &name) override
    {
        QQuickItem *button = item();
        if (name == pressAction() && button && button->inherits(ReaderQt64::abstractButton)) {
            if (button->isEnabled() && button->isVisible())
                pressSpace(button);
            return;
        }
        if (QAccessibleActionInterface *own = m_own->actionInterface())
            own->doAction(name);
    }

private:
    // The role it declares, else Qt's: a status holds what that role holds.
    QAccessible::Role ownRole() const
    {
        const QVariant declared = object() ? object()->property("accessibleRole") : QVariant();
        return declared.isValid() ? QAccessible::Role(declared.toInt()) : m_own->role();
    }
    QList<QAccessibleInterface *> children() const
    {
        return ScreenReaderTree::speaksForInside(ownRole()) ? QList<QAccessibleInterface *>() : shownChildrenOf(m_own.get());
    }
    static void pressSpace(QQuickItem *button)
    {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &up);
    }
};

class WindowAccessible final : public Forwarding
{
public:
    using Forwarding::Forwarding;

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface *child(int index) const override { return shownChildren().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(shownChildren().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    // The item of the modal popup open on top; nullptr when none is.
    QQuickItem *openModalPopup() const
    {
        auto *window = qobject_cast<QQuickWindow *>(object());
        if (!window)
            return nullptr;
        QQuickItem *open = nullptr;
        for (QQuickItem *layer : window->contentItem()->childItems()) {
            if (!layer->inherits(ReaderQt64::overlay))
                continue;
            for (QQuickItem *popupItem : layer->childItems()) {
                const QObject *popup = popupItem->parent();
                if (popupItem->inherits(ReaderQt64::popupItem) && popupItem->isVisible() && popup
                    && popup->property("modal").toBool())
                    open = popupItem;
            }
        }
        return open;
    }
    QList<QAccessibleInterface *> shownChildren() const
    {
        QQuickItem *popup = openModalPopup();
        QList<QAccessibleInterface *> shown = shownChildrenOf(m_own.get());
        if (popup)
            shown.removeIf([popup](const QAccessibleInterface *child) {
                const auto *item = qobject_cast<QQuickItem *>(child->object());
                return !item || (item != popup && !popup->isAncestorOf(item));
            });
        return shown;
    }
};

// The object whose own interface is being asked for, so that the factory stays out of it.
QObject *g_asking = nullptr;

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
    const bool window = qobject_cast<QQuickWindow *>(object);
    if (!object || object == g_asking || (!window && !qobject_cast<QQuickItem *>(object)))
        return nullptr;
    g_asking = object;
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(object);
    g_asking = nullptr;
    if (!own)
        return nullptr;
    if (window)
        return new WindowAccessible(own);
    auto *element = new ItemAccessible(own);
    ScreenReaderNotices::watch(element->item(), element->role() != QAccessible::EditableText);
    return element;
}

} // namespace

bool ScreenReaderTree::speaksForInside(QAccessible::Role role)
{
    return role == QAccessible::StaticText || (acts(role) && role != QAccessible::EditableText);
}

void ScreenReaderTree::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        ScreenReaderNotices::install();
        return true;
    }();
    Q_UNUSED(installed);
}
