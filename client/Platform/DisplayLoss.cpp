#include "DisplayLoss.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <cstring>

#include <X11/Xlib.h>

namespace {

DisplayLoss::Handler g_lost = nullptr;
QtMessageHandler g_nextHandler = nullptr;
QLoggingCategory::CategoryFilter g_nextFilter = nullptr;
// Whether the logging rules keep the default category's warnings.
std::atomic<bool> g_defaultWarningsWanted{true};

bool isDefaultCategory(const char *name)
{
    return name && std::strcmp(name, "default") == 0;
}

void keepDefaultWarnings(QLoggingCategory *category)
{
    g_nextFilter(category);
    if (!isDefaultCategory(category->categoryName()))
        return;
    g_defaultWarningsWanted = category->isWarningEnabled();
    category->setEnabled(QtWarningMsg, true);
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool defaultWarning = type == QtWarningMsg && isDefaultCategory(context.category);
    if (!defaultWarning || g_defaultWarningsWanted)
        g_nextHandler(type, context, message);
    if (defaultWarning && message.startsWith(QLatin1String("The X11 connection broke")))
        g_lost();
}

int onXlibIOError(Display *)
{
    g_lost();
    return 0;
}

} // namespace

void DisplayLoss::watch(Handler lost)
{
    g_lost = lost;
    g_nextHandler = qInstallMessageHandler(onMessage);
    g_nextFilter = QLoggingCategory::installFilter(keepDefaultWarnings);
}

void DisplayLoss::watchTheApplicationsDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display())
        XSetIOErrorHandler(onXlibIOError);
}
