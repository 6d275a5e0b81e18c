/*
 * Serves the keyring's prompter calls on the session bus and answers each one by the Answer fixed
 * at construction. BeginPrompting creates one SecretExchange per callback object path and replies
 * with its public value. PerformPrompt looks that exchange up, prints the prompt, and then either
 * cancels or, once receive() has derived the key, replies with the encrypted password.
 * StopPrompting drops the exchange. Every reply goes through callBack, which is deferred to the
 * event loop and aimed at the sender of the D-Bus call being handled.
 */
#include "SystemPrompter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTimer>

#include <cstdio>

namespace {

// Interface of the keyring's callback object, which receives PromptReady and PromptDone.
const QString callbackInterface = QStringLiteral("org.gnome.keyring.internal.Prompter.Callback");

// Flushes after each line, so a process reading through a pipe sees each event as it happens.
void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

SystemPrompter::SystemPrompter(Answer answer, QByteArray password, QObject *parent)
    : QObject(parent)
    , m_answer(answer)
    , m_password(std::move(password))
{
}

SystemPrompter::~SystemPrompter() = default;

bool SystemPrompter::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Registers the object before taking the name, so the object exists once the name is owned.
    // Returns false if either step fails, for example when the name is already taken.
    return bus.registerObject(QStringLiteral("/org/gnome/keyring/Prompter"), this, QDBusConnection::ExportAllSlots)
        && bus.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
}

void SystemPrompter::BeginPrompting(const QDBusObjectPath &callback)
{
    // Ready for the first prompt: no reply yet, no properties.
    auto exchange = std::make_shared<SecretExchange>();
    // Keyed by callback path; a second BeginPrompting on the same path replaces the earlier
    // exchange.
    m_exchanges.insert(callback.path(), exchange);
    callBack(QStringLiteral("PromptReady"), {QString(), QVariantMap(), exchange->send()});
}

void SystemPrompter::PerformPrompt(const QDBusObjectPath &callback, const QString &type, const QVariantMap &properties,
                                   const QString &exchange)
{
    print(QStringLiteral("prompt ") + type + QLatin1Char(' ') + properties.value(QStringLiteral("message")).toString());
    // A prompt on a path that had no BeginPrompting, or that came after StopPrompting, gets no
    // reply.
    const std::shared_ptr<SecretExchange> ours = m_exchanges.value(callback.path());
    if (!ours)
        return;
    if (m_answer == Answer::cancel) {
        callBack(QStringLiteral("PromptReady"), {QStringLiteral("no"), QVariantMap(), ours->send()});
        print(QStringLiteral("cancelled"));
    } else if (m_answer == Answer::password && ours->receive(exchange)) {
        callBack(QStringLiteral("PromptReady"), {QStringLiteral("yes"), QVariantMap(), ours->send(m_password)});
        print(QStringLiteral("answered"));
    }
}

void SystemPrompter::StopPrompting(const QDBusObjectPath &callback)
{
    m_exchanges.remove(callback.path());
    callBack(QStringLiteral("PromptDone"), {});
    print(QStringLiteral("stopped"));
}

void SystemPrompter::callBack(const QString &method, const QList<QVariant> &arguments)
{
    // Relies on the QDBusContext of the call being handled: the callback goes to its sender and to
    // the object path in its first argument. It must therefore run only inside a slot called over
    // D-Bus.
    QDBusMessage call = QDBusMessage::createMethodCall(message().service(),
                                                       message().arguments().value(0).value<QDBusObjectPath>().path(),
                                                       callbackInterface, method);
    call.setArguments(arguments);
    // The keyring handles the callback only after its own call to us has returned.
    QTimer::singleShot(0, this, [call] { QDBusConnection::sessionBus().asyncCall(call); });
}
