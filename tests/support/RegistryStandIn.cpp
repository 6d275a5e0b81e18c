/*
 * Runs a private dbus-daemon as the accessibility bus and registers on it, under
 * org.a11y.atspi.Registry, a virtual object whose handler answers Embed and records each
 * NotifyListenersSync key call. A second object on the session bus answers GetAddress at
 * /org/a11y/bus with the private bus's address. Each key call's position since the last reset()
 * decides its answer: never, held in m_waiting until answerHeldBack(), or sent after answerMs.
 * start() must run before any of this.
 */
#include "RegistryStandIn.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTimer>

#include <functional>

namespace {
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString controllerPath = QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller");
// How soon a call is answered when it is answered at once: as soon as a registry with a
// reader that answers at once does.
constexpr int answerMs = 5;
// Each stand-in's connections have names of their own.
int standIns = 0;
} // namespace

// Every call to one connection's objects, handed to a function.
class RegistryStandIn::Registry final : public QDBusVirtualObject
{
public:
    using Handler = std::function<bool(const QDBusMessage &, const QDBusConnection &)>;
    // Every message to this connection's registered paths goes to the handler; its bool return is
    // handed straight back to Qt as whether the message was handled.
    explicit Registry(Handler handler) : m_handler(std::move(handler)) {}

    // Offers no introspection data, so callers must already know the methods.
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        return m_handler(message, connection);
    }

private:
    Handler m_handler;
};

RegistryStandIn::RegistryStandIn()
    : m_name(QStringLiteral("tavrin.registrystandin%1").arg(++standIns))
{
}

RegistryStandIn::~RegistryStandIn()
{
    m_registry.reset();
    m_launcher.reset();
    if (!m_registryName.isEmpty())
        QDBusConnection::disconnectFromBus(m_registryName);
    if (!m_sessionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_sessionName);
    // The daemon was started with --nofork, so m_bus is the daemon itself and killing it ends the
    // bus.
    m_bus.kill();
    m_bus.waitForFinished(5000);
}

bool RegistryStandIn::start(const QString &sessionBusAddress)
{
    if (!m_folder.isValid())
        return false;
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig>\n"
                                "  <type>accessibility</type>\n"
                                "  <listen>unix:path=%1</listen>\n"
                                "  <auth>EXTERNAL</auth>\n"
                                "  <policy context=\"default\">\n"
                                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                "    <allow eavesdrop=\"true\"/>\n"
                                "    <allow own=\"*\"/>\n"
                                "  </policy>\n"
                                "</busconfig>\n")
                     .arg(m_folder.filePath(QStringLiteral("bus")))
                     .toUtf8());
    config.close();
    m_bus.setStandardErrorFile(QProcess::nullDevice());
    // --print-address=1 makes the daemon write its address as the first line on standard output,
    // read below.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(-1))
        return false;
    // Waits without a limit for a whole line; it stops only when the daemon ends or its output
    // fails.
    while (!m_bus.canReadLine()) {
        if (!m_bus.waitForReadyRead(-1))
            return false;
    }
    m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());
    if (!startRegistry())
        return false;

    // What at-spi's bus launcher answers on the session bus: where the accessibility bus is.
    m_sessionName = m_name + QStringLiteral(".session");
    // A named connection of its own, so the destructor can close it without touching this
    // process's default session connection.
    QDBusConnection session = QDBusConnection::connectToBus(sessionBusAddress, m_sessionName);
    m_launcher = std::make_unique<Registry>([this](const QDBusMessage &message, const QDBusConnection &connection) {
        if (message.member() != QLatin1String("GetAddress"))
            return false;
        return connection.send(message.createReply(m_busAddress));
    });
    // The well-known name is asked for only once the object is in place.
    return session.isConnected() && session.registerVirtualObject(QStringLiteral("/org/a11y/bus"), m_launcher.get())
        && session.registerService(QStringLiteral("org.a11y.Bus"));
}

bool RegistryStandIn::startRegistry()
{
    // Each start takes a fresh connection name: "…registry1" at start(), "…registry2" after the
    // first restart().
    m_registryName = m_name + QStringLiteral(".registry%1").arg(++m_registryStarts);
    QDBusConnection registry = QDBusConnection::connectToBus(m_busAddress, m_registryName);
    m_registry = std::make_unique<Registry>(
        [this](const QDBusMessage &message, const QDBusConnection &connection) { return handle(message, connection); });
    // SubPath lets both the root path and the device event controller, each below /org/a11y/atspi,
    // reach handle().
    return registry.isConnected()
        && registry.registerVirtualObject(QStringLiteral("/org/a11y/atspi"), m_registry.get(), QDBusConnection::SubPath)
        && registry.registerService(registryService);
}

bool RegistryStandIn::restart()
{
    m_registry.reset();
    QDBusConnection::disconnectFromBus(m_registryName);
    // Held-back calls came in through the closed connection, so they are dropped instead of being
    // answered from the new one; embeds count only the new registry.
    m_waiting.clear();
    m_embeds = 0;
    return startRegistry();
}

void RegistryStandIn::reset()
{
    // Leaves embeds and the registry as they are.
    m_consumed.clear();
    m_heldBack.clear();
    m_unanswered.clear();
    m_waiting.clear();
    m_calls.clear();
}

bool RegistryStandIn::handle(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.path() == rootPath && message.member() == QLatin1String("Embed")) {
        ++m_embeds;
        QDBusArgument desktop;
        desktop.beginStructure();
        // The reply is a struct of this connection's unique name and the root path.
        desktop << connection.baseService() << QDBusObjectPath(rootPath);
        desktop.endStructure();
        return connection.send(message.createReply(QVariant::fromValue(desktop)));
    }
    // Any other call returns false and is left unhandled.
    if (message.path() != controllerPath || message.member() != QLatin1String("NotifyListenersSync")
        || message.arguments().isEmpty())
        return false;
    // The device event: type, keysym, keycode, modifiers, timestamp, name, is-text.
    const QDBusArgument event = message.arguments().constFirst().value<QDBusArgument>();
    quint32 type = 0;
    qint32 keysym = 0;
    qint16 keycode = 0;
    qint16 modifiers = 0;
    qint32 timestamp = 0;
    QString name;
    bool isText = false;
    event.beginStructure();
    event >> type >> keysym >> keycode >> modifiers >> timestamp >> name >> isText;
    event.endStructure();
    // The index counts key calls since reset(), from 0, as holdBack() and neverAnswer() do: the
    // third call is 2. Type 0 is recorded as the press.
    const int index = int(m_calls.size());
    m_calls.append({name, type == 0});
    // No reply at all: the caller waits until its own timeout.
    if (m_unanswered.contains(index))
        return true;
    // Whether the key is consumed is decided now, so a later consume() does not change a call that
    // is already held back.
    const bool consumed = m_consumed.contains(name);
    if (m_heldBack.contains(index))
        m_waiting.append({message, consumed});
    else
        QTimer::singleShot(answerMs, m_registry.get(), [this, message, consumed] { answer(message, consumed); });
    return true;
}

void RegistryStandIn::answer(const QDBusMessage &call, bool consumed)
{
    QDBusConnection(m_registryName).send(call.createReply(consumed));
}

void RegistryStandIn::answerHeldBack()
{
    while (!m_waiting.isEmpty()) {
        // takeLast answers the latest first: with calls 1 and 3 held back, 3 is answered before 1.
        const auto [call, consumed] = m_waiting.takeLast();
        answer(call, consumed);
    }
}
