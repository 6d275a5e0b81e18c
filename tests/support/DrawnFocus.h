#pragma once

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QWindow>

// What a window that draws itself (the broadcast sheet, the overlay) shows of the keyboard
// focus, read from its picture as the user sees it.
namespace DrawnFocus {

// The window's picture as it is on screen.
inline QImage picture(QWindow &window)
{
    return window.screen()->grabWindow(window.winId()).toImage();
}

// The window-local area of the drawn element named `name`, found through what a reader reads.
inline QRect elementRect(QWindow &window, const QString &name)
{
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(&window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface *element = pending.takeFirst();
        if (!element)
            continue;
        if (element->text(QAccessible::Name) == name && element->role() == QAccessible::PushButton) {
            const QRect global = element->rect();
            return QRect(window.mapFromGlobal(global.topLeft()), global.size());
        }
        for (int i = 0; i < element->childCount(); ++i)
            pending << element->child(i);
    }
    return {};
}

inline bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// Whether a ring of `color` is drawn around `rect` in `image` (a device pixel ratio of 1): on the
// middle of each of its four sides, within `gap` pixels outside it.
inline bool ringAround(const QImage &image, const QRect &rect, QColor color, int gap = 5)
{
    const auto onSide = [&](QPoint from, QPoint step) {
        for (int i = 1; i <= gap; ++i) {
            const QPoint at = from + step * i;
            if (image.rect().contains(at) && near(image.pixelColor(at), color))
                return true;
        }
        return false;
    };
    const QPoint c = rect.center();
    return onSide(QPoint(rect.left(), c.y()), QPoint(-1, 0)) && onSide(QPoint(rect.right(), c.y()), QPoint(1, 0))
        && onSide(QPoint(c.x(), rect.top()), QPoint(0, -1)) && onSide(QPoint(c.x(), rect.bottom()), QPoint(0, 1));
}

// Whether the window's edge shows a band of `color`: the middle of each of its four sides.
inline bool edgeMarked(const QImage &image, QColor color)
{
    const QRect r = image.rect();
    const QPoint c = r.center();
    return near(image.pixelColor(r.left(), c.y()), color) && near(image.pixelColor(r.right(), c.y()), color)
        && near(image.pixelColor(c.x(), r.top()), color) && near(image.pixelColor(c.x(), r.bottom()), color);
}

} // namespace DrawnFocus
