#pragma once

#include "BroadcastPicker.h"
#include "FakeServices.h"
#include "VexHarness.h"

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

// The value of a data column without declaring a local for it.
#define FETCHED(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))

// The shared part of a Vex screen suite: the model's test doubles registered once, one engine
// for the process, and the screen of the current test. A suite calls start() in initTestCase,
// reset() in init and finish() in cleanup.
class VexSuite : public QObject
{
protected:
    FakeServices m_fakes;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<VexHarness> m_view;

    void start()
    {
        Q_CLEANUP_RESOURCE(qmake_Tavrin);
        m_fakes.registerTypes();
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void reset() { m_fakes.reset(); }
    void finish()
    {
        m_view.reset();
        BroadcastPicker::setButtonMissingForTesting(false);
    }

    // A QML literal of a boolean.
    static QString qml(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    FakeAppModel &model() { return m_fakes.model; }
    VexHarness &load(const QString &qml, int width = 390, int height = 844)
    {
        m_view = std::make_unique<VexHarness>(*m_engine);
        if (!m_view->load(qml, width, height))
            qFatal("screen did not load");
        return *m_view;
    }
    QQuickItem *item(const QString &name) const { return m_view->item(name); }
    QString text(const QString &name) const { return ViewHarness::text(m_view->find(name)); }
    bool shown(const QString &name) const { return ViewHarness::shown(item(name)); }
    QString accessibleName(const QString &name) const
    {
        return ViewHarness::attached(m_view->find(name), QStringLiteral("Accessible.name")).toString();
    }
    QColor color(const QString &name, const char *property = "color") const
    {
        return VexHarness::color(m_view->find(name), property);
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
