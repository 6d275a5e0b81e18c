#pragma once

#include <QAccessible>
#include <QObject>

#include <memory>

class QDBusServiceWatcher;

// Makes the app known to an accessibility registry that comes back. Qt's bridge tells the
// registry of the app once, as it connects; a registry that dies and is started again (the
// accessibility bus starts it for the next call to it) knows no app until each tells it again,
// and a screen reader that starts then does not find the app. Once the bridge is on, this
// watches who owns the registry's name on the bridge's connection and tells each new owner of
// the app as the bridge did, without waiting for its answer.
class ReaderRegistration final : public QObject, public QAccessible::ActivationObserver
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderRegistration)
public:
    ReaderRegistration();
    ~ReaderRegistration() override;

    void accessibilityActiveChanged(bool active) override;

private:
    void embed();

    std::unique_ptr<QDBusServiceWatcher> m_registry;
    // The registry's name has had no owner since it was last told of the app.
    bool m_gone = false;
};
