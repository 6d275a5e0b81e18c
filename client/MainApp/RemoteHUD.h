#pragma once

#include "DiagLog.h"
#include "HUDFrame.h"
#include "HUDPipViewController.h"

#include <Clock.h>
#include <PipPlatform.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>

#include <functional>
#include <map>
#include <memory>

// The process-wide controller of the floating overlay. Callers state what they want
// (desiredActive) and call applyDesired(); the controller reconciles that with the real
// window: it debounces start and stop requests by 1.2 s of uptime, waits for the app to
// become active and for starting to become possible, and re-checks on a back-off schedule
// that gives up after 12 checks. It also forwards frames and the layout to the content and
// reports the window's real size. Main thread; setLayout, show and refreshContent may be
// called from any thread.
class RemoteHUD final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteHUD)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool desiredActive READ desiredActive WRITE setDesiredActive NOTIFY desiredActiveChanged)
public:
    // The process's controller on the floating window of this machine; created on first use
    // (on the main thread) and never released.
    static RemoteHUD &shared();

    // A controller on `platform` (tests use their own).
    explicit RemoteHUD(PipPlatform &platform, QObject *parent = nullptr);
    ~RemoteHUD() override;

    bool desiredActive() const { return m_desiredActive; }
    void setDesiredActive(bool desired);
    // Picture-in-picture is running (between its start and its stop).
    bool isActive() const { return m_isActive; }
    QSizeF contentSize() const { return m_contentSize; }

    // Told every change of isActive, and every new real content size.
    std::function<void(bool active)> onActiveChange;
    std::function<void(const QSizeF &size)> onSizeChange;

    // Opens the overlay: desired, then reconciled (a login and the screens' overlay buttons).
    Q_INVOKABLE void open();
    // Closes the overlay: no longer desired, pending waits dropped.
    Q_INVOKABLE void stop();
    // The reconcile step; `reason` only goes to the log.
    Q_INVOKABLE void applyDesired(const QString &reason);
    // Binds the controller to the source view (called by PipSource).
    void configure(QQuickItem *sourceView);
    void setLayout(PipLayout layout);
    void show(const HUDFrame &frame);
    void refreshContent();
    // The content's size after a layout pass.
    void noteContentSize(const QSizeF &size);

    HUDPipViewController &contentViewController() { return m_contentVC; }
    PipController *controller() const { return m_controller.get(); }
    int reconcileTries() const { return m_reconcileTries; }

signals:
    void isActiveChanged(bool active);
    void desiredActiveChanged(bool desired);

private:
    void setActive(bool active);
    void waitForActive();
    void scheduleReconcile();
    void logDiag(const QString &tag) const;
    void releaseController();
    bool issueAllowed();
    int appState() const;

    PipPlatform &m_platform;
    std::unique_ptr<PipController> m_controller;
    HUDPipViewController m_contentVC;
    bool m_configured = false;
    QPointer<QQuickItem> m_boundSourceView;
    DiagLog m_log;
    QString m_lastLogged;
    bool m_isActive = false;
    QSizeF m_contentSize = QSizeF(0, 0);
    bool m_desiredActive = false;
    QMetaObject::Connection m_activeObserver;
    double m_lastIssueUptime = 0;
    QMetaObject::Connection m_possibleObservation;
    int m_reconcileTries = 0;
    // Back-off checks in flight; a fired check is dropped when the next one is scheduled.
    std::map<quint64, std::unique_ptr<ClockTimer>> m_checks;
    quint64 m_nextCheck = 0;
    quint64 m_firingCheck = 0;
};

// The source view of the overlay: a small dark-green item the app's window holds (1 point
// high, nearly transparent). Completing it binds RemoteHUD::shared() to it. Not final: QML
// creates its items through a subclass of the type.
class PipSource : public QQuickItem
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipSource)
public:
    explicit PipSource(QQuickItem *parent = nullptr);
    static QColor background();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
};
