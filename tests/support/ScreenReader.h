#pragma once

#include <QAccessible>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

// A window as a screen reader reads it, through Qt's own accessibility interfaces (with the
// rules the app puts in force, ScreenReaderTree): the elements reachable from the window, in
// the tree's order. Read afresh by each call. What it expects of them are rules of its own,
// from the reader's side: which roles a reader takes for controls, which sheet is on top.
class ScreenReader
{
public:
    explicit ScreenReader(QQuickWindow *window) : m_window(window) {}

    // Every element reachable from the window, depth first.
    QList<QAccessibleInterface *> elements() const;
    // The item's own element when the reader reaches it; nullptr otherwise.
    QAccessibleInterface *element(const QQuickItem *item) const;
    // The element that reads the item: its own, else the one of its nearest ancestor.
    QAccessibleInterface *readerOf(const QQuickItem *item) const;
    // What the reader meets wrongly, a line each; empty when all is well:
    // - a shown text whose words no element reads: neither its own element (whose name may be
    //   a label of its own) nor the one that combines it with others (but a control reads its
    //   own label, and the texts in `silent`, by their words or object names, are kept from
    //   the reader by design);
    // - a control or field that is not reached, has no name, or reports the wrong state;
    // - a heading without a name;
    // - while a modal sheet is open, an element of the page behind it.
    QStringList faults(const QStringList &silent = {}) const;

    // Presses the item by its accessibility action, as the reader's "activate" does.
    static void press(QQuickItem *item);

private:
    // The item of the modal popup on top of the window; nullptr when none is open.
    QQuickItem *topModalPopup() const;

    QQuickWindow *m_window;
};
