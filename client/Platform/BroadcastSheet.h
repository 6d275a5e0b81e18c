#pragma once

#include <QRasterWindow>
#include <QRect>
#include <QString>

// The system broadcast sheet: opened by a broadcast picker's button, it names the extension
// and lets the user start broadcasting to it, or stop the running broadcast.
class BroadcastSheet final : public QRasterWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BroadcastSheet)
public:
    static BroadcastSheet &shared();

    // Shows the sheet for `extensionID` (raised when already shown).
    void present(const QString &extensionID);
    QString extensionID() const { return m_extensionID; }
    // Whether the sheet offers stopping: the extension it names is broadcasting.
    bool broadcasting() const;
    QString message() const { return m_message; }

    // The sheet's buttons.
    void startBroadcast();
    void stopBroadcast();
    void cancel();

signals:
    void presented(const QString &extensionID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    BroadcastSheet();
    QRect primaryRect() const;
    QRect cancelRect() const;

    QString m_extensionID;
    QString m_message;
};
