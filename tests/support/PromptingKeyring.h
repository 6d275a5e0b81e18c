#pragma once

#include "PeerProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// A Secret Service that must ask the user before it can store anything, as on a first desktop
// login: gnome-keyring with no keyring at all, on a private session bus of its own, and the
// system prompter of tools/prompter answering its prompts ("Choose password for new keyring")
// with cancel, or never. The bus starts no services, so no other keyring or prompter steps in.
class PromptingKeyring final
{
    Q_DISABLE_COPY_MOVE(PromptingKeyring)

public:
    enum class Answer { cancel, never };

    explicit PromptingKeyring(Answer answer);
    ~PromptingKeyring();

    // Starts the bus, the keyring and the prompter; true once the keyring serves.
    bool start();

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
    bool keyringServes(int timeoutMs);

    Answer m_answer;
    QTemporaryDir m_folder;
    QString m_busAddress;
    QProcess m_bus;
    QProcess m_keyring;
    PeerProcess m_prompter;
};
