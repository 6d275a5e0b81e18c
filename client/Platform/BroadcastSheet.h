#pragma once

#include <DrawnWindowAccessible.h>

#include <QRect>
#include <QString>

// The system broadcast sheet: opened by a broadcast picker's button, it names the extension
// and lets the user start broadcasting to it, or stop the running broadcast. Return presses
// its default button (start or stop), Escape cancels; Tab moves the focus between its two
// buttons (the default one first) and Space presses the focused one. A screen reader is told
// a dialog became active, reads its title, text and message, follows the focus and presses its
// two buttons. Closing it gives the focus back to the window it was opened over.
class BroadcastSheet final : public DrawnWindow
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

    // The ring around the focused button, drawn while the sheet has the keyboard.
    static constexpr QRgb focusRingColor = 0xff0a84ff;

signals:
    void presented(const QString &extensionID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    BroadcastSheet();
    // What a screen reader reads of the sheet.
    static QList<DrawnElement> drawnElements(BroadcastSheet *sheet);
    // Tells a screen reader that what the sheet says changed.
    void tellChanged();
    // Hides the sheet and activates the window it was opened over.
    void dismiss();
    // Moves the keyboard focus to the other button.
    void moveFocus();
    QRect focusedRect() const;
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
    int m_focused = 0; // the element with the keyboard focus: one of the two buttons
};
