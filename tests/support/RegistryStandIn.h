#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>

// A stand-in for the desktop's accessibility registry (at-spi2-registryd) on an accessibility
// bus of its own (a private dbus-daemon), which it names on a session bus as at-spi's bus
// launcher does (org.a11y.Bus): it takes the apps that make themselves known to it (Embed) and
// the keys they ask its readers about (NotifyListenersSync), and answers each key call as
// told: at once (not consumed, within a few milliseconds), consumed when its key is one named by consume(), held back
// until answerHeldBack(), or never (the caller's own timeout ends the call).
class RegistryStandIn final
{
    Q_DISABLE_COPY_MOVE(RegistryStandIn)

public:
    // A key call as it came: the key's name (at-spi's) and whether it was the press.
    struct KeyCall
    {
        QString name;
        bool pressed = false;
    };

    RegistryStandIn();
    ~RegistryStandIn();

    // Starts the accessibility bus and the registry on it, and names it on the session bus at
    // `sessionBusAddress`; false when any of it failed.
    bool start(const QString &sessionBusAddress);

    // Forgets the calls so far and how to answer the next ones (answered at once from now on).
    void reset();
    // Keys named `name` are answered consumed.
    void consume(const QString &name) { m_consumed.insert(name); }
    // The key calls at these places (from 0, in the order they come) are held back, or never
    // answered.
    void holdBack(const QList<int> &calls) { m_heldBack = QSet<int>(calls.begin(), calls.end()); }
    void neverAnswer(const QList<int> &calls) { m_unanswered = QSet<int>(calls.begin(), calls.end()); }
    // Answers the calls held back so far, the latest first.
    void answerHeldBack();

    QList<KeyCall> keyCalls() const { return m_calls; }
    // How many times apps made themselves known to the registry that owns its name now.
    int embeds() const { return m_embeds; }
    // The registry ends (its connection closes) and a new one takes its name, as the bus
    // starts one for the next call after the registry died.
    bool restart();

private:
    class Registry;
    bool startRegistry();
    bool handle(const QDBusMessage &message, const QDBusConnection &connection);
    void answer(const QDBusMessage &call, bool consumed);

    const QString m_name;
    QTemporaryDir m_folder;
    QProcess m_bus;
    QString m_busAddress;
    QString m_sessionName;
    QString m_registryName;
    int m_registryStarts = 0;
    std::unique_ptr<Registry> m_registry;
    std::unique_ptr<Registry> m_launcher;
    QSet<QString> m_consumed;
    QSet<int> m_heldBack;
    QSet<int> m_unanswered;
    // The calls held back, each with whether its key is consumed.
    QList<std::pair<QDBusMessage, bool>> m_waiting;
    QList<KeyCall> m_calls;
    int m_embeds = 0;
};
