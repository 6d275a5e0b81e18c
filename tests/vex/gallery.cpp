// Saves screenshots of the Vex edition's screens and kit in their main states, for a person
// to look at: tavrin_vex_gallery <output folder>; every file is named vex-<scene>.png.

#include "BroadcastPicker.h"
#include "VexGallery.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery/vex");
    QDir().mkpath(out);

    Q_CLEANUP_RESOURCE(qmake_Tavrin);
    FakeServices fakes;
    fakes.registerTypes();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    QList<VexScene> scenes;
    scenes << kitScenes() << lobbyScenes() << squidScenes() << gameScenes();
    scenes << lobbyDetailScenes() << accountNameScenes();

    const QFont standardFont = QGuiApplication::font();
    int saved = 0;
    for (const VexScene &scene : std::as_const(scenes)) {
        fakes.reset();
        QGuiApplication::setFont(standardFont);
        BroadcastPicker::setButtonMissingForTesting(false);
        if (scene.state)
            scene.state(fakes);
        VexHarness view(engine);
        if (!view.load(QString::fromUtf8(scene.qml), scene.width, scene.height))
            return 1;
        if (scene.action)
            scene.action(view);
        view.settle();
        const QString path = QDir(out).filePath(QStringLiteral("vex-%1.png").arg(QString::fromLatin1(scene.name)));
        if (!view.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        ++saved;
    }
    std::printf("%d screenshots in %s\n", saved, qPrintable(out));
    return 0;
}
