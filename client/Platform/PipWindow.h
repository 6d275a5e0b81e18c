#pragma once

#include "Clock.h"
#include "PipPlatform.h"
#include "UserDefaults.h"

#include <DrawnWindowAccessible.h>

#include <QPointer>

#include <functional>

class QPainter;
class QQuickItem;

// The floating window: frameless, above every other window, never taking the focus. The
// user drags it by its body, resizes it from a corner (or with the wheel or a pinch; the
// aspect ratio of the content's preferred size is kept) and closes it with the button at its
// top-left corner. However it is resized, by the user or by the window manager, it stays
// between the content's minimum size and twice its preferred size. Where it was left (its
// place and its scale of the preferred size) is kept across launches in the platform's own
// state. A screen reader reads it as one element that says what the content shows, told
// whenever that changes. From the keyboard the user enters it with F6 in the app's window (as
// the phone's reader reaches the picture-in-picture window) and leaves it with F6 or Escape;
// while they are in it, the element has the focus and a reader speaks each new text. These
// keys act as they are let go: a reader has then had the whole key, so it meets the window
// change after it and tells it, and the release of the key that left the overlay does not
// enter it again. Main thread.
class PipWindow final : public DrawnWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipWindow)
public:
    explicit PipWindow(PipContentView *content);
    ~PipWindow() override;

    // How long the geometry stays still before its place is kept.
    static constexpr double placeSettleSeconds = 0.5;

    // Called when the user closed the window (button or the window manager); it is hidden.
    std::function<void()> onUserClose;

    // The size limits at the aspect ratio of the content's preferred size (also the window's
    // minimumSize and maximumSize, which the window manager is told).
    QSize minimumAllowedSize() const;
    QSize largestSize() const;
    // Resizes to `width` (clamped to the limits) at the content's aspect ratio, keeping the
    // given corner of the window where it is.
    void resizeToWidth(qreal width, Qt::Corner fixedCorner = Qt::TopLeftCorner);
    // Puts the window where it was last left, or at the top-right corner of the primary screen
    // the first time; always inside the available screens. From then on its place is kept.
    void restorePlace();

    // Gives the window the keyboard focus (when it is shown) until F6 or Escape hands it back to
    // `returnTo`.
    void enterByKeyboard(QWindow *returnTo);
    static constexpr Qt::Key enterKey = Qt::Key_F6;
    // While the window has the keyboard, a ring of this colour and width along its edge says so.
    static constexpr QRgb keyboardMarkColor = 0xff0a84ff;
    static constexpr int keyboardMarkWidth = 3;
    // Whether `event` lets go of `key`, pressed alone (not a held key's repeat).
    static bool letsGoOf(const QEvent *event, Qt::Key key);

    // Where the close button is drawn and pressed while the pointer is over the window.
    QRectF closeButtonRect() const;

    // The file that keeps where the user left the window.
    static QString placeFilePath();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void drawKeyboardMark(QPainter &painter) const;
    enum class Drag { none, move, resize };

    // What a screen reader reads of the window.
    static QList<DrawnElement> drawnElements(PipWindow *window);
    // Tells a screen reader when the content shows another text.
    void tellShownText();

    qreal aspectRatio() const;
    QSize sizeAtWidth(qreal width) const;
    // `size` with each side within the limits.
    QSize allowedSize(const QSize &size) const;
    // The size at `width` (within the limits) at the content's aspect ratio.
    QSize allowedSizeAtWidth(qreal width) const;
    // Sets the limits and resizes to `allowed`, a size within them.
    void setSizeLimits(const QSize &allowed);
    void adoptPreferredSize();
    void placeChanged();
    void keepPendingPlace();
    void keepPlace();

    QPointer<PipContentView> m_content;
    Drag m_drag = Drag::none;
    QPointF m_pressGlobal;
    QRect m_pressGeometry;
    Qt::Corner m_resizeCorner = Qt::BottomRightCorner;
    bool m_hover = false;
    QSizeF m_preferred;
    QSizeF m_minimum;
    QSize m_refusedSize; // given by the window manager outside the limits, corrected once
    UserDefaults m_placeStore;
    bool m_placeRestored = false;
    std::unique_ptr<ClockTimer> m_keepTimer; // until the geometry has settled
    QString m_toldText;
    QPointer<QWindow> m_returnTo; // the window F6 came from
};

// The picture-in-picture controller of the floating window. Possible once the source view
// is in a shown window; a start while the app is not active fails; with automatic start
// allowed it starts by itself when the app leaves the active state. Main thread.
class PipWindowController final : public PipController
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipWindowController)
public:
    PipWindowController(QQuickItem *sourceView, PipContentView *content, AppLifecycle &lifecycle);
    ~PipWindowController() override;

    bool isPictureInPicturePossible() const override;
    bool isPictureInPictureActive() const override;
    bool canStartPictureInPictureAutomaticallyFromInline() const override;
    void setCanStartPictureInPictureAutomaticallyFromInline(bool allowed) override;
    void startPictureInPicture() override;
    void stopPictureInPicture() override;

    PipWindow &window() { return m_window; }

    static constexpr const char *errorDomain = "PipWindowErrorDomain";
    enum ErrorCode { notActiveError = 1, notPossibleError = 2 };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchSourceWindow();
    void updatePossible();
    void begin(bool automatic);
    void finishStop();

    QPointer<QQuickItem> m_source;
    QPointer<QWindow> m_sourceWindow;
    QMetaObject::Connection m_sourceWindowVisible;
    PipContentView *m_content;
    AppLifecycle &m_lifecycle;
    PipWindow m_window;
    bool m_possible = false;
    bool m_active = false;
    bool m_pending = false; // a start or stop is queued
    bool m_autoStart = false;
    bool m_placed = false;
};

// The platform's service: one per process, on the main thread.
class PipWindowPlatform final : public PipPlatform
{
public:
    static PipWindowPlatform &shared();

    bool isPictureInPictureSupported() const override;
    AppLifecycle &lifecycle() override;
    std::unique_ptr<PipController> makeController(QQuickItem *sourceView,
                                                  PipContentView *content) override;

private:
    PipWindowPlatform();
    std::unique_ptr<QtAppLifecycle> m_lifecycle;
};
