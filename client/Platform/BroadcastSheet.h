#pragma once

#include <QAccessible>
#include <QRasterWindow>
#include <QRect>
#include <QString>

// The system broadcast sheet: opened by a broadcast picker's button, it names the extension
// and lets the user start broadcasting to it, or stop the running broadcast. Return presses
// its default button (start or stop), Escape cancels. A screen reader reads its title, text
// and message and presses its two buttons.
class BroadcastSheet final : public QRasterWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BroadcastSheet)
public:
    static BroadcastSheet &shared();

    // Shows the sheet for `extensionID` (raised when already shown), centred over the window
    // the user is in.
    void present(const QString &extensionID);
    QString extensionID() const { return m_extensionID; }
    // The name the sheet shows for the extension: the app's display name, as the system sheet
    // names it; the extension id when the app has none.
    QString shownName() const;
    // Whether the sheet offers stopping: the extension it names is broadcasting.
    bool broadcasting() const;
    QString message() const { return m_message; }

    // The sheet's buttons.
    void startBroadcast();
    void stopBroadcast();
    void cancel();

    // What a screen reader reads of the sheet.
    QAccessibleInterface *accessibleRoot() const override;

signals:
    void presented(const QString &extensionID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    BroadcastSheet();
    static QAccessibleInterface *accessibleFor(const QString &className, QObject *object);
    // Tells a screen reader that what the sheet says changed.
    void tellChanged();
    void centreOver(QWindow *window);
    // The default button: stop while the named extension broadcasts, else start.
    void pressPrimary();
    // The default button's title: "停止直播" while the named extension broadcasts, else "开始直播".
    QString primaryTitle() const;
    QRect titleRect() const;
    QRect nameRect() const;
    QRect messageRect() const;
    QRect primaryRect() const;
    QRect cancelRect() const;

    QString m_extensionID;
    QString m_message;
};
