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
// overlay) ends nothing. Once the exit deadline is enabled (the app's process), whatever holds
// the graceful end up, the process ends exitDeadlineMs after the request (exit code 1, a line
// on stderr and in the day log), once the day log is written out (dayLogFlushMs at most). The
// deadline does not count the time the app's threads wait for a processor: a starved machine
// slows the graceful end down without cutting it short (up to exitDeadlineCeilingMs), an end
// that is held does not delay it. From
// the moment the deadline fires, the process takes no lock and allocates nothing: another thread
// may hold the allocator's lock for good.
class AppTermination final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppTermination)

public:
    // How long termination waits at most for the gateway socket's close handshake.
    static constexpr int closeGraceMs = 1600;
    // How long after the request to end the process ends at the latest, given the processor.
    static constexpr int exitDeadlineMs = 2500;
    // However starved the machine, how long after the request the process ends at the latest.
    static constexpr int exitDeadlineCeilingMs = 30000;
    // How long a deadline exit waits for the day log to be written out.
    static constexpr int dayLogFlushMs = 300;

    explicit AppTermination(QObject *parent = nullptr);
    ~AppTermination() override;

    // Closing `window` ends the app, whatever other windows are still open.
    void watch(QWindow *window);
    // Ends the session and exits after the close grace; later calls do nothing.
    void terminate();
    // Readies the exit deadline for this process (once; a suite that ends the app in-process
    // leaves it off).
    static void enableExitDeadline();
    // Starts the countdown to exitDeadlineMs when enabled; later calls do nothing.
    // Async-signal-safe, so a signal handler starts it even while the main thread cannot get to
    // terminate().
    static void armExitDeadline();

    // From the first connection to the display to the process's end, the display's loss never
    // ends the process through Qt's or Xlib's exit() (which would destroy the static objects
    // while the worker threads still run): without an app that ends in order (before it is
    // made, after it has ended), a line in the day log says the display was lost and the
    // process ends with status 1. Call before the QGuiApplication is made; once.
    static void watchTheDisplay();
    // From now on, when the display goes away, the app ends as on SIGTERM instead: a line in
    // the day log says the display was lost, the session ends with its goodbye (bounded by the
    // close grace), the model's threads stop, the day log is written out and the process ends
    // with status 1, before any static object is destroyed. Once, for the app's process, once
    // the QGuiApplication exists.
    void endInOrderWhenTheDisplayGoesAway();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend void endInOrderWhenTheDisplayWentAway();
    void endSession();
    [[noreturn]] void endAfterTheDisplayWentAway();
    static void waitForTheUplink(AppModel &model);
    static void afterTheUplinkClosed(QObject *context, std::function<void()> then);

    QPointer<QWindow> m_mainWindow;
    bool m_terminating = false;
    bool m_sessionEnded = false;
};
