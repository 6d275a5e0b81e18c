#include "PromptingKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

PromptingKeyring::PromptingKeyring(Answer answer)
    : m_answer(answer)
{
}

PromptingKeyring::~PromptingKeyring()
{
    m_prompter.stop();
    PeerProcess::stopProcess(m_keyring);
    PeerProcess::stopProcess(m_bus);
    QDBusConnection::disconnectFromBus(QStringLiteral("tavrin.promptingkeyring"));
}

bool PromptingKeyring::start()
{
    if (!m_folder.isValid() || !QDir().mkpath(m_folder.filePath(QStringLiteral("data")))
        || !QDir().mkpath(m_folder.filePath(QStringLiteral("control"))))
        return false;
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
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

    m_bus.setStandardErrorFile(QProcess::nullDevice()); // "Failed to set fd limit" and the like
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000))
        return false;
    while (!m_bus.canReadLine()) {
        if (!m_bus.waitForReadyRead(5000))
            return false;
    }
    m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());

    // Its own home and folders, as on a fresh account (a suite's home may not exist yet).
    QProcessEnvironment env = environment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), m_folder.filePath(QStringLiteral("data")));
    // Else it hands over to the keyring daemon that variable names, when there is one.
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    m_keyring.setProcessEnvironment(env);
    // It warns about every cancelled prompt; nothing to read there.
    m_keyring.setStandardOutputFile(QProcess::nullDevice());
    m_keyring.setStandardErrorFile(QProcess::nullDevice());
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                     QStringLiteral("--control-directory=") + m_folder.filePath(QStringLiteral("control"))});
    if (!m_keyring.waitForStarted(5000))
        return false;

    m_prompter.setEnvironment(environment());
    if (!m_prompter.start(QStringLiteral("tavrin_prompter_peer"),
                          {QStringLiteral("--answer"),
                           m_answer == Answer::cancel ? QStringLiteral("cancel") : QStringLiteral("never")})
        || m_prompter.waitFor(QStringLiteral("ready")).isEmpty())
        return false;
    return keyringServes(10000);
}

bool PromptingKeyring::keyringServes(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("tavrin.promptingkeyring"));
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            return true;
        if (m_keyring.state() == QProcess::NotRunning)
            return false;
        m_keyring.waitForFinished(50);
    }
    return false;
}

QProcessEnvironment PromptingKeyring::environment(QProcessEnvironment environment) const
{
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    return environment;
}

void PromptingKeyring::useInThisProcess() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
}

QStringList PromptingKeyring::prompts()
{
    QStringList shown;
    for (const QString &line : m_prompter.allLines()) {
        if (line.startsWith(QStringLiteral("prompt ")))
            shown << line;
    }
    return shown;
}
