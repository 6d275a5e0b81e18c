#pragma once

#include "BroadcastPicker.h"
#include "FakeServices.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QList>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>

// Screenshots of an edition's screens over the model's test doubles, for a person to look at:
// `<program> [output folder]`. Each scene (its name, QML, width, height, the doubles' state
// before loading and the taps after it) is saved as <prefix><name>.png.
class Gallery
{
public:
    Gallery(int &argc, char **argv, const QString &defaultFolder)
        : m_app(argc, argv)
        , m_folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : defaultFolder)
    {
        QDir().mkpath(m_folder);
        m_fakes.registerTypes();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // Saves every scene in a harness of its own, each starting at the standard text size; 1 at
    // the first that does not load or save.
    template<class Harness, class Scene>
    int save(const QList<Scene> &scenes, const QString &prefix = {})
    {
        const QFont standardFont = QGuiApplication::font();
        for (const Scene &scene : scenes) {
            m_fakes.reset();
            QGuiApplication::setFont(standardFont);
            BroadcastPicker::setButtonMissingForTesting(false);
            if (scene.state)
                scene.state(m_fakes);
            Harness view(m_engine);
            if (!view.load(QString::fromUtf8(scene.qml), scene.width, scene.height))
                return 1;
            if (scene.action)
                scene.action(view);
            view.settle();
            const QString path = QDir(m_folder).filePath(prefix + QString::fromLatin1(scene.name) + QStringLiteral(".png"));
            if (!view.window()->grabWindow().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        std::printf("%lld screenshots in %s\n", qlonglong(scenes.size()), qPrintable(m_folder));
        return 0;
    }

private:
    QGuiApplication m_app;
    QString m_folder;
    FakeServices m_fakes;
    QQmlEngine m_engine;
};
