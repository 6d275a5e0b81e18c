#include "ReaderKeyGatedApplication.h"
#include "TavrinApp.h"

#include <SingleInstance.h>

#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

int main(int argc, char *argv[])
{
    // Copy the arguments before Qt sees them: "--platform <key>" is the app's launch override,
    // and Qt would take it for its platform plugin.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    std::vector<QByteArray> qtArgs;
    for (const QString &arg : TavrinApp::qtArguments(arguments))
        qtArgs.push_back(arg.toLocal8Bit());
    std::vector<char *> qtArgv;
    for (QByteArray &arg : qtArgs)
        qtArgv.push_back(arg.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArgs.size());

    // The application object connects to the display: from then on its loss ends the process
    // in order, never through exit().
    AppTermination::catchDisplayLoss();
    ReaderKeyGatedApplication app(qtArgc, qtArgv.data());
    // Before anything a running instance owns is opened: its day log, its user defaults, its
    // loopback listener.
    SingleInstance instance(QStringLiteral("Tavrin.instance"));
    if (!instance.claim()) {
        std::puts("Tavrin 已在运行：已把它的窗口调到前面");
        return 0;
    }
    TavrinApp tavrin(arguments);
    QObject::connect(&instance, &SingleInstance::activationRequested, &tavrin, &TavrinApp::bringForward);
    if (!tavrin.load())
        return 1;
    app.exec();
    return 0;
}
