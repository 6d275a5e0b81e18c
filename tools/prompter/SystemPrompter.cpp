#include "SystemPrompter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

namespace {

const QString callbackInterface = QStringLiteral("org.gnome.keyring.internal.Prompter.Callback");

// The prompter's half of the secret exchange (a Diffie-Hellman public key). This prompter never
// sends a secret, so any key will do; the keyring only checks that one is there.
QString exchange()
{
    QByteArray key(192, '\0');
    for (char &byte : key)
        byte = char(QRandomGenerator::global()->bounded(256));
    return QStringLiteral("[sx-aes-1]\npublic=") + QString::fromLatin1(key.toBase64()) + QLatin1Char('\n');
}

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

SystemPrompter::SystemPrompter(Answer answer, QObject *parent)
    : QObject(parent)
    , m_answer(answer)
{
}

bool SystemPrompter::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerObject(QStringLiteral("/org/gnome/keyring/Prompter"), this, QDBusConnection::ExportAllSlots)
        && bus.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
}

void SystemPrompter::BeginPrompting(const QDBusObjectPath &)
{
    // Ready for the first prompt: no reply yet, no properties.
    callBack(QStringLiteral("PromptReady"), {QString(), QVariantMap(), exchange()});
}

void SystemPrompter::PerformPrompt(const QDBusObjectPath &, const QString &type, const QVariantMap &properties,
                                   const QString &)
{
    print(QStringLiteral("prompt ") + type + QLatin1Char(' ') + properties.value(QStringLiteral("message")).toString());
    if (m_answer == Answer::cancel) {
        callBack(QStringLiteral("PromptReady"), {QStringLiteral("no"), QVariantMap(), exchange()});
        print(QStringLiteral("cancelled"));
    }
}

void SystemPrompter::StopPrompting(const QDBusObjectPath &)
{
    callBack(QStringLiteral("PromptDone"), {});
    print(QStringLiteral("stopped"));
}

void SystemPrompter::callBack(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(message().service(),
                                                       message().arguments().value(0).value<QDBusObjectPath>().path(),
                                                       callbackInterface, method);
    call.setArguments(arguments);
    // The keyring handles the callback only after its own call to us has returned.
    QTimer::singleShot(0, this, [call] { QDBusConnection::sessionBus().asyncCall(call); });
}
