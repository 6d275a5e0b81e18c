#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct _AtspiAccessible;
struct _AtspiDeviceEvent;
struct _AtspiDeviceListener;
struct _AtspiEvent;
struct _AtspiEventListener;

// A screen reader's view of one application: its accessibility tree read over the desktop's
// accessibility bus (at-spi2-core) through libatspi, from this process, as a screen reader
// reads it, and the events the application sends it. The desktop's bus must be this
// process's (in the tests: AccessibleDesktop::useInThisProcess). One kind of reader a process:
// libatspi keeps one picture of an application for the whole process.
class AtspiReader final
{
public:
    enum class Cache {
        none,  // each read asks the application anew, as a reader started just now does
        kept,  // the reader keeps what it read and updates it only from the application's
               // events, as a reader that keeps running (Orca) does
    };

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

    // One event the application sent: its type ("object:state-changed:showing"), its first
    // detail, the role and name of its element, and when it came (milliseconds of the
    // monotonic clock, which every process of the machine shares).
    struct Event
    {
        QString type;
        int detail = 0;
        QString role;
        QString name;
        // The child added or removed, of a children-changed event: "ROLE \"NAME\"".
        QString child;
        // The event's value where it is a text (the new name of a name change, which a reader
        // speaks); a null string where it is none (Qt 6.4's bridge sends the element itself).
        QString value;
        qint64 at = 0;

        QString line() const;
    };

    explicit AtspiReader(Cache cache = Cache::none);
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

    // The events of the application since the reader attached, in order.
    QList<Event> events() const { return m_events; }
    // Calls `heard` with each event of the application as it comes, as well.
    void onEvent(std::function<void(const Event &)> heard) { m_heard = std::move(heard); }

    // From now on, counts the presses of keys without modifiers that the applications report to
    // the readers' key listeners, as a reader hears what the user types: an application asks
    // whether a reader takes a key before it acts on it.
    void countKeyPresses();
    // The presses counted of the key that at-spi names `key` ("space").
    int keyPresses(const QString &key) const { return m_keyPresses.value(key); }

private:
    static void takeEvent(_AtspiEvent *event, void *self);
    static int takeKey(_AtspiDeviceEvent *key, void *self);

    Cache m_cache;
    std::shared_ptr<_AtspiAccessible> m_application;
    _AtspiEventListener *m_listener = nullptr;
    QList<Event> m_events;
    std::function<void(const Event &)> m_heard;
    _AtspiDeviceListener *m_keyListener = nullptr;
    QHash<QString, int> m_keyPresses;
};
