#pragma once

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <memory>

class QQuickItem;

// The application's state in the platform's numbering (as it appears in log lines).
enum class AppState {
    active = 0,
    inactive = 1,
    background = 2,
};

// The application's lifecycle: its state and the did-become-active notification.
class AppLifecycle : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppLifecycle)
public:
    ~AppLifecycle() override;

    virtual AppState state() const = 0;

signals:
    void stateChanged(AppState state);
    // After stateChanged(active), once per change into the active state.
    void didBecomeActive();

protected:
    explicit AppLifecycle(QObject *parent = nullptr);
};

// The lifecycle of this process as QGuiApplication::applicationState reports it. Main thread.
class QtAppLifecycle final : public AppLifecycle
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtAppLifecycle)
public:
    explicit QtAppLifecycle(QObject *parent = nullptr);
    AppState state() const override;

private:
    AppState m_state;
};

// Why picture-in-picture did not start, as the platform reports it.
struct PipError
{
    QString localizedDescription;
    QString domain;
    int code = 0;

    bool operator==(const PipError &) const = default;
};

// What the floating window shows: the content view controller's side. The window hands it
// its size after every resize (the layout pass) and blits what it renders. Main thread.
class PipContentView : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipContentView)
public:
    ~PipContentView() override;

    // The size the content asks the window for; the window keeps its aspect ratio.
    virtual QSizeF preferredContentSize() const = 0;
    // The minimum size at which the content stays readable: the window is never smaller, in
    // either direction, at the aspect ratio of the preferred size. It changes with the
    // preferred size.
    virtual QSizeF minimumContentSize() const = 0;
    virtual void loadViewIfNeeded() = 0;
    // The window is about to be shown.
    virtual void viewWillAppear() = 0;
    // The view's bounds changed (or need laying out again): one layout pass.
    virtual void setViewSize(const QSizeF &size) = 0;
    // The view's pixels at its current size.
    virtual QImage render(qreal devicePixelRatio) const = 0;
    // What it shows now, as a screen reader reads it: its texts in reading order. It changes
    // along with needsDisplay.
    virtual QString shownText() const = 0;

signals:
    void needsDisplay();
    void preferredContentSizeChanged(); // the minimum size too

protected:
    explicit PipContentView(QObject *parent = nullptr);
};

// A picture-in-picture controller bound to one source view and one content view. Start and
// stop are asynchronous: each ends in didStart, didStop or failedToStart. Main thread.
class PipController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipController)
public:
    ~PipController() override;

    // Starting is possible (observable through possibleChanged).
    virtual bool isPictureInPicturePossible() const = 0;
    virtual bool isPictureInPictureActive() const = 0;
    // Start by itself when the app leaves the foreground.
    virtual bool canStartPictureInPictureAutomaticallyFromInline() const = 0;
    virtual void setCanStartPictureInPictureAutomaticallyFromInline(bool allowed) = 0;
    virtual void startPictureInPicture() = 0;
    virtual void stopPictureInPicture() = 0;

signals:
    void possibleChanged(bool possible);
    void didStart();
    void didStop();
    void failedToStart(const PipError &error);

protected:
    explicit PipController(QObject *parent = nullptr);
};

// The platform's picture-in-picture service.
class PipPlatform
{
public:
    virtual ~PipPlatform() = default;

    virtual bool isPictureInPictureSupported() const = 0;
    virtual AppLifecycle &lifecycle() = 0;
    // A controller whose window shows `content`, started from `sourceView`. Both outlive it.
    virtual std::unique_ptr<PipController> makeController(QQuickItem *sourceView,
                                                          PipContentView *content) = 0;
};
