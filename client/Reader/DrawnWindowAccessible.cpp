/*
 * Gives screen readers an accessibility tree for windows whose controls are drawn rather than
 * built from widgets. The window's interface owns one registered interface per drawn element. In a
 * dialog window they sit under a single dialog interface; otherwise they are the window's direct
 * children. The constructor registers those interfaces with QAccessible and keeps their ids, and
 * the destructor deletes them. The part interfaces reach their parent and siblings only through
 * those ids. Static helpers find an element by window and index so the app can announce name
 * changes and focus.
 */
#include "DrawnWindowAccessible.h"

#include "ReaderBus.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <optional>

namespace {

// Qt 6.4's bridge tells a name change with the element itself where the new name belongs, and a
// reader that speaks the new name of its focused element (Orca) has nothing to say. The change
// goes out with the name, as later Qt releases send it, in place of Qt's.
void tellNameToReaders(QAccessibleInterface *changed)
{
    ReaderBus::sendObjectEvent(changed, QStringLiteral("PropertyChange"), QStringLiteral("accessible-name"), 0,
                               changed->text(QAccessible::Name));
}

// What a drawn element and the dialog element that holds them share: an interface of the
// window with no object of its own, inside the window's element or the dialog's.
class DrawnPartAccessible : public QAccessibleInterface
{
public:
    // A parent id of 0 stands for the window's own interface, looked up through the window;
    // otherwise the id is the registered dialog's.
    DrawnPartAccessible(QWindow *window, QAccessible::Id parent)
        : m_window(window)
        , m_parent(parent)
    {
    }

    // Valid only while the window exists; the QPointer becomes null when the window is destroyed.
    bool isValid() const override { return m_window; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_window; }
    QAccessibleInterface *parent() const override
    {
        return m_parent ? QAccessible::accessibleInterface(m_parent) : QAccessible::queryAccessibleInterface(m_window);
    }
    void setText(QAccessible::Text, const QString &) override {}

protected:
    bool windowShown() const { return m_window && m_window->isVisible(); }

    QPointer<QWindow> m_window;
    QAccessible::Id m_parent;
};

// One drawn element: its window's child, with the press action when it is a control.
class DrawnElementAccessible final : public DrawnPartAccessible, public QAccessibleActionInterface
{
public:
    DrawnElementAccessible(QWindow *window, QAccessible::Id parent, DrawnElement element)
        : DrawnPartAccessible(window, parent)
        , m_element(std::move(element))
    {
    }

    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        // The name handed out is remembered, so nameIsNews() can tell a change that no reader has
        // read yet from one already spoken.
        m_read = m_element.name();
        return *m_read;
    }
    QAccessible::Role role() const override { return m_element.role; }
    // Whether the element says something else than a reader read last (as it presented the
    // element, or from the last change told).
    bool nameIsNews() const { return m_element.name() != m_read; }

    QRect rect() const override
    {
        // The element's rect is in window coordinates and is mapped to the screen. It is empty
        // when the element has no area or the window is gone.
        const QRect area = m_window ? m_element.rect() : QRect();
        return area.isEmpty() ? QRect() : QRect(m_window->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // Every element of a hidden window counts as invisible, and so does an element with an
        // empty rect.
        state.invisible = !windowShown() || m_element.rect().isEmpty();
        state.focusable = bool(m_element.focused);
        // Focused only when the element can take focus, is visible, its window is active and the
        // element reports focus.
        state.focused = state.focusable && !state.invisible && m_window->isActive() && m_element.focused();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is offered only to elements with a press handler, so plain texts
        // expose no action.
        return type == QAccessible::ActionInterface && m_element.press ? static_cast<QAccessibleActionInterface *>(this)
                                                                        : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        // A press asked for while the window is hidden is ignored.
        if (action == pressAction() && windowShown())
            m_element.press();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    DrawnElement m_element;
    mutable std::optional<QString> m_read;
};

// The dialog that a dialog window holds its elements in, named as the window.
class DrawnDialogAccessible final : public DrawnPartAccessible
{
public:
    DrawnDialogAccessible(QWindow *window, QAccessible::Id parent)
        : DrawnPartAccessible(window, parent)
    {
    }

    void setElements(const QList<QAccessible::Id> &elements) { m_elements = elements; }

    QAccessibleInterface *child(int index) const override
    {
        return index >= 0 && index < m_elements.size() ? QAccessible::accessibleInterface(m_elements.at(index)) : nullptr;
    }
    int childCount() const override { return int(m_elements.size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Returns -1 when the interface is not one of the dialog's elements.
        return int(m_elements.indexOf(QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child))));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < m_elements.size(); ++i) {
            QAccessibleInterface *element = child(i);
            // Returns the first visible element whose screen rect holds the point; x and y are
            // screen coordinates, as rect() is.
            if (!element->state().invisible && element->rect().contains(x, y))
                return element;
        }
        return nullptr;
    }
    // Named as the window; described by the texts it shows, as a reader says a dialog's message
    // with its title.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return m_window ? m_window->title() : QString();
        if (t != QAccessible::Description)
            return {};
        // The visible static texts joined with spaces: "Delete file?" and "This cannot be undone."
        // give "Delete file? This cannot be undone.".
        QStringList shown;
        for (int i = 0; i < m_elements.size(); ++i) {
            const QAccessibleInterface *element = child(i);
            if (element->role() == QAccessible::StaticText && !element->state().invisible)
                shown << element->text(QAccessible::Name);
        }
        return shown.join(QLatin1Char(' '));
    }
    QAccessible::Role role() const override { return QAccessible::Dialog; }
    QRect rect() const override { return m_window ? m_window->geometry() : QRect(); }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !windowShown();
        state.active = windowShown() && m_window->isActive();
        state.modal = true;
        return state;
    }

private:
    QList<QAccessible::Id> m_elements;
};

} // namespace

DrawnWindowAccessible::DrawnWindowAccessible(QWindow *window, Kind kind, const QList<DrawnElement> &elements)
    : QAccessibleObject(window)
{
    DrawnDialogAccessible *dialog = nullptr;
    QAccessible::Id parent = 0;
    // The dialog is registered first so its id can be given to each element as its parent. It then
    // becomes the window's only child.
    if (kind == Kind::dialog) {
        dialog = new DrawnDialogAccessible(window, 0);
        parent = QAccessible::registerAccessibleInterface(dialog);
        m_children << parent;
    }
    for (const DrawnElement &element : elements)
        m_elements << QAccessible::registerAccessibleInterface(new DrawnElementAccessible(window, parent, element));
    // The dialog gets the element ids only after all elements are registered. Without a dialog,
    // the elements are the window's children.
    if (dialog)
        dialog->setElements(m_elements);
    else
        m_children = m_elements;
}

DrawnWindowAccessible::~DrawnWindowAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_elements))
        QAccessible::deleteAccessibleInterface(id);
    // The lists differ only in a dialog window, where m_children holds just the dialog id, so the
    // dialog is deleted too.
    if (m_children != m_elements)
        QAccessible::deleteAccessibleInterface(m_children.constFirst());
}

QAccessibleInterface *DrawnWindowAccessible::element(QWindow *window, int index)
{
    // Returns null while no assistive tool is active, so the notify functions below do nothing
    // then.
    if (!QAccessible::isActive())
        return nullptr;
    // The window's interface may be of another class; the cast then gives null and no element is
    // found.
    auto *drawn = dynamic_cast<DrawnWindowAccessible *>(QAccessible::queryAccessibleInterface(window));
    return drawn && index >= 0 && index < drawn->m_elements.size()
        ? QAccessible::accessibleInterface(drawn->m_elements.at(index))
        : nullptr;
}

void DrawnWindowAccessible::notifyNameChanged(QWindow *window, int index)
{
    QAccessibleInterface *changed = element(window, index);
    // Sent only when the name differs from what a reader last read, so an unchanged or already
    // read name is not repeated.
    if (auto *drawn = dynamic_cast<DrawnElementAccessible *>(changed); drawn && drawn->nameIsNews())
        tellNameToReaders(changed);
}

void DrawnWindowAccessible::notifyNewWords(QWindow *window, int index)
{
    // Sent even when the name is unchanged, so the same words can be spoken again.
    if (QAccessibleInterface *changed = element(window, index))
        tellNameToReaders(changed);
}

void DrawnWindowAccessible::notifyFocus(QWindow *window, int index)
{
    if (QAccessibleInterface *focused = element(window, index)) {
        QAccessibleEvent event(focused, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

QWindow *DrawnWindowAccessible::window() const
{
    return static_cast<QWindow *>(object());
}

QAccessibleInterface *DrawnWindowAccessible::parent() const
{
    // The window hangs directly under the application's interface.
    return QAccessible::queryAccessibleInterface(qApp);
}

QAccessibleInterface *DrawnWindowAccessible::child(int index) const
{
    return index >= 0 && index < m_children.size() ? QAccessible::accessibleInterface(m_children.at(index)) : nullptr;
}

int DrawnWindowAccessible::childCount() const
{
    return int(m_children.size());
}

int DrawnWindowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (int i = 0; i < m_children.size(); ++i) {
        if (QAccessible::accessibleInterface(m_children.at(i)) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface *DrawnWindowAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < m_children.size(); ++i) {
        QAccessibleInterface *element = child(i);
        // Returns the first visible child whose screen rect holds the point: the dialog in a
        // dialog window, else an element.
        if (!element->state().invisible && element->rect().contains(x, y))
            return element;
    }
    return nullptr;
}

QString DrawnWindowAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name && window() ? window()->title() : QString();
}

QRect DrawnWindowAccessible::rect() const
{
    return window() ? window()->geometry() : QRect();
}

QAccessible::Role DrawnWindowAccessible::role() const
{
    // A window: what the accessibility bridge tells a reader became active or inactive.
    return QAccessible::Window;
}

QAccessible::State DrawnWindowAccessible::state() const
{
    QAccessible::State state;
    const QWindow *shown = window();
    state.invisible = !shown || !shown->isVisible();
    // Active only when the window exists and is the active window.
    state.active = shown && shown->isActive();
    return state;
}
