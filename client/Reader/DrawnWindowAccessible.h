#pragma once

#include <QAccessible>
#include <QAccessibleObject>
#include <QList>
#include <QRasterWindow>
#include <QRect>
#include <QString>

#include <functional>

class QWindow;

// One element that a window draws by hand, as the window describes it: what it is, what it
// says and where it is (in the window's coordinates; empty while it is not shown), for a
// control what pressing it does, and for an element that takes the keyboard focus whether it
// is the window's focused one.
struct DrawnElement
{
    QAccessible::Role role = QAccessible::StaticText;
    std::function<QString()> name;
    std::function<QRect()> rect;
    std::function<void()> press;
    std::function<bool()> focused;
};

// The accessibility of a window that draws its own content (no widgets, no Qt Quick items):
// the window as one element of the application and the elements it draws as its children, so
// that a screen reader reads what it shows and presses what it offers. A window that is a
// dialog holds its elements in one dialog element named as the window, as a toolkit's dialog
// window does: the window itself is what a reader is told became active. The window installs a
// factory that makes this for it and tells changes with notifyNameChanged() and notifyFocus().
class DrawnWindowAccessible final : public QAccessibleObject
{
public:
    enum class Kind { window, dialog };
    DrawnWindowAccessible(QWindow *window, Kind kind, const QList<DrawnElement> &elements);
    ~DrawnWindowAccessible() override;

    // Tells a screen reader that element `index` of `window` says something else now (not where
    // a reader read these words already).
    static void notifyNameChanged(QWindow *window, int index);
    // Tells a screen reader the new words of element `index` of `window` whoever read them: a
    // reader may have asked for them before it was told, and then speaks nothing of them.
    static void notifyNewWords(QWindow *window, int index);
    // Tells a screen reader that element `index` of `window` has the keyboard focus now.
    static void notifyFocus(QWindow *window, int index);

    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    // Element `index` of the window, inside its dialog element when it has one.
    static QAccessibleInterface *element(QWindow *window, int index);

    QList<QAccessible::Id> m_children; // the dialog element, or the drawn elements
    QList<QAccessible::Id> m_elements;
};

// A window that draws its own content, read as DrawnWindowAccessible describes it: its
// accessibility root is the interface its class's factory made for it.
class DrawnWindow : public QRasterWindow
{
public:
    QAccessibleInterface *accessibleRoot() const override
    {
        return QAccessible::queryAccessibleInterface(const_cast<DrawnWindow *>(this));
    }

protected:
    // Installs the factory that makes every `Window` read as a drawn window of `kind` showing
    // the elements `elementsOf(window)`; a second call installs nothing more.
    template <class Window, DrawnWindowAccessible::Kind kind, QList<DrawnElement> (*elementsOf)(Window *)>
    static void readAs()
    {
        QAccessible::installFactory([](const QString &className, QObject *object) -> QAccessibleInterface * {
            auto *window = qobject_cast<Window *>(object);
            if (!window || className != QLatin1String(Window::staticMetaObject.className()))
                return nullptr;
            return new DrawnWindowAccessible(window, kind, elementsOf(window));
        });
    }
};
