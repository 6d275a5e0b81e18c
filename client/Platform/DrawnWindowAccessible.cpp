/*
 * Presents a window whose content is drawn, not built from widgets, to assistive tools as a parent
 * with one child per DrawnElement. Each child reports its element's name, role, screen rectangle
 * and visibility, and offers a press action when the element has a press callback. The constructor
 * registers the children with QAccessible and keeps their ids, and the destructor deletes them by
 * id, so they last exactly as long as the window's interface. Children hold the window through a
 * QPointer: once it is destroyed they read as invalid, empty and invisible. notifyNameChanged
 * looks a child up through the window's interface and posts a NameChanged event for it.
 */
#include "DrawnWindowAccessible.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace {

// One drawn element: its window's child, with the press action when it is a control.
class DrawnElementAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The window is kept as a QPointer, so every method below sees null once the window is
    // destroyed.
    DrawnElementAccessible(QWindow *window, DrawnElement element)
        : m_window(window)
        , m_element(std::move(element))
    {
    }

    bool isValid() const override { return m_window; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_window; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_window); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_element.name() : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::Role role() const override { return m_element.role; }

    QRect rect() const override
    {
        // The element's rect is in window coordinates; only its top-left corner is mapped to the
        // screen. For example, (10,20) in a window whose origin is at (100,200) on screen gives
        // (110,220) with the same size. An empty area, or a window that is gone, gives a null
        // rect.
        const QRect area = m_window ? m_element.rect() : QRect();
        return area.isEmpty() ? QRect() : QRect(m_window->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // An element with an empty area counts as invisible too; DrawnWindowAccessible::childAt
        // skips invisible children.
        state.invisible = !m_window || !m_window->isVisible() || m_element.rect().isEmpty();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only elements with a press callback hand out the action interface, so elements without
        // one show no actions at all.
        return type == QAccessible::ActionInterface && m_element.press ? static_cast<QAccessibleActionInterface *>(this)
                                                                        : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        // Any other action name is ignored, and so is a press while the window is hidden or
        // destroyed.
        if (action == pressAction() && m_window && m_window->isVisible())
            m_element.press();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QWindow> m_window;
    DrawnElement m_element;
};

} // namespace

// Passing the window to QAccessibleObject makes object() return it; window() casts it back.
DrawnWindowAccessible::DrawnWindowAccessible(QWindow *window, QAccessible::Role role,
                                             const QList<DrawnElement> &elements)
    : QAccessibleObject(window)
    , m_role(role)
{
    // The registry takes over each new interface. Ids are kept in the order of `elements`, so a
    // child's index is its element's position.
    for (const DrawnElement &element : elements)
        m_elements << QAccessible::registerAccessibleInterface(new DrawnElementAccessible(window, element));
}

DrawnWindowAccessible::~DrawnWindowAccessible()
{
    // Deletes exactly the interfaces registered in the constructor.
    for (const QAccessible::Id id : std::as_const(m_elements))
        QAccessible::deleteAccessibleInterface(id);
}

void DrawnWindowAccessible::notifyNameChanged(QWindow *window, int index)
{
    // With no assistive client active, nothing is looked up and no event is built.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *windowInterface = QAccessible::queryAccessibleInterface(window);
    // child() returns null for an index out of range, so such an index posts nothing.
    if (QAccessibleInterface *element = windowInterface ? windowInterface->child(index) : nullptr) {
        QAccessibleEvent event(element, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QWindow *DrawnWindowAccessible::window() const
{
    return static_cast<QWindow *>(object());
}

QAccessibleInterface *DrawnWindowAccessible::parent() const
{
    // The drawn window is top-level, so its parent is the application's interface.
    return QAccessible::queryAccessibleInterface(qApp);
}

QAccessibleInterface *DrawnWindowAccessible::child(int index) const
{
    return index >= 0 && index < m_elements.size() ? QAccessible::accessibleInterface(m_elements.at(index)) : nullptr;
}

int DrawnWindowAccessible::childCount() const
{
    return int(m_elements.size());
}

int DrawnWindowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (int i = 0; i < m_elements.size(); ++i) {
        if (QAccessible::accessibleInterface(m_elements.at(i)) == child)
            return i;
    }
    return -1;
}

// x and y are screen coordinates, as the children's rects are. Where visible children overlap, the
// earliest in element order wins.
QAccessibleInterface *DrawnWindowAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < m_elements.size(); ++i) {
        QAccessibleInterface *element = child(i);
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
    return m_role;
}

QAccessible::State DrawnWindowAccessible::state() const
{
    QAccessible::State state;
    const QWindow *shown = window();
    // The window's own state is recomputed from the window on each call; nothing is cached.
    state.invisible = !shown || !shown->isVisible();
    state.active = shown && shown->isActive();
    return state;
}
