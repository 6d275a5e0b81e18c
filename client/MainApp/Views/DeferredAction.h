#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class ClockTimer;

// Delayed work of a screen on the main queue, timed by the shared clock (a test clock in
// tests). Every schedule() fires once on its own; none cancels another.
class DeferredAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(DeferredAction)
public:
    explicit DeferredAction(QObject *parent = nullptr);
    ~DeferredAction() override;

    Q_INVOKABLE void schedule(double seconds);

signals:
    void fired();

private:
    std::vector<std::unique_ptr<ClockTimer>> m_timers;
};
