#pragma once

#include "ReaderQt64.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

// The items a screen reader meets are those with an element of their own (an Accessible
// attached in QML); the others are passed through.
namespace ReaderElement {

inline bool hasOne(const QQuickItem *item)
{
    const QObjectList &children = item->children();
    return std::any_of(children.begin(), children.end(),
                       [](const QObject *child) { return child->inherits(ReaderQt64::accessibleAttached); });
}

// The element a reader takes for the focused one: the item with the keyboard focus, or the
// nearest item above it with an element (where Qt tells the focus); nullptr when none.
inline QQuickItem *focusedIn(const QQuickWindow *window)
{
    for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem())
        if (hasOne(item))
            return item;
    return nullptr;
}

// The page stack that is moving the item's page into place (a page pushed, or one shown again as
// the page above it goes); nullptr once the page is in place, or where it is on no stack. While
// it moves, a reader that looked would find its elements out of the window and keep them so.
inline QQuickItem *stackBringingIn(const QQuickItem *item)
{
    for (const QQuickItem *page = item; page; page = page->parentItem()) {
        QQuickItem *stack = page->parentItem();
        if (stack && stack->inherits(ReaderQt64::stackView))
            return stack->property("busy").toBool() && stack->property("currentItem").value<QQuickItem *>() == page
                ? stack
                : nullptr;
    }
    return nullptr;
}

} // namespace ReaderElement
