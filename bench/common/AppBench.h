#pragma once

#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>

#include <DaxCredentials.h>

#include <QHash>
#include <QString>

#include <utility>

// What a bench that runs the real app at `app` starts from: the account and gateway peers, a
// free loopback port, the settings that point the app at them, and the account's token stored
// for a logged-in start (removed again at the end).
class AppBench
{
public:
    explicit AppBench(QString app) : m_app(std::move(app)) {}
    ~AppBench() { KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount); }

    bool start()
    {
        if (!m_account.start() || !m_gateway.start())
            return false;
        m_loopbackPort = freePort();
        return storeAccountToken();
    }

protected:
    // Stores the account's token again (after a logout removed it).
    bool storeAccountToken()
    {
        return AppProcess::storeAccountToken(m_account, settings(), QStringLiteral("bench@example.com"));
    }
    QHash<QString, QString> settings() const
    {
        QHash<QString, QString> settings = AppProcess::readySettings(m_account.port(), m_loopbackPort);
        settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
        return settings;
    }

    QString m_app;
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
};
