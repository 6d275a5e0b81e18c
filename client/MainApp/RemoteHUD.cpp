/*
 * Keeps a picture-in-picture overlay, run by a PipController from a PipPlatform, in line with the
 * desired flag. applyDesired is the one reconcile step. It is entered from open and stop, from
 * configure, from didStart, from the app becoming active, from the possible flag turning true and
 * from back-off checks scheduled on Clock. Each path may schedule another check until the try
 * count passes its limit. Starts and stops are debounced. Frames, layout and refresh calls are
 * forwarded to the content controller on the object's own thread. PipSource binds the shared
 * instance to itself when QML completes it.
 */
#include "RemoteHUD.h"

#include <AudioSession.h>
#include <PipWindow.h>

#include <QCoreApplication>
#include <QSGSimpleRectNode>
#include <QThread>

#include <cmath>

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Re-check delays of the back-off, by number of checks already scheduled.
double reconcileDelay(int tries)
{
    // For example, tries 2 waits 0.25 s, and tries 7 waits 0.7 s.
    static constexpr double first[] = {0.15, 0.15, 0.25, 0.4, 0.55};
    return tries < 5 ? first[tries] : 0.7;
}

// Characters of a frame's text and of its detail that its day-log line carries.
constexpr qsizetype loggedChars = 200;

// A start or stop is sent only when strictly more than 1.2 s of uptime have passed since the last
// one. For example, after an issue at 10.0 s, a request at 11.0 s is refused and one at 11.3 s is
// allowed.
constexpr double debounceSeconds = 1.2;
// scheduleReconcile gives up only when the count exceeds this value. Counts 0 through 11 each
// schedule a check, which makes 12 checks in total.
constexpr int maximumReconcileTries = 11;

} // namespace

RemoteHUD &RemoteHUD::shared()
{
    // The static local is initialised once. The instance has no parent and is never deleted.
    static RemoteHUD *instance = [] {
        Q_ASSERT_X(!QCoreApplication::instance()
                       || QThread::currentThread() == QCoreApplication::instance()->thread(),
                   "RemoteHUD::shared", "first use must be on the main thread");
        return new RemoteHUD(PipWindowPlatform::shared());
    }();
    return *instance;
}

RemoteHUD::RemoteHUD(PipPlatform &platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_contentVC(this)
    , m_log(DiagLog::app(QStringLiteral("pip")))
{
    // Every layout pass of the content reports its size here.
    m_contentVC.onLayout = [this](const QSizeF &size) { noteContentSize(size); };
}

RemoteHUD::~RemoteHUD()
{
    // The timers are destroyed first because their callbacks capture this.
    m_checks.clear();
    // Nothing the controller emits from this point on reaches this object, which is being torn
    // down.
    if (m_controller)
        disconnect(m_controller.get(), nullptr, this, nullptr);
}

void RemoteHUD::setDesiredActive(bool desired)
{
    if (m_desiredActive == desired)
        return;
    m_desiredActive = desired;
    emit desiredActiveChanged(desired);
}

void RemoteHUD::setActive(bool active)
{
    // The signal fires only on a change, but the callback is called on every call, repeated values
    // included.
    const bool changed = m_isActive != active;
    m_isActive = active;
    if (changed)
        emit isActiveChanged(active);
    if (onActiveChange)
        onActiveChange(active);
}

int RemoteHUD::appState() const
{
    return int(m_platform.lifecycle().state());
}

void RemoteHUD::open()
{
    setDesiredActive(true);
    applyDesired(QStringLiteral("打开悬浮窗"));
}

void RemoteHUD::stop()
{
    setDesiredActive(false);
    if (m_activeObserver) {
        disconnect(m_activeObserver);
        m_activeObserver = {};
    }
    // Dropping both waits keeps a later activation or possible change from re-running the close.
    // Resetting the count gives the close a full back-off.
    disconnect(m_possibleObservation);
    m_possibleObservation = {};
    m_reconcileTries = 0;
    applyDesired(QStringLiteral("关闭悬浮窗"));
}

void RemoteHUD::configure(QQuickItem *sourceView)
{
    // Re-completing the same view with a live controller is a no-op.
    if (m_configured && m_controller && m_boundSourceView == sourceView)
        return;
    // Nothing is bound in this case, so m_controller stays null and applyDesired only logs.
    if (!m_platform.isPictureInPictureSupported()) {
        m_log.log(QStringLiteral("设备不支持画中画"));
        return;
    }
    if (m_controller) {
        releaseController();
        // The old controller's didStop can no longer arrive once it is released, so the inactive
        // state is set here.
        if (m_isActive)
            setActive(false);
        m_log.log(QStringLiteral("源视图已更换 → 重新绑定"));
    }

    // Audio-session errors do not keep the overlay from working.
    AudioSession &audio = AudioSession::shared();
    audio.setCategory(AudioSession::Category::playback, AudioSession::Mode::moviePlayback, true);
    audio.setActive(true);

    // The content view must exist before the controller is made over it.
    m_contentVC.loadViewIfNeeded();
    m_controller = m_platform.makeController(sourceView, &m_contentVC);
    // Automatic start stays off until applyDesired sets it from the desired flag.
    m_controller->setCanStartPictureInPictureAutomaticallyFromInline(false);
    PipController *controller = m_controller.get();
    connect(controller, &PipController::failedToStart, this, [this](const PipError &error) {
        m_log.log(QStringLiteral("启动失败: ") + error.localizedDescription + QStringLiteral(" domain=")
                  + error.domain + QStringLiteral(" code=") + QString::number(error.code));
        logDiag(QStringLiteral("失败时"));
        scheduleReconcile();
    });
    connect(controller, &PipController::didStart, this, [this] {
        setActive(true);
        // Handles a stop that was requested while the start was still pending: the overlay is
        // closed right away.
        if (!m_desiredActive)
            applyDesired(QStringLiteral("启动期间已关闭"));
        m_log.log(QStringLiteral("已开始悬浮"));
    });
    connect(controller, &PipController::didStop, this, [this] {
        setActive(false);
        m_log.log(QStringLiteral("已关闭悬浮"));
    });

    m_boundSourceView = sourceView;
    m_configured = true;
    m_log.log(QStringLiteral("已配置"));
    // A desire recorded before binding, which applyDesired only logged, is acted on now.
    if (m_desiredActive)
        applyDesired(QStringLiteral("源视图配置完成"));
}

// Unbinds the old controller: no more callbacks from it (nor from a pending observation of
// its possible flag, which would otherwise keep the new controller's flag unobserved).
void RemoteHUD::releaseController()
{
    // release() leaves m_controller null, so the old controller is owned here until deleteLater
    // frees it from the event loop.
    PipController *old = m_controller.release();
    disconnect(old, nullptr, this, nullptr);
    m_possibleObservation = {};
    old->setCanStartPictureInPictureAutomaticallyFromInline(false);
    if (old->isPictureInPictureActive())
        old->stopPictureInPicture();
    old->deleteLater();
}

bool RemoteHUD::issueAllowed()
{
    const double now = Clock::shared().uptime();
    // The negation also refuses when the difference is NaN.
    if (!(now - m_lastIssueUptime > debounceSeconds))
        return false;
    m_lastIssueUptime = now;
    return true;
}

void RemoteHUD::applyDesired(const QString &reason)
{
    if (!m_controller) {
        m_log.log(QStringLiteral("未配置(") + reason + QLatin1Char(')'));
        return;
    }
    // Automatic start follows the desire on every pass.
    m_controller->setCanStartPictureInPictureAutomaticallyFromInline(m_desiredActive);
    // When the window already matches, the back-off count resets and no further check is
    // scheduled.
    if (m_controller->isPictureInPictureActive() == m_desiredActive) {
        m_reconcileTries = 0;
        return;
    }

    if (!m_desiredActive) {
        m_log.log(QStringLiteral("stop 尝试(") + reason + QStringLiteral(") 应用状态=")
                  + QString::number(appState()));
        // If the debounce refuses, nothing is sent now. The wait and the scheduled check retry the
        // stop later.
        if (issueAllowed())
            m_controller->stopPictureInPicture();
        waitForActive();
        scheduleReconcile();
        return;
    }

    // While the app is not active, no start is sent. The wait re-applies the desire once the app
    // becomes active.
    if (appState() != int(AppState::active)) {
        m_log.log(QStringLiteral("暂不启动(应用状态=") + QString::number(appState())
                  + QStringLiteral(",AVKit 会拒)→ 等回到前台"));
        waitForActive();
        scheduleReconcile();
    } else if (m_controller->isPictureInPicturePossible()) {
        logDiag(QStringLiteral("start 前(") + reason + QLatin1Char(')'));
        if (issueAllowed())
            m_controller->startPictureInPicture();
        waitForActive();
        scheduleReconcile();
    } else {
        m_log.log(QStringLiteral("possible=false(AVKit 还没准备好)→ KVO 等它翻 true"));
        // Only one observation is installed at a time. releaseController and the callback clear
        // the handle.
        if (!m_possibleObservation) {
            m_possibleObservation = connect(m_controller.get(), &PipController::possibleChanged, this,
                                            [this](bool possible) {
                if (!possible)
                    return;
                // Queued so the reconcile runs after the controller's notification has returned.
                QMetaObject::invokeMethod(this, [this] {
                    disconnect(m_possibleObservation);
                    m_possibleObservation = {};
                    // Clearing the last issue time lets the start go through the debounce as soon
                    // as starting becomes possible.
                    m_lastIssueUptime = 0;
                    applyDesired(QStringLiteral("possible就绪"));
                }, Qt::QueuedConnection);
            });
        }
        scheduleReconcile();
    }
}

void RemoteHUD::waitForActive()
{
    // One wait at a time. The handler disconnects itself before re-applying, so applyDesired can
    // install a new wait.
    if (m_activeObserver)
        return;
    m_activeObserver = connect(&m_platform.lifecycle(), &AppLifecycle::didBecomeActive, this, [this] {
        disconnect(m_activeObserver);
        m_activeObserver = {};
        applyDesired(QStringLiteral("回前台补启动"));
    });
}

void RemoteHUD::scheduleReconcile()
{
    const int tries = m_reconcileTries;
    if (tries > maximumReconcileTries) {
        logDiag(QStringLiteral("追平放弃(意图=") + flag(m_desiredActive) + QLatin1Char(')'));
        m_reconcileTries = 0;
        return;
    }
    m_reconcileTries = tries + 1;

    // Spent timers are pruned, except the one currently firing. This call may come from inside
    // that timer's callback, and erasing it would destroy the running callback.
    for (auto it = m_checks.begin(); it != m_checks.end();) {
        if (it->first != m_firingCheck && !it->second->isActive())
            it = m_checks.erase(it);
        else
            ++it;
    }
    // Ids start at 1, so a m_firingCheck of 0 means no check is running.
    const quint64 id = ++m_nextCheck;
    m_checks[id] = Clock::shared().after(this, reconcileDelay(tries), [this, id] {
        m_firingCheck = id;
        // With no controller, the check does nothing, and the count is left as it is.
        if (m_controller) {
            if (m_controller->isPictureInPictureActive() != m_desiredActive)
                applyDesired(QStringLiteral("追平") + QString::number(m_reconcileTries));
            else
                m_reconcileTries = 0;
        }
        m_firingCheck = 0;
    });
}

void RemoteHUD::logDiag(const QString &tag) const
{
    const bool possible = m_controller && m_controller->isPictureInPicturePossible();
    const bool active = m_controller && m_controller->isPictureInPictureActive();
    // False when the view has been destroyed, since the guarded pointer is then null, or when it
    // is not in a window.
    const bool inWindow = m_boundSourceView && m_boundSourceView->window();
    const AudioSession &audio = AudioSession::shared();
    m_log.log(tag + QStringLiteral(": possible=") + flag(possible) + QStringLiteral(" active=")
              + flag(active) + QStringLiteral(" 源视图在窗口=") + flag(inWindow)
              + QStringLiteral(" 应用状态=") + QString::number(appState())
              + QStringLiteral(" 音频类别=") + AudioSession::categoryName(audio.category())
              + QStringLiteral(" 其他音频在放=") + flag(audio.isOtherAudioPlaying()));
}

void RemoteHUD::setLayout(PipLayout layout)
{
    // A call from another thread is re-posted to the object's thread, with the layout copied into
    // the lambda.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, layout] { setLayout(layout); }, Qt::QueuedConnection);
        return;
    }
    if (m_contentVC.layoutMode() == layout)
        return;
    m_contentVC.setLayoutMode(layout);
    m_log.log(QStringLiteral("悬浮窗版式 → ")
              + (layout == PipLayout::strip ? QStringLiteral("菠萝顶部长条 7:1")
                                            : QStringLiteral("德州方块 4:3")));
}

void RemoteHUD::show(const HUDFrame &frame)
{
    if (QThread::currentThread() != thread()) {
        // The frame is copied into the queued call.
        QMetaObject::invokeMethod(this, [this, frame] { show(frame); }, Qt::QueuedConnection);
        return;
    }
    m_contentVC.show(frame);

    const QString state = pipStateRawValue(frame.state);
    // The source is not part of the key, so a frame that differs only in its source is shown but
    // not logged again.
    const QString key = state + QLatin1Char('|') + frame.text + QLatin1Char('|') + frame.detail;
    if (key == m_lastLogged)
        return;
    m_lastLogged = key;
    QString line = QStringLiteral("悬浮窗 ") + state + QStringLiteral(" 「") + HUDFrame::cutText(frame.text, loggedChars)
        + QStringLiteral("」");
    if (!frame.detail.isEmpty())
        line += QStringLiteral(" 副=") + HUDFrame::cutText(frame.detail, loggedChars);
    line += frame.source.isServer()
                ? QStringLiteral("(服务器 gen=") + QString::number(frame.source.generation) + QLatin1Char(')')
                : QStringLiteral("(本机)");
    m_log.log(line);
}

void RemoteHUD::refreshContent()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { refreshContent(); }, Qt::QueuedConnection);
        return;
    }
    m_contentVC.refresh();
}

void RemoteHUD::noteContentSize(const QSizeF &size)
{
    // Sizes that are not laid out yet or not finite are ignored.
    if (!PipContentSize::laidOut(size) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    // Exact comparison, so onSizeChange runs once per distinct size.
    if (size.width() == m_contentSize.width() && size.height() == m_contentSize.height())
        return;
    m_contentSize = size;
    // The log rounds to whole points. For example, 320.4 × 45.6 is written as 320×46.
    m_log.log(QStringLiteral("悬浮窗实际尺寸 ") + QString::number(std::lround(size.width()))
              + QStringLiteral("×") + QString::number(std::lround(size.height())) + QStringLiteral(" pt")
              + (PipContentSize::smallest(size) ? QStringLiteral("(最小档)") : QString()));
    if (onSizeChange)
        onSizeChange(size);
}

PipSource::PipSource(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without ItemHasContents, updatePaintNode is never called.
    setFlag(ItemHasContents);
    setImplicitHeight(1);
}

QColor PipSource::background()
{
    return QColor::fromRgbF(0.05f, 0.24f, 0.18f, 1.0f);
}

void PipSource::componentComplete()
{
    // The base runs first so the item has finished its QML setup before it is bound.
    QQuickItem::componentComplete();
    RemoteHUD::shared().configure(this);
}

QSGNode *PipSource::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    auto *rect = static_cast<QSGSimpleRectNode *>(node);
    // The colour is set only when the node is first created. Later passes reuse the node.
    if (!rect)
        rect = new QSGSimpleRectNode(boundingRect(), background());
    // Reset on every pass so the rectangle follows the item's current size.
    rect->setRect(boundingRect());
    return rect;
}
