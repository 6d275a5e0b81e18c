#pragma once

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
                       [](const QObject *child) { return child->inherits("QQuickAccessibleAttached"); });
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

} // namespace ReaderElement
