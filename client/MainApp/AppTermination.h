#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

// How the app ends. SIGTERM, SIGINT, closing the main window and quitting all end the session
// as the platform's will-terminate does: the model ends it with "App 退出", telling the
// gateway, the overlay is turned off, and the process exits once the uplink had the time to
// close the socket (bounded). Closing any other window (the overlay) ends nothing.
class AppTermination final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppTermination)

public:
    // How long termination waits for the gateway socket's close handshake.
    static constexpr int closeGraceMs = 1200;

    explicit AppTermination(QObject *parent = nullptr);

    // Closing `window` ends the app, whatever other windows are still open.
    void watch(QWindow *window);
    // Ends the session and exits after the close grace; later calls do nothing.
    void terminate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void endSession();

    QPointer<QWindow> m_mainWindow;
    bool m_terminating = false;
    bool m_sessionEnded = false;
};
