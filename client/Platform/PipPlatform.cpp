/*
 * Maps Qt's application state onto AppState and relays its changes as signals; the abstract
 * lifecycle, content-view and controller classes get their protected constructors here.
 * QtAppLifecycle reads the state once when built, then follows applicationStateChanged.
 */
#include "PipPlatform.h"

#include <QGuiApplication>

namespace {

AppState fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return AppState::active;
    case Qt::ApplicationInactive: return AppState::inactive;
    // Hidden and suspended both count as background.
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: return AppState::background;
    }
    return AppState::inactive;
}

} // namespace

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{
}

AppLifecycle::~AppLifecycle() = default;

QtAppLifecycle::QtAppLifecycle(QObject *parent)
    : AppLifecycle(parent)
    , m_state(fromQt(QGuiApplication::applicationState()))
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState qtState) {
                const AppState state = fromQt(qtState);
                // A repeated report is dropped, so didBecomeActive follows stateChanged(active)
                // once per change into the active state.
                if (state == m_state)
                    return;
                m_state = state;
                emit stateChanged(state);
                if (state == AppState::active)
                    emit didBecomeActive();
            });
}

AppState QtAppLifecycle::state() const
{
    return m_state;
}

PipContentView::PipContentView(QObject *parent)
    : QObject(parent)
{
}

PipContentView::~PipContentView() = default;

PipController::PipController(QObject *parent)
    : QObject(parent)
{
}

PipController::~PipController() = default;
