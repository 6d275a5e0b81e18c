// bench_plainquick: a plain Qt Quick app for bench_rest to measure the real app beside: one
// window of 20 buttons (Qt Quick Controls), nothing moving, Qt's own accessibility bridge.
//
//   build/bin/bench_plainquick

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A plain Qt Quick app of 20 buttons, for bench_rest."));
    parser.addHelpOption();
    parser.process(app);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            title: "Plain Qt Quick"
            width: 390; height: 800
            visible: true
            Column {
                anchors.centerIn: parent
                spacing: 4
                Repeater {
                    model: 20
                    Button { text: "Button " + (index + 1) }
                }
            }
        }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
