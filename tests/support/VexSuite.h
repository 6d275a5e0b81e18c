#pragma once

#include "ScreenSuite.h"
#include "VexHarness.h"

#include <QQmlComponent>

// A Vex screen suite over the model's test doubles, with the colours it reads.
class VexSuite : public FakeScreenSuite<VexHarness>
{
protected:
    QColor color(const QString &name, const char *property = "color") const
    {
        return VexHarness::color(find(name), property);
    }
    // A colour of VexTheme by token name.
    QColor token(const QString &name) const
    {
        QQmlComponent component(m_engine);
        component.setData("import QtQuick\nimport Tavrin.Vex\nQtObject { property var theme: VexTheme }", QUrl());
        std::unique_ptr<QObject> holder(component.create());
        return holder->property("theme").value<QObject *>()->property(name.toLatin1()).value<QColor>();
    }
};
