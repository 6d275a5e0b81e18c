#pragma once

#include "AppTermination.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QStringList>

#include <memory>

class QSocketNotifier;
class QWindow;

// The application entry: the one window with its root chooser (Main.qml), the launch
// arguments kept away from Qt, and the ways out: SIGTERM, SIGINT, closing the main window and
// quitting all end the app through AppTermination, as does a lost display.
class TavrinApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TavrinApp)

public:
    // `arguments`: the process's arguments as main() received them.
    explicit TavrinApp(const QStringList &arguments, QObject *parent = nullptr);
    ~TavrinApp() override;

    // The arguments for the Qt application object: all but "--platform" and its value, which
    // is a launch override of the app, not Qt's platform plugin.
    static QStringList qtArguments(const QStringList &arguments);

    // Loads the window; false when it could not be created.
    bool load();
    // Shows the window above the others and gives it the focus (a second start asked for it).
    void bringForward();

private:
    void installSignalHandlers();
    QWindow *mainWindow() const;

    AppTermination m_termination;
    QQmlApplicationEngine m_engine;
    QSocketNotifier *m_signalNotifier = nullptr;
};
