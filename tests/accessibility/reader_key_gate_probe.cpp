// A window behind the app's key gate, for the gate's suite: a text field that takes the letters
// typed and a QML Shortcut on Escape that puts "|" where the field's cursor is. It prints
// "typed <text>" each time the field's text changes, and ends (status 0) on SIGTERM.

#include <ReaderKeyGatedApplication.h>

#include <QQmlApplicationEngine>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2];

void onSigterm(int)
{
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

void printLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::printf("%s\n", qPrintable(message));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    ReaderKeyGatedApplication app(argc, argv);
    qInstallMessageHandler(printLine);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSigterm);
    QSocketNotifier sigterm(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&sigterm, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    title: "key gate probe"
    width: 320
    height: 80
    visible: true
    TextInput {
        id: field
        anchors.fill: parent
        focus: true
        onTextChanged: console.log("typed " + text)
    }
    Shortcut {
        sequence: "Escape"
        onActivated: field.insert(field.cursorPosition, "|")
    }
    Component.onCompleted: console.log("shown")
}
)");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
