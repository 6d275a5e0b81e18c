#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class AppModel;

// How the app ends. SIGTERM, SIGINT, closing the main window and quitting all end the session
// as the platform's will-terminate does: the model ends it with "App 退出", telling the
// gateway, writes the settings it holds back, the overlay is turned off, and the process exits
// once the uplink has closed the socket (bounded). Closing any other window (the
// overlay) ends nothing. In the app's process the exit deadline (ExitDeadline.h) bounds all of it.
class AppTermination final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppTermination)

public:
    // How long termination waits at most for the gateway socket's close handshake.
    static constexpr int closeGraceMs = 1600;

    explicit AppTermination(QObject *parent = nullptr);
    ~AppTermination() override;

    // Closing `window` ends the app, whatever other windows are still open.
    void watch(QWindow *window);
    // Ends the session and exits after the close grace; later calls do nothing.
    void terminate();
    // From the first connection to the display to the process's end, the display's loss never
    // ends the process through Qt's or Xlib's exit() (which would destroy the static objects
    // while the worker threads still run): without an app that ends in order (before it is
    // made, after it has ended), a line in the day log says the display was lost and the
    // process ends with status 1. A display that cannot be reached at all ends the start with a
    // line of the app's own on stderr and status 1. Call before the QGuiApplication is made; once.
    static void catchDisplayLoss();
    // From now on, when the display goes away, the app ends as on SIGTERM instead: a line in
    // the day log says the display was lost, the session ends with its goodbye (bounded by the
    // close grace), the model's threads stop, the day log is written out and the process ends
    // with status 1, before any static object is destroyed. A fault in a library that met the
    // lost display before Xlib reported it (Mesa's GLX) ends the process with status 1 and a
    // line saying so; any other fault still crashes. Once, for the app's process, once the
    // QGuiApplication exists and the exit deadline is enabled.
    void endInOrderOnDisplayLoss();
    // Ends the app as endInOrderOnDisplayLoss() does when the display is gone already; call
    // right before the first window is made, whose graphics set-up may crash on a lost display.
    static void endIfTheDisplayIsGone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend void onDisplayLost();
    void endSession();
    [[noreturn]] void endWithoutTheDisplay();
    static void waitForTheUplink(AppModel &model);
    static void afterTheUplinkClosed(QObject *context, std::function<void()> then);

    QPointer<QWindow> m_mainWindow;
    bool m_terminating = false;
    bool m_sessionEnded = false;
};
