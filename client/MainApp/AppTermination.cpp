#include "AppTermination.h"

#include "AppModel.h"
#include "DiagFile.h"
#include "DiagLog.h"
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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <ctime>
#include <dirent.h>
#include <iterator>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

// The exit deadline's countdown runs on a thread of its own, blocked on a pipe until
// armExitDeadline() writes to it. Once it fires, a helper thread that waits from the start
// writes the day log out, and the countdown waits for it (at most dayLogFlushMs) on a pipe.
int g_deadlinePipe[2] = {-1, -1};
int g_flushAskedPipe[2] = {-1, -1};
int g_flushedPipe[2] = {-1, -1};
std::atomic<bool> g_deadlineArmed{false};

// The graceful end fits in the deadline: the close grace, then the keychain's thread let go of
// a store still asking the user, with time left for the rest of the end.
static_assert(AppTermination::closeGraceMs + int(Keychain::stopWaitMs) < AppTermination::exitDeadlineMs);
// The uplink keeps a closed connection open for its close grace: the app waits for that.
static_assert(StreamUplink::closeGraceSeconds * 1000 < AppTermination::closeGraceMs);

void waitForAByte(int fd)
{
    char byte;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

void writeAByte(int fd)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

long long monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// How long the process's threads have waited for a processor since the first look, added up
// over them, from the scheduler's statistics in /proc/self/task; threads it first sees later
// count from their start. Plain system calls only: no lock, no allocation.
class ProcessorWait
{
public:
    long long look()
    {
        const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tasks < 0)
            return m_total;
        alignas(dirent64) char entries[4096];
        long n;
        while ((n = ::getdents64(tasks, entries, sizeof entries)) > 0) {
            for (long at = 0; at < n;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
                at += entry->d_reclen;
                if (entry->d_name[0] != '.')
                    note(tasks, entry->d_name);
            }
        }
        ::close(tasks);
        m_looked = true;
        return m_total;
    }

private:
    struct Thread
    {
        long long tid = 0;
        long long waitedNs = 0;
    };

    void note(int tasks, const char *tid)
    {
        char path[64];
        size_t length = 0;
        for (const char *c = tid; *c && length < 40; ++c)
            path[length++] = *c;
        for (const char *c = "/schedstat"; *c; ++c)
            path[length++] = *c;
        path[length] = '\0';
        const int fd = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char text[96];
        const ssize_t n = ::read(fd, text, sizeof text);
        ::close(fd);
        // "<time run> <time waited> <slices>", in nanoseconds.
        ssize_t i = 0;
        while (i < n && text[i] != ' ')
            ++i;
        long long waited = 0;
        for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            waited = waited * 10 + (text[i] - '0');
        long long id = 0;
        for (const char *c = tid; *c >= '0' && *c <= '9'; ++c)
            id = id * 10 + (*c - '0');
        for (int k = 0; k < m_count; ++k) {
            if (m_threads[k].tid == id) {
                m_total += std::max(0LL, waited - m_threads[k].waitedNs);
                m_threads[k].waitedNs = waited;
                return;
            }
        }
        if (m_count == int(std::size(m_threads)))
            return;
        m_threads[m_count++] = {id, waited};
        if (m_looked)
            m_total += waited;
    }

    Thread m_threads[512];
    int m_count = 0;
    long long m_total = 0;
    bool m_looked = false;
};

// Returns once exitDeadlineMs have passed in which the process's threads were not kept waiting
// for a processor (and exitDeadlineCeilingMs at the latest): a starved machine delays the
// deadline as much as it delays the threads that end the app, while a process whose end is held
// (a thread blocked, stopped, waiting for a lock) does not delay it. Plain system calls only.
void waitOutTheDeadline()
{
    const long long start = monotonicNs();
    ProcessorWait waited;
    waited.look();
    for (;;) {
        const long long due = std::min(start + AppTermination::exitDeadlineMs * 1'000'000LL + waited.look(),
                                       start + AppTermination::exitDeadlineCeilingMs * 1'000'000LL);
        const long long left = due - monotonicNs();
        if (left <= 0)
            return;
        const long long step = std::min(left, 100'000'000LL); // looks again at least every 0.1 s
        const timespec pause{time_t(step / 1'000'000'000LL), long(step % 1'000'000'000LL)};
        ::nanosleep(&pause, nullptr);
    }
}

// Plain system calls only.
[[noreturn]] void endAtTheDeadline(const DiagFile::PreparedLine &forcedEnd)
{
    static const char message[] = "Tavrin: 退出超时，强制结束\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
    writeAByte(g_flushAskedPipe[1]);
    pollfd flushed{g_flushedPipe[0], POLLIN, 0};
    while (::poll(&flushed, 1, AppTermination::dayLogFlushMs) < 0 && errno == EINTR) {
    }
    forcedEnd.write();
    ::_exit(1);
}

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

} // namespace

// Runs on the thread that met the display's loss, which never gets back to where it was. The
// main thread ends the app in order. Another thread (the scene graph's, in Xlib) hands that to
// the main thread; when the main thread does not take it over at once (it may be waiting for
// that very thread), it ends the session at the uplink itself. The exit deadline bounds all of
// it.
void endInOrderWhenTheDisplayWentAway()
{
    AppTermination::armExitDeadline();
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
            termination->endAfterTheDisplayWentAway();
        waitForever();
    }
    QMetaObject::invokeMethod(termination, [termination] {
        int none = 0;
        if (g_displayLossEnder.compare_exchange_strong(none, 1))
            termination->endAfterTheDisplayWentAway();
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

void AppTermination::watchTheDisplay()
{
    DisplayLoss::watch(endInOrderWhenTheDisplayWentAway);
}

void AppTermination::endInOrderWhenTheDisplayGoesAway()
{
    g_displayLossEnd = this;
    DisplayLoss::watchTheApplicationsDisplay();
}

void AppTermination::endAfterTheDisplayWentAway()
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

void AppTermination::enableExitDeadline()
{
    static const bool started = [] {
        if (::pipe2(g_deadlinePipe, O_CLOEXEC) != 0 || ::pipe2(g_flushAskedPipe, O_CLOEXEC) != 0
            || ::pipe2(g_flushedPipe, O_CLOEXEC) != 0)
            return false;
        std::thread([] {
            waitForAByte(g_flushAskedPipe[0]);
            DiagFile::shared().flush();
            writeAByte(g_flushedPipe[1]);
        }).detach();
        std::thread([forcedEnd = DiagLog::app(QStringLiteral("app")).preparedWarning(QStringLiteral("退出超时，强制结束"))] {
            waitForAByte(g_deadlinePipe[0]);
            waitOutTheDeadline();
            endAtTheDeadline(forcedEnd);
        }).detach();
        return true;
    }();
    Q_UNUSED(started);
}

void AppTermination::armExitDeadline()
{
    if (g_deadlinePipe[1] < 0 || g_deadlineArmed.exchange(true))
        return;
    writeAByte(g_deadlinePipe[1]);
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
        armExitDeadline();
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
    armExitDeadline();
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
