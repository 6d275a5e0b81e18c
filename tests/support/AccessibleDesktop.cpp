/*
 * Sets up a headless accessibility test desktop: an X display, a session bus with a keyring, and
 * an at-spi bus launcher given its own runtime folder. start brings these up in that order and
 * returns true only once the launcher owns the org.a11y.Bus name; on failure it records a message
 * through fail. environment() passes the display and bus to child processes, and
 * useInThisProcess() does the same for the test process. The destructor stops the launcher and
 * drops the named bus connection.
 */
#include "AccessibleDesktop.h"

#include "PeerProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>

namespace {
// The launcher has a fixed path, so missingPrograms checks it with QFile::exists instead of a PATH
// lookup.
const QString launcherProgram = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
// A named connection lets the destructor disconnect this same connection by name.
const QString connectionName = QStringLiteral("tavrin.accessibledesktop");
} // namespace

AccessibleDesktop::~AccessibleDesktop()
{
    PeerProcess::stopProcess(m_launcher);
    QDBusConnection::disconnectFromBus(connectionName);
}

QStringList AccessibleDesktop::missingPrograms()
{
    QStringList missing = XDesktop::missingPrograms();
    if (!QFile::exists(launcherProgram))
        missing << launcherProgram;
    for (const char *program : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    }
    return missing;
}

// Stores the message and returns false, so each failed step in start can return in a single
// statement.
bool AccessibleDesktop::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool AccessibleDesktop::start(QSize screen)
{
    if (!m_x.start(screen))
        return fail(m_x.error());
    if (!m_keyring.start())
        return fail(QStringLiteral("the session bus or its keyring did not start"));
    if (!m_runtime.isValid())
        return fail(QStringLiteral("no runtime folder"));

    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_launcher.setProcessEnvironment(env);
    m_launcher.setStandardOutputFile(QProcess::nullDevice());
    m_launcher.setStandardErrorFile(QProcess::nullDevice());
    // The launcher is started with accessibility enabled and an environment that has the same
    // display and bus as other children, plus its own runtime folder.
    m_launcher.start(launcherProgram, {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
    if (!m_launcher.waitForStarted(-1))
        return fail(QStringLiteral("at-spi-bus-launcher did not start: ") + m_launcher.errorString());

    // It serves once it owns its name on the session bus.
    const QDBusConnection bus = QDBusConnection::connectToBus(m_keyring.busAddress(), connectionName);
    // Each pass waits up to 50 ms for the launcher to exit. If it has ended, start fails;
    // otherwise the bus and the name are checked again.
    while (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus"))) {
        if (m_launcher.state() == QProcess::NotRunning || m_launcher.waitForFinished(50))
            return fail(QStringLiteral("at-spi-bus-launcher ended before it took the session bus"));
    }
    return true;
}

QProcessEnvironment AccessibleDesktop::environment(QProcessEnvironment environment) const
{
    environment = m_keyring.environment(environment);
    environment.insert(QStringLiteral("DISPLAY"), m_x.display());
    // Any accessibility bus address inherited from the caller is dropped and not passed on to
    // children.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    return environment;
}

void AccessibleDesktop::useInThisProcess() const
{
    m_keyring.useInThisProcess();
    qputenv("DISPLAY", m_x.display().toUtf8());
    qunsetenv("AT_SPI_BUS_ADDRESS");
    // Forces Qt's Linux accessibility bridge on in this process.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}
