#pragma once

#include <QRasterWindow>
#include <QRect>

class BroadcastExtensionProcess;

// The system's recording indicator (on a phone: the status bar's recording mark and the control
// centre): while an extension broadcasts, a small window above every other at the top of the
// screen says so and offers the stop, whatever the app shows, even a screen without a stop
// button of its own. Its stop is the system's: the extension is ended, as from the broadcast
// sheet, and its loopback connection closes. Never takes the focus. Main thread.
class BroadcastIndicator final : public QRasterWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BroadcastIndicator)
public:
    // Shown while `process` runs an extension.
    explicit BroadcastIndicator(BroadcastExtensionProcess &process);

    // The stop button, in the window's coordinates.
    QRect stopRect() const;
    void stopBroadcast();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void follow(bool running);

    BroadcastExtensionProcess &m_process;
};
