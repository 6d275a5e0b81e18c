#include "TavrinApp.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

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

    QGuiApplication app(qtArgc, qtArgv.data());
    TavrinApp tavrin(arguments);
    if (!tavrin.load())
        return 1;
    app.exec();
    return 0;
}
