/*
 * Turns the application font's point size into a text factor and recomputes it through an event
 * filter on the application, emitting factorChanged() only when the value differs.
 */
#include "TextSize.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>

#include <algorithm>

TextSize::TextSize(QObject *parent) : QObject(parent)
{
    // Without a QGuiApplication the factor stays 1 and nothing is followed.
    if (!qGuiApp)
        return;
    m_factor = factorFor(QGuiApplication::font());
    qGuiApp->installEventFilter(this);
}

double TextSize::factorFor(const QFont &font)
{
    const double points = font.pointSizeF();
    if (points <= 0)
        return 1.0;
    // For example 12 pt gives 12 / 9 ≈ 1.33; 30 pt gives 3.33, clamped to 3.0.
    return std::clamp(points / kStandardPointSize, kMinimumFactor, kMaximumFactor);
}

bool TextSize::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationFontChange)
        follow();
    return false;
}

void TextSize::follow()
{
    const double factor = factorFor(QGuiApplication::font());
    if (factor == m_factor)
        return;
    m_factor = factor;
    emit factorChanged();
}
