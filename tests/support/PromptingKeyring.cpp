/*
 * Builds a private session bus for Secret Service tests: a dbus-daemon with its config in a
 * temporary folder, a prompter peer that answers every prompt as told, and, by the Start value, a
 * gnome-keyring-daemon, a silent service that takes calls without answering, or only a service
 * file the bus activates. start() must come first: it writes the config, starts the bus and reads
 * its address, which environment(), useInThisProcess() and bus() hand on to clients. The
 * secret-tool calls, locking, freezing with SIGSTOP and thawing with SIGCONT, and the client and
 * prompt queries all work against that bus.
 */
#include "PromptingKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <csignal>

namespace {
// The password the login keyring is unlocked with on stdin, also handed to the prompter peer.
const char *const loginPassword = "tavrin";
}

// Takes every message to any object of its connection and answers none.
class PromptingKeyring::SilentService final : public QDBusVirtualObject
{
public:
    // Opens a named connection of its own to the private bus, apart from the process's session
    // bus.
    explicit SilentService(const QString &busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("tavrin.silentservice")))
    {
    }
    // Frees the secrets name and closes the named connection, so a keyring started later can own
    // the name.
    ~SilentService() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tavrin.silentservice"));
    }
    Q_DISABLE_COPY_MOVE(SilentService)

    bool start()
    {
        // SubPath sends calls to every path under / to this object, so any Secret Service object
        // path ends in handleMessage.
        return m_bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath)
            && m_bus.registerService(QStringLiteral("org.freedesktop.secrets"));
    }
    int calls() const { return m_calls; }
    int calls(const QString &member) const
    {
        QMutexLocker lock(&m_mutex);
        return m_members.count(member);
    }

    QString introspect(const QString &) const override { return {}; }
    // Returning true claims the message; since no reply is ever sent, the caller waits until its
    // own D-Bus timeout.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_members.append(message.member());
        }
        ++m_calls;
        return true; // taken, and never answered
    }

private:
    QDBusConnection m_bus;
    std::atomic_int m_calls = 0;
    // Guards m_members, which handleMessage appends to and calls(member) counts; the total in
    // m_calls is atomic instead.
    mutable QMutex m_mutex;
    QStringList m_members;
};

PromptingKeyring::PromptingKeyring(Answer answer, Start start)
    : m_answer(answer)
    , m_start(start)
{
}

// Order matters: keyring and bus are continued first, since a stopped process does not act on
// SIGTERM until continued; the activated process, which the bus does not end, is killed outright;
// the silent service gives up its name while the bus still runs; then prompter, keyring and bus
// stop and the named client connection is closed.
PromptingKeyring::~PromptingKeyring()
{
    thawKeyring();
    if (m_busFrozen)
        ::kill(pid_t(m_bus.processId()), SIGCONT);
    if (const std::optional<pid_t> activated = activatedService())
        ::kill(*activated, SIGKILL);
    m_silent.reset();
    m_prompter.stop();
    PeerProcess::stopProcess(m_keyring);
    PeerProcess::stopProcess(m_bus);
    QDBusConnection::disconnectFromBus(QStringLiteral("tavrin.promptingkeyring"));
}

bool PromptingKeyring::start()
{
    // data becomes the keyring's home, control its control directory.
    if (!m_folder.isValid() || !QDir().mkpath(m_folder.filePath(QStringLiteral("data")))
        || !QDir().mkpath(m_folder.filePath(QStringLiteral("control"))))
        return false;
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The bus listens on a socket in the folder, takes only EXTERNAL authentication and lets any
    // client send to, own and eavesdrop on any name; %2 adds a service directory only for
    // Start::activatableService.
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:path=%1</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "%2"
                     "  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n")
                     .arg(m_folder.filePath(QStringLiteral("bus")), serviceDirectory())
                     .toUtf8());
    config.close();

    if (m_start == Start::activatableService && !writeActivatableService())
        return false;
    m_bus.setStandardErrorFile(QProcess::nullDevice()); // "Failed to set fd limit" and the like
    // --print-address=1 writes the bus address to stdout, read as the first line below.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(-1))
        return false;
    // Waits for one full line, allowing up to longestWaitMs for each read.
    while (!m_bus.canReadLine()) {
        if (!m_bus.waitForReadyRead(PeerProcess::longestWaitMs)) {
            qWarning("the keyring's bus printed no address");
            return false;
        }
    }
    m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());

    // The prompter joins the private bus; a negative timeout lets waitFor allow up to
    // longestWaitMs for its ready line.
    m_prompter.setEnvironment(environment());
    static const QHash<Answer, QString> answers{{Answer::cancel, QStringLiteral("cancel")},
                                                {Answer::never, QStringLiteral("never")},
                                                {Answer::password, QStringLiteral("password")}};
    if (!m_prompter.start(QStringLiteral("tavrin_prompter_peer"),
                          {QStringLiteral("--answer"), answers.value(m_answer), QStringLiteral("--password"),
                           QString::fromLatin1(loginPassword)})
        || m_prompter.waitFor(QStringLiteral("ready"), -1).isEmpty())
        return false;
    // A silent service owns the secrets name in place of a keyring; an activatable service is left
    // for the bus to start on first use; any other Start runs gnome-keyring-daemon.
    if (m_start == Start::silentService) {
        m_silent = std::make_unique<SilentService>(m_busAddress);
        return m_silent->start();
    }
    if (m_start == Start::activatableService)
        return true;
    return startKeyring();
}

bool PromptingKeyring::startKeyring()
{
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
    // --components=secrets starts only the Secret Service part, with its control directory in the
    // temporary folder.
    QStringList arguments = {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                             QStringLiteral("--control-directory=") + m_folder.filePath(QStringLiteral("control"))};
    // A desktop login unlocks the login keyring; a silent service hands over to such a keyring.
    const bool login = m_start != Start::noKeyring;
    if (login)
        arguments << QStringLiteral("--unlock"); // the login keyring's password comes on stdin
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!m_keyring.waitForStarted(-1))
        return false;
    if (login) {
        // Closing stdin after the password ends the input the daemon reads it from.
        m_keyring.write(loginPassword);
        m_keyring.closeWriteChannel();
    }
    // Done only once the daemon owns the secrets name on the private bus.
    return keyringServes();
}

bool PromptingKeyring::restartKeyring()
{
    // Dropping the silent service first frees the secrets name for the new daemon.
    m_silent.reset();
    PeerProcess::stopProcess(m_keyring);
    return startKeyring();
}

int PromptingKeyring::silentServiceCalls() const
{
    return m_silent ? m_silent->calls() : 0;
}

int PromptingKeyring::silentServiceCalls(const QString &member) const
{
    return m_silent ? m_silent->calls(member) : 0;
}

void PromptingKeyring::freezeKeyring()
{
    // m_frozen is true only when the signal was sent, so thawKeyring continues only a process this
    // stopped.
    m_frozen = ::kill(pid_t(m_keyring.processId()), SIGSTOP) == 0;
}

void PromptingKeyring::thawKeyring()
{
    if (m_frozen)
        ::kill(pid_t(m_keyring.processId()), SIGCONT);
    m_frozen = false;
}

bool PromptingKeyring::freezeBus()
{
    // The destructor continues the bus only when this returned true.
    m_busFrozen = ::kill(pid_t(m_bus.processId()), SIGSTOP) == 0;
    return m_busFrozen;
}

QString PromptingKeyring::serviceDirectory() const
{
    // Empty unless an activatable service is wanted, which leaves the %2 slot of the bus config
    // blank.
    if (m_start != Start::activatableService)
        return {};
    return QStringLiteral("  <servicedir>%1</servicedir>\n").arg(m_folder.filePath(QStringLiteral("services")));
}

bool PromptingKeyring::writeActivatableService()
{
    if (!QDir().mkpath(m_folder.filePath(QStringLiteral("services"))))
        return false;
    // The bus reads .service files from this directory and runs Exec when a client first calls
    // org.freedesktop.secrets; exec keeps the process id the shell wrote.
    QFile file(m_folder.filePath(QStringLiteral("services/org.freedesktop.secrets.service")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // It notes its process id, so that it goes with the bus.
    file.write(QStringLiteral("[D-BUS Service]\nName=org.freedesktop.secrets\n"
                              "Exec=/bin/sh -c 'echo $$ > %1; exec sleep 600'\n")
                   .arg(m_folder.filePath(QStringLiteral("activated.pid")))
                   .toUtf8());
    return true;
}

std::optional<pid_t> PromptingKeyring::activatedService() const
{
    // No file means the bus has not activated the service yet; contents that are not a number also
    // give nullopt.
    QFile file(m_folder.filePath(QStringLiteral("activated.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const pid_t pid = pid_t(file.readAll().trimmed().toInt(&ok));
    return ok ? std::optional(pid) : std::nullopt;
}

bool PromptingKeyring::activatedServiceRuns() const
{
    const std::optional<pid_t> pid = activatedService();
    // Signal 0 only checks that the process exists and can be signalled.
    return pid && ::kill(*pid, 0) == 0;
}

QDBusConnection PromptingKeyring::bus() const
{
    // Qt returns the open connection when one of this name already exists, so every call shares
    // one connection.
    return QDBusConnection::connectToBus(m_busAddress, QStringLiteral("tavrin.promptingkeyring"));
}

bool PromptingKeyring::lockDefaultKeyring()
{
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), bus());
    // A collection path of / means no default collection exists.
    const QDBusReply<QDBusObjectPath> collection = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    if (!collection.isValid() || collection.value().path() == QLatin1String("/"))
        return false;
    const QDBusMessage locked = service.call(QStringLiteral("Lock"),
                                             QVariant::fromValue(QList<QDBusObjectPath>{collection.value()}));
    // True only for a method reply; an error reply from Lock gives false.
    return locked.type() == QDBusMessage::ReplyMessage;
}

std::optional<QByteArray> PromptingKeyring::secretTool(const QStringList &arguments, const QByteArray &input)
{
    // Runs on the private bus; the input goes to stdin, which store reads the secret from, and is
    // then closed so the tool sees its end.
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    // A tool still running after longestWaitMs is killed and gives nullopt, as a crash or a
    // nonzero exit code does.
    if (!tool.waitForFinished(PeerProcess::longestWaitMs)) {
        qWarning("secret-tool %s had not ended after %d s", qPrintable(arguments.join(QLatin1Char(' '))),
                 PeerProcess::longestWaitMs / 1000);
        tool.kill();
        tool.waitForFinished(2000);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

bool PromptingKeyring::store(const QString &service, const QString &account, const QByteArray &data)
{
    // The service name doubles as the label; service and account are the two attributes that
    // lookup and remove match on.
    return secretTool({QStringLiteral("store"), QStringLiteral("--label=") + service, QStringLiteral("service"), service,
                       QStringLiteral("account"), account},
                      data)
        .has_value();
}

bool PromptingKeyring::remove(const QString &service, const QString &account)
{
    return secretTool({QStringLiteral("clear"), QStringLiteral("service"), service, QStringLiteral("account"), account})
        .has_value();
}

std::optional<QByteArray> PromptingKeyring::lookup(const QString &service, const QString &account)
{
    return secretTool({QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), account});
}

bool PromptingKeyring::hasClient(qint64 pid)
{
    // Only unique names, which start with a colon, are checked, so a well-known name owned by the
    // same connection is not counted again; the process id is compared as the bus reports it.
    QDBusConnectionInterface *bus = this->bus().interface();
    const QStringList names = bus->registeredServiceNames().value();
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == uint(pid))
            return true;
    }
    return false;
}

bool PromptingKeyring::keyringServes()
{
    const QDBusConnection bus = this->bus();
    while (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
        // Each failed check waits up to 50 ms for the daemon to end, and its ending gives false.
        if (m_keyring.state() == QProcess::NotRunning || m_keyring.waitForFinished(50))
            return false;
    }
    return true;
}

QProcessEnvironment PromptingKeyring::environment(QProcessEnvironment environment) const
{
    // Only the bus address is set; the rest of the given environment passes through unchanged.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    return environment;
}

void PromptingKeyring::useInThisProcess() const
{
    // Changes this process's own environment, for D-Bus connections made after this call.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
}

QStringList PromptingKeyring::prompts()
{
    QStringList shown;
    for (const QString &line : m_prompter.allLines()) {
        // Only the prompter's lines starting with "prompt " count; allLines() reads all its output
        // so far first.
        if (line.startsWith(QStringLiteral("prompt ")))
            shown << line;
    }
    return shown;
}
