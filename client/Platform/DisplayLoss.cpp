/*
 * watch installs a message handler, a logging filter and SIGSEGV/SIGBUS handlers, and
 * watchTheApplicationsDisplay adds Xlib's I/O error handler. Each of these turns a lost display
 * into a call of the handler, or into exit status 1. Their shared state lives in globals: the
 * handlers, the previous message handler and filter, the warning rules, the connection's
 * descriptor and the local display socket. isGone polls the connection once it is known, and
 * before that probes the local display's socket.
 */
#include "DisplayLoss.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace {

DisplayLoss::Handler g_lost = nullptr;
DisplayLoss::FaultHandler g_faultOnTheLostDisplay = nullptr;
QtMessageHandler g_nextHandler = nullptr;
QLoggingCategory::CategoryFilter g_nextFilter = nullptr;
// Whether the logging rules keep the warnings of the categories that tell of the display.
std::atomic<bool> g_defaultWarningsWanted{true};
std::atomic<bool> g_xcbWarningsWanted{true};
// Set by the xcb "could not connect" warning; it makes a later qFatal count as a lost display and
// silences the platform's further qt.qpa messages.
std::atomic<bool> g_couldNotConnect{false};
// The application's connection once it has one.
std::atomic<int> g_connection{-1};
// The local display's socket ("/tmp/.X11-unix/X<n>"); empty for a display of another host.
sockaddr_un g_displaySocket{};
char g_displayName[64] = "";

bool isCategory(const char *name, const char *wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

void keepDisplayWarnings(QLoggingCategory *category)
{
    // The previous filter runs first so the user's rules apply; their verdict is recorded, then
    // warnings are forced on so the message reaches onMessage, which drops those the rules had
    // turned off.
    g_nextFilter(category);
    if (isCategory(category->categoryName(), "default"))
        g_defaultWarningsWanted = category->isWarningEnabled();
    else if (isCategory(category->categoryName(), "qt.qpa.xcb"))
        g_xcbWarningsWanted = category->isWarningEnabled();
    else
        return;
    category->setEnabled(QtWarningMsg, true);
}

void writeText(const char *text)
{
    // A raw write to fd 2, unbuffered and usable in a signal handler; a short or failed write is
    // ignored.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Async-signal-safe.
[[noreturn]] void endWithoutADisplay()
{
    // Only write and _exit, and _exit skips static destructors and atexit handlers.
    writeText("Tavrin: 无法连接到显示 ");
    writeText(g_displayName[0] ? g_displayName : "(DISPLAY 未设置)");
    writeText(" → 退出\n");
    ::_exit(1);
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The platform's set-up fails when the display went away during it, and ends the process.
    if (type == QtFatalMsg && (g_couldNotConnect || DisplayLoss::isGone())) {
        // No application connection yet means the display went away during set-up: the process
        // ends with its own line.
        if (g_connection < 0)
            endWithoutADisplay();
        g_lost();
    }
    const bool defaultWarning = type == QtWarningMsg && isCategory(context.category, "default");
    const bool xcbWarning = type == QtWarningMsg && isCategory(context.category, "qt.qpa.xcb");
    // Swallowed; only the flag remains.
    if (xcbWarning && message.startsWith(QLatin1String("could not connect to display"))) {
        g_couldNotConnect = true;
        return;
    }
    // What the platform's set-up says of it on the way there.
    if (g_couldNotConnect && context.category && std::strncmp(context.category, "qt.qpa.", 7) == 0)
        return;
    // Forwarded unless it is a warning of a watched category whose rules turned warnings off.
    if ((!defaultWarning || g_defaultWarningsWanted) && (!xcbWarning || g_xcbWarningsWanted))
        g_nextHandler(type, context, message);
    // Forwarded first, so the message is logged before the handler runs.
    if (defaultWarning && message.startsWith(QLatin1String("The X11 connection broke")))
        g_lost();
}

int onXlibIOError(Display *)
{
    g_lost();
    return 0;
}

extern "C" void onFault(int signal)
{
    // A fault while the display is gone ends with status 1; any other fault restores the default
    // action and re-raises, so it crashes as usual.
    if (DisplayLoss::isGone()) {
        if (const DisplayLoss::FaultHandler handler = g_faultOnTheLostDisplay)
            handler();
        if (g_connection < 0)
            endWithoutADisplay();
        writeText("Tavrin: 显示连接已断开 → 退出\n");
        ::_exit(1);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Reads ":<n>" or ":<n>.<screen>" (a local display) into g_displaySocket.
void noteTheDisplay()
{
    const char *name = std::getenv("DISPLAY");
    if (!name)
        return;
    // The final byte of the zeroed array is never written, so the copy stays terminated.
    std::strncpy(g_displayName, name, sizeof g_displayName - 1);
    // A host-qualified name like "host:0" leaves the socket unset, so serverRefusesConnections
    // returns false.
    if (name[0] != ':')
        return;
    char path[sizeof g_displaySocket.sun_path] = "/tmp/.X11-unix/X";
    size_t at = std::strlen(path);
    // ":1.0" copies "1" and stops at '.', giving "/tmp/.X11-unix/X1"; the bound keeps room for the
    // terminator.
    for (const char *c = name + 1; *c >= '0' && *c <= '9' && at + 1 < sizeof path; ++c)
        path[at++] = *c;
    path[at] = '\0';
    g_displaySocket.sun_family = AF_UNIX;
    std::memcpy(g_displaySocket.sun_path, path, at + 1);
}

// Whether the local display's server no longer takes connections. Async-signal-safe.
bool serverRefusesConnections()
{
    if (g_displaySocket.sun_family != AF_UNIX)
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    // Only a refused connection or a missing socket file counts; other errors, or a successful
    // connect, do not.
    const bool refused = ::connect(probe, reinterpret_cast<const sockaddr *>(&g_displaySocket), sizeof g_displaySocket) != 0
        && (errno == ECONNREFUSED || errno == ENOENT);
    ::close(probe);
    return refused;
}

} // namespace

void DisplayLoss::watch(Handler lost)
{
    g_lost = lost;
    noteTheDisplay();
    g_nextHandler = qInstallMessageHandler(onMessage);
    g_nextFilter = QLoggingCategory::installFilter(keepDisplayWarnings);
    // No SA_RESETHAND, so the handler stays installed; onFault resets the action itself before
    // re-raising.
    struct sigaction action = {};
    action.sa_handler = onFault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

void DisplayLoss::watchTheApplicationsDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display()) {
        XSetIOErrorHandler(onXlibIOError);
        // From here on isGone polls this descriptor instead of probing the socket.
        g_connection = ConnectionNumber(x11->display());
    }
}

void DisplayLoss::onFaultOnTheLostDisplay(FaultHandler handler)
{
    g_faultOnTheLostDisplay = handler;
}

bool DisplayLoss::isGone()
{
    const int fd = g_connection;
    if (fd < 0)
        return serverRefusesConnections();
    // A zero timeout makes this a check that never blocks and reads nothing: a peer hang-up gives
    // POLLRDHUP or POLLHUP, a closed descriptor POLLNVAL.
    pollfd connection{fd, POLLRDHUP, 0};
    return ::poll(&connection, 1, 0) > 0 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}
