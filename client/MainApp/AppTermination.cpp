#include "AppTermination.h"

#include "AppModel.h"
#include "QmlTypes.h"
#include "RemoteHUD.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

AppTermination::AppTermination(QObject *parent) : QObject(parent)
{
    // Qt quits on the last window closed only; the overlay is a window of its own.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, &AppTermination::terminate);
    // Any other way out (QCoreApplication::quit from elsewhere) still ends the session.
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_sessionEnded)
            return;
        endSession();
        QEventLoop grace;
        QTimer::singleShot(closeGraceMs, &grace, &QEventLoop::quit);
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
        RemoteHUD::shared().stop();
    }
}

void AppTermination::terminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    const bool hadSession = QmlTypes::existingAppModel() && QmlTypes::existingAppModel()->sessionID();
    endSession();
    // The uplink closes the socket on its own thread; give the close handshake its time.
    // exit() rather than quit(): quit() asks every window to close first, and the overlay's
    // floating window refuses, which would cancel the quit.
    QTimer::singleShot(hadSession ? closeGraceMs : 0, qGuiApp, [] { QCoreApplication::exit(0); });
}
