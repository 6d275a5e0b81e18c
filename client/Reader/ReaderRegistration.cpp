/*
 * Once accessibility turns on, this watches who owns the registry's name on the bridge's
 * connection and sends each later owner an Embed call for the app's root. The constructor
 * registers for activation changes, and the first suitable activation creates the single watcher
 * whose handler decides when to embed.
 */
#include "ReaderRegistration.h"

#include "ReaderBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>

#include <utility>

namespace {
const QString registryName = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
} // namespace

ReaderRegistration::ReaderRegistration()
{
    QAccessible::installActivationObserver(this);
}

ReaderRegistration::~ReaderRegistration()
{
    QAccessible::removeActivationObserver(this);
}

void ReaderRegistration::accessibilityActiveChanged(bool active)
{
    const QDBusConnection bridge = ReaderBus::bridgeConnection();
    // The watcher is made at most once. A later activation, or one while the bridge is not
    // connected, does nothing.
    if (!active || m_registry || !bridge.isConnected())
        return;
    m_registry = std::make_unique<QDBusServiceWatcher>(registryName, bridge, QDBusServiceWatcher::WatchForOwnerChange);
    // Example: the owner leaves, so m_gone becomes true. A new owner then arrives with an empty
    // before; exchange returns true and clears m_gone, so embed runs once.
    connect(m_registry.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &before, const QString &owner) {
                // The registry that first comes (started by the bridge's own call) knows the app.
                if (owner.isEmpty())
                    m_gone = true;
                else if (std::exchange(m_gone, false) || !before.isEmpty())
                    embed();
            });
}

void ReaderRegistration::embed()
{
    const QDBusConnection bridge = ReaderBus::bridgeConnection();
    // The app's root as the registry knows an application: its connection and the root's path.
    QDBusArgument root;
    root.beginStructure();
    root << bridge.baseService() << QDBusObjectPath(rootPath);
    root.endStructure();
    QDBusMessage embed = QDBusMessage::createMethodCall(registryName, rootPath, QStringLiteral("org.a11y.atspi.Socket"),
                                                        QStringLiteral("Embed"));
    embed << QVariant::fromValue(root);
    bridge.asyncCall(embed);
}
