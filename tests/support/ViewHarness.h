#pragma once

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>
#include <source_location>

// One screen of Tavrin.Views in an offscreen window, with helpers to find items by object
// name, read what the user sees and tap like a finger.
class ViewHarness
{
public:
    explicit ViewHarness(QQmlEngine &engine);
    ~ViewHarness();

    // Builds `qml` (a QML snippet importing QtQuick, Tavrin and Tavrin.Views) filling the window.
    QQuickItem *load(const QString &qml, int width = 390, int height = 3200);
    // Builds the QML file at `path` (an item) filling the window.
    QQuickItem *loadFile(const QString &path, int width = 390, int height = 844);
    QQuickItem *root() const { return m_root; }
    // Any QML warning printed from here on (a binding loop, a type error, a failed assignment)
    // fails the current test; outside a test (the galleries) nothing changes. Loading a screen
    // calls it.
    static void failOnQmlWarnings();
    QQuickWindow *window() const { return m_window.get(); }

    // The first item (or object) with this object name, searched through the items of the
    // window, popups included; nullptr when none.
    QObject *find(const QString &objectName) const;
    // The first item below `root` (items and objects) with this object name.
    static QQuickItem *within(QObject *root, const QString &objectName);
    QList<QQuickItem *> all(const QString &objectName) const;
    // An attached property such as "Accessible.name", resolved in the item's own context.
    static QVariant attached(QObject *object, const QString &name);
    QQuickItem *item(const QString &objectName) const { return qobject_cast<QQuickItem *>(find(objectName)); }
    // The first item of that name on screen (a stack hides the pages under its top one; a
    // screen may keep an item in two layouts and show one), below `within` when given.
    QQuickItem *shownItem(const QString &objectName, const QQuickItem *within = nullptr) const;
    // Whether the item is on screen: visible itself and through every parent.
    static bool shown(const QQuickItem *item);
    // The texts (Text items) on screen at or below `item`.
    static QList<QQuickItem *> shownTexts(QQuickItem *item);
    // The same in reading order: line by line, leading to trailing.
    static QList<QQuickItem *> shownTextsInReadingOrder(QQuickItem *item);
    // What is wrong with the layout of the texts on screen below `box` (a row, a card), a line
    // each: a text that leaves the box, two texts that overlap. Empty when all is well.
    static QStringList textLayoutFaults(QQuickItem *box);
    // Whether a text reads its text as markup. A Symbol, a glyph of the icon font and never
    // text from outside, does not count: the glyphs it draws itself hide their box with markup.
    static bool readsMarkup(const QQuickItem *text);
    // Whether a StackView has stopped sliding pages in or out (its pages take no taps meanwhile).
    static bool atRest(const QObject *stack) { return !stack->property("busy").toBool(); }
    static QString text(const QObject *object) { return object ? object->property("text").toString() : QString(); }
    // Taps the centre of the item (a mouse press and release on the window).
    void tap(QQuickItem *item);
    // Turns the mouse wheel over the centre of the item by `notches` (down for positive), as
    // a mouse sends it.
    void wheel(QQuickItem *item, int notches = 1);
    // Holds a press on the centre of the item until `done` holds, then lets go.
    void holdUntil(QQuickItem *item, const std::function<bool()> &done);
    // Lets queued work and a frame run.
    void settle();
    // Runs the event loop until `condition` holds, however long a loaded machine takes; a wait
    // for what never comes ends the suite after waitBoundMs, naming the place that waited.
    static void waitUntil(const std::function<bool()> &condition,
                          std::source_location step = std::source_location::current());
    static constexpr int waitBoundMs = 240'000;

    // Keys pressed on the window as a keyboard sends them: "Tab", "Backtab" (Shift+Tab),
    // "Return", "Space", "Shift+Space", "Escape", "Up", "Down", "Page Up", "Page Down", "Home",
    // "End", or any other text typed character by character.
    void keys(const QString &keys);
    // Holds one of those keys down as a keyboard held down sends it: the press; once `until`
    // holds, when given; the keyboard's `repeats` (each a release and a press marked as
    // repeated); the release.
    void holdKey(const QString &key, int repeats, const std::function<bool()> &until = {});
    // Which of the named items holds the keyboard focus (itself or an item inside it); empty
    // when none does.
    QString focusedAmong(const QStringList &names) const;
    // What is wrong with the focus as a keyboard user sees it: nothing has it, or the control
    // that has it is off screen or shows no focus (no ring, or one cut off). Empty when all is
    // well.
    QString focusFault() const;
    // Walks the window (the open sheet, when one is) with Tab from the control that has the
    // focus, or from the first one, round to it again and tells, a line each, what a keyboard
    // user meets wrongly: a control that Tab never reaches, one reached out of reading order,
    // one that is off screen or shows no focus while it has it. Empty when all is well.
    QStringList keyboardFaults();
    // The item of the popup (a sheet, a menu) that is open over the screen; nullptr when none.
    QQuickItem *openPopup() const;

private:
    QQuickItem *place(QQmlComponent &component, int width, int height);
    // As the app's window does: a control that turns off hands the focus on (FocusKeeper).
    void keepFocus();

    QQmlEngine &m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    std::unique_ptr<QObject> m_focusKeeper;
};
