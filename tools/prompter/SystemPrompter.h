#pragma once

#include "SecretExchange.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QHash>
#include <QVariantMap>

#include <memory>

// The system prompter that gnome-keyring asks, over the session bus, to show its prompts
// ("Choose password for new keyring", "Authentication required"): the object
// /org/gnome/keyring/Prompter of the name org.gnome.keyring.SystemPrompter. Each prompt is
// answered with cancel, with a password (as a user types it), or left open until the keyring
// stops it. Prints one line per event:
//   "prompt <type> <message>"  a prompt was shown
//   "cancelled"                it was answered with cancel
//   "answered"                 it was answered with the password
//   "stopped"                  the keyring ended the prompting (dismissed, or after an answer)
class SystemPrompter final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemPrompter)
    Q_CLASSINFO("D-Bus Interface", "org.gnome.keyring.internal.Prompter")

public:
    enum class Answer { cancel, never, password };

    explicit SystemPrompter(Answer answer, QByteArray password = {}, QObject *parent = nullptr);
    ~SystemPrompter() override;

    // Claims the prompter's name and object on the session bus.
    bool registerOnSessionBus();

public slots:
    void BeginPrompting(const QDBusObjectPath &callback);
    void PerformPrompt(const QDBusObjectPath &callback, const QString &type, const QVariantMap &properties,
                       const QString &exchange);
    void StopPrompting(const QDBusObjectPath &callback);

private:
    // Calls the keyring's callback object once the current method call has returned.
    void callBack(const QString &method, const QList<QVariant> &arguments);

    Answer m_answer;
    QByteArray m_password;
    // The secret exchange of each prompting conversation, by its callback object.
    QHash<QString, std::shared_ptr<SecretExchange>> m_exchanges;
};
