#include "AppTermination.h"

#include "AppModel.h"
#include "DiagFile.h"
#include "DiagLog.h"
#include "ExitDeadline.h"
#include "QmlTypes.h"
#include "RemoteHUD.h"
#include "StreamUplink.h"

#include <DisplayLoss.h>
#include <Keychain.h>

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

// The graceful end fits in the deadline: the close grace, then the keychain's thread let go of
// a store still asking the user, with time left for the rest of the end.
static_assert(AppTermination::closeGraceMs + int(Keychain::stopWaitMs) < ExitDeadline::processorMs);
// A keyring call that the end runs into (the main thread in it when the end is asked) gives up
// before the deadline, leaving time for the goodbye to a gateway that answers.
static_assert(Secrets::callTimeoutMs < ExitDeadline::processorMs);
// The uplink keeps a closed connection open for its close grace: the app waits for that.
static_assert(StreamUplink::closeGraceSeconds * 1000 < AppTermination::closeGraceMs);

// The app's end when the display goes away: who runs it (0 none yet, 1 the main thread, 2 another).
std::atomic<AppTermination *> g_displayLossEnd{nullptr};
std::atomic<int> g_displayLossEnder{0};
constexpr int mainThreadTakesOverMs = 200;

// Writes the day log out and ends the process before any static object is destroyed.
[[noreturn]] void endTheProcessNow()
{
    DiagFile::shared().flush();
    ::_exit(1);
}

[[noreturn]] void waitForever()
{
    for (;;)
        ::pause();
}

// A fault met after the display went away, before Xlib told anyone.
DiagFile::PreparedLine g_faultOnTheLostDisplay;

void endAfterAFaultOnTheLostDisplay()
{
    ExitDeadline::endNow(g_faultOnTheLostDisplay);
}

} // namespace

// Runs on the thread that met the display's loss, which never gets back to where it was. The
// main thread ends the app in order. Another thread (the scene graph's, in Xlib) hands that to
// the main thread; when the main thread does not take it over at once (it may be waiting for
// that very thread), it ends the session at the uplink itself. The exit deadline bounds all of
// it.
void onDisplayLost()
{
    ExitDeadline::arm();
    DiagLog::app(QStringLiteral("app")).warning(QStringLiteral("显示连接已断开 → 按退出流程结束"));
    AppTermination *termination = g_displayLossEnd;
    int none = 0;
    if (!termination) {
        if (g_displayLossEnder.compare_exchange_strong(none, 1))
            endTheProcessNow();
        waitForever();
    }
    if (QThread::currentThread() == termination->thread()) {
        if (g_displayLossEnder.compare_exchange_strong(none, 1))
            termination->endWithoutTheDisplay();
        waitForever();
    }
    QMetaObject::invokeMethod(termination, [termination] {
        int none = 0;
        if (g_displayLossEnder.compare_exchange_strong(none, 1))
            termination->endWithoutTheDisplay();
    }, Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::milliseconds(mainThreadTakesOverMs));
    if (!g_displayLossEnder.compare_exchange_strong(none, 2))
        waitForever();
    if (AppModel *model = QmlTypes::existingAppModel()) {
        model->endSessionAtTheUplink(QStringLiteral("App 退出"));
        AppTermination::waitForTheUplink(*model);
    }
    endTheProcessNow();
}

void AppTermination::catchDisplayLoss()
{
    DisplayLoss::watch(onDisplayLost);
}

void AppTermination::endInOrderOnDisplayLoss()
{
    g_displayLossEnd = this;
    DisplayLoss::watchTheApplicationsDisplay();
    g_faultOnTheLostDisplay = DiagLog::app(QStringLiteral("app")).preparedWarning(QStringLiteral("显示连接已断开,图形库随之出错 → 直接结束"));
    DisplayLoss::onFaultOnTheLostDisplay(endAfterAFaultOnTheLostDisplay);
}

void AppTermination::endIfTheDisplayIsGone()
{
    if (DisplayLoss::isGone())
        onDisplayLost();
}

void AppTermination::endWithoutTheDisplay()
{
    if (AppModel *model = QmlTypes::existingAppModel()) {
        // The overlay is not turned off: its window was on the display that went away.
        if (!m_sessionEnded) {
            m_sessionEnded = true;
            model->endSession(QStringLiteral("App 退出"), true);
            model->flushSettings();
        }
        waitForTheUplink(*model);
        delete model; // stops its threads in order
    }
    endTheProcessNow();
}

// Blocks until the uplink's connections have closed, at most the close grace.
void AppTermination::waitForTheUplink(AppModel &model)
{
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    model.whenUplinkClosed([closed] { closed->set_value(); });
    done.wait_for(std::chrono::milliseconds(closeGraceMs));
}

AppTermination::~AppTermination()
{
    AppTermination *self = this;
    g_displayLossEnd.compare_exchange_strong(self, nullptr);
}

AppTermination::AppTermination(QObject *parent) : QObject(parent)
{
    // Qt quits on the last window closed only; the overlay is a window of its own.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, &AppTermination::terminate);
    // Any other way out (QCoreApplication::quit from elsewhere) still ends the session.
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_sessionEnded)
            return;
        ExitDeadline::arm();
        endSession();
        QEventLoop grace;
        afterTheUplinkClosed(&grace, [&grace] { grace.quit(); });
        grace.exec();
    });
}

void AppTermination::watch(QWindow *window)
{
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_mainWindow = window;
    if (window)
        window->installEventFilter(this);
}

bool AppTermination::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainWindow && event->type() == QEvent::Close)
        terminate();
    return QObject::eventFilter(watched, event);
}

void AppTermination::endSession()
{
    m_sessionEnded = true;
    // The unavailable screens never create the model: then there is nothing to end.
    if (AppModel *model = QmlTypes::existingAppModel()) {
        model->endSession(QStringLiteral("App 退出"), true);
        model->flushSettings();
        RemoteHUD::shared().stop();
    }
}

void AppTermination::terminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    ExitDeadline::arm();
    endSession();
    // exit() rather than quit(): quit() asks every window to close first, and the overlay's
    // floating window refuses, which would cancel the quit.
    afterTheUplinkClosed(qGuiApp, [] { QCoreApplication::exit(0); });
}

// The uplink closes the socket on its own thread: `then` runs on the thread of `context` once
// the gateway has ended the connection too, or after the close grace, whichever comes first.
void AppTermination::afterTheUplinkClosed(QObject *context, std::function<void()> then)
{
    AppModel *model = QmlTypes::existingAppModel();
    if (!model) {
        QTimer::singleShot(0, context, then);
        return;
    }
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    auto run = [once] {
        if (*once)
            std::exchange(*once, nullptr)();
    };
    QTimer::singleShot(closeGraceMs, context, run);
    // Through the model, which lives on the main thread for as long as the uplink's thread runs.
    model->whenUplinkClosed([model, run] { QMetaObject::invokeMethod(model, run, Qt::QueuedConnection); });
}
