#pragma once

#include <QObject>
#include <QQmlApplicationEngine>
#include <QStringList>

#include <memory>

class QSocketNotifier;

// The application entry: the one window with its root chooser (Main.qml), the launch
// arguments kept away from Qt, and the termination path. SIGTERM, SIGINT, closing the window
// and quitting all end the session as the platform's will-terminate does: the model ends it
// with "App 退出", telling the gateway, the overlay is turned off, and the process exits once
// the uplink had the time to close the socket (bounded).
class TavrinApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TavrinApp)

public:
    // How long termination waits for the gateway socket's close handshake.
    static constexpr int closeGraceMs = 1200;

    // `arguments`: the process's arguments as main() received them.
    explicit TavrinApp(const QStringList &arguments, QObject *parent = nullptr);
    ~TavrinApp() override;

    // The arguments for the Qt application object: all but "--platform" and its value, which
    // is a launch override of the app, not Qt's platform plugin.
    static QStringList qtArguments(const QStringList &arguments);

    // Loads the window; false when it could not be created.
    bool load();
    // Ends the session and quits after the close grace; later calls do nothing.
    void terminate();

private:
    void installSignalHandlers();
    void endSessionForTermination();

    QQmlApplicationEngine m_engine;
    QSocketNotifier *m_signalNotifier = nullptr;
    bool m_terminating = false;
    bool m_sessionEnded = false;
};
