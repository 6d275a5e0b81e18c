#pragma once

#include "ViewHarness.h"

#include <QColor>
#include <QImage>

// One screen of the Vex edition in an offscreen window: the views harness with the module
// Tavrin.Vex imported as well, phone-sized by default.
class VexHarness : public ViewHarness
{
public:
    using ViewHarness::ViewHarness;

    QQuickItem *load(const QString &qml, int width = 390, int height = 844)
    {
        return ViewHarness::load(QStringLiteral("import Tavrin.Vex\n") + qml, width, height);
    }
    // What the window shows now.
    QImage grab() { return window()->grabWindow(); }
    // The colour of a property (a QML color) as 8-bit channels.
    static QColor color(const QObject *object, const char *property)
    {
        return object ? object->property(property).value<QColor>() : QColor();
    }
};
