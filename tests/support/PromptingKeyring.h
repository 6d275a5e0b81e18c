#pragma once

#include "PeerProcess.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sys/types.h>

// A Secret Service that must ask the user before it can store anything, as on a first desktop
// login: gnome-keyring with no keyring at all, on a private session bus of its own, and the
// system prompter of tools/prompter answering its prompts ("Choose password for new keyring",
// "Authentication required" to unlock) with cancel, with the login keyring's password as the
// user types it, or never. The bus starts no services, so no other keyring or prompter steps
// in. With Start::unlockedLogin it has a login keyring, unlocked at start as a desktop login
// does, which the desktop may lock later. With Start::silentService the Secret Service's name
// belongs to a program (a connection of this process) that takes every call and never answers,
// until restartKeyring() hands the name to a keyring with an unlocked login keyring. With
// Start::activatableService the bus knows a program for the name, which it starts on the first
// call and which never takes the name (a desktop whose keyring fails to start).
class PromptingKeyring final
{
    Q_DISABLE_COPY_MOVE(PromptingKeyring)

public:
    enum class Answer { cancel, never, password };
    enum class Start { noKeyring, unlockedLogin, silentService, activatableService };

    explicit PromptingKeyring(Answer answer, Start start = Start::noKeyring);
    ~PromptingKeyring();

    // Starts the bus, the keyring and the prompter; true once the keyring serves.
    bool start();
    // Locks the default keyring as a desktop does on idle (org.freedesktop.Secret.Service.Lock).
    bool lockDefaultKeyring();
    // Ends the keyring daemon and starts it again on the same keyrings, as the next desktop
    // login does: the login keyring is unlocked again.
    bool restartKeyring();
    // Stops the keyring daemon where it is (SIGSTOP): every call to it waits for its reply;
    // thawKeyring() lets it go on (SIGCONT).
    void freezeKeyring();
    void thawKeyring();
    // Stops the session bus where it is (SIGSTOP): every client's call waits.
    bool freezeBus();
    // Whether the bus has started the program it knows for the Secret Service's name.
    bool activatedServiceRuns() const;
    // The calls the never-answering service took so far; of the method `member` alone.
    int silentServiceCalls() const;
    int silentServiceCalls(const QString &member) const;
    // Ends the session bus at once (SIGKILL), as a crashed desktop session does: every client
    // of it loses its connection.
    void killBus()
    {
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }

    // Items of the keyring through secret-tool, a client of its own.
    bool store(const QString &service, const QString &account, const QByteArray &data);
    // Removes the secret stored under that service and account, if any.
    bool remove(const QString &service, const QString &account);
    std::optional<QByteArray> lookup(const QString &service, const QString &account);
    // Whether the process `pid` is connected to the keyring's bus.
    bool hasClient(qint64 pid);

    QString busAddress() const { return m_busAddress; }
    // `environment` with its bus as the session bus.
    QProcessEnvironment environment(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) const;
    // Makes it this process's Secret Service: call before the process's first keychain call.
    void useInThisProcess() const;

    // The prompts shown so far, as "prompt <type> <message>".
    QStringList prompts();
    // Waits for the prompter's next line starting with `prefix` ("prompt", "cancelled",
    // "stopped"); empty when none came in time.
    QString waitFor(const QString &prefix, int timeoutMs = 10000) { return m_prompter.waitFor(prefix, timeoutMs); }

private:
    class SilentService;

    bool startKeyring();
    // The bus configuration's line for the folder of its service files; none but for
    // Start::activatableService.
    QString serviceDirectory() const;
    bool writeActivatableService();
    std::optional<pid_t> activatedService() const;
    bool keyringServes();
    QDBusConnection bus() const;
    // secret-tool with `arguments` and `input` on the keyring's bus; none when it failed.
    std::optional<QByteArray> secretTool(const QStringList &arguments, const QByteArray &input = {});

    Answer m_answer;
    Start m_start;
    bool m_frozen = false;
    bool m_busFrozen = false;
    QTemporaryDir m_folder;
    QString m_busAddress;
    QProcess m_bus;
    QProcess m_keyring;
    PeerProcess m_prompter;
    std::unique_ptr<SilentService> m_silent;
};
