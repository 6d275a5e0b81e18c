#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct _AtspiAccessible;
struct _AtspiEvent;
struct _AtspiEventListener;

// A screen reader's view of one application: its accessibility tree read over the desktop's
// accessibility bus (at-spi2-core) through libatspi, from this process, as a screen reader
// reads it. Set up the desktop first (AccessibleDesktop::useInThisProcess). Each read asks the
// application anew; nothing is cached.
class AtspiReader final
{
public:
    // One element the reader meets, in reading order.
    struct Element
    {
        std::shared_ptr<_AtspiAccessible> handle;
        int depth = 0;
        QString role;  // at-spi's role name: "push button", "label", "heading", "frame", ...
        QString name;
        QString description;
        QString text;  // the text of a text element (read where it has no name)
        QStringList actions;
        bool enabled = true;
        bool focusable = false;
        bool focused = false;
        bool checked = false;
        bool selected = false;
        bool editable = false;

        // What the reader says: the name, else the text.
        QString spoken() const { return name.isEmpty() ? text : name; }
        // One line of a reading: role, what is said and the states said with it.
        QString line() const;
    };

    AtspiReader();
    ~AtspiReader();
    AtspiReader(const AtspiReader &) = delete;
    AtspiReader &operator=(const AtspiReader &) = delete;

    // Finds the application of process `pid` on the bus, waiting for it to come; false when it
    // did not in time.
    bool attach(qint64 pid, int timeoutMs = 60000);

    // Every visible element of the application's shown windows (those scrolled out of view
    // too), depth first: what a reader meets when it reads each window from the top. `window`
    // keeps only the windows so named.
    QList<Element> read(const QString &window = {}) const;
    // The lines of a reading, one element each, indented by depth.
    static QString describe(const QList<Element> &reading);

    // The element's default action, as a reader's "activate" does; false when it has none or
    // the application refused it.
    static bool press(const Element &element);
    // Moves the keyboard focus to the element.
    static bool focus(const Element &element);

    // The accessible names that name-changed events carried since the reader attached, with
    // the role of their element: "role: name".
    QStringList nameChanges() const { return m_nameChanges; }

private:
    static void onEvent(_AtspiEvent *event, void *self);

    std::shared_ptr<_AtspiAccessible> m_application;
    _AtspiEventListener *m_listener = nullptr;
    QStringList m_nameChanges;
};
