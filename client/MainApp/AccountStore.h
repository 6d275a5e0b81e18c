#pragma once

#include "ThrottledDefaults.h"

#include <QString>

#include <optional>

class QObject;
class UserDefaults;

// The account's values kept in the user defaults, so the screens show them before the first
// profile fetch: the display name, the balance and the login expiry in the scope "shared", and
// the hand cost in the scope of its platform (SettingKeys::account). The balance and the hand
// cost as the gateway sends them are written at most once per interval; reads see what waits.
// Use it on the thread of `context` only.
class AccountStore final
{
    Q_DISABLE_COPY_MOVE(AccountStore)

public:
    AccountStore(UserDefaults &defaults, QObject *context);

    // "" when none is stored.
    QString accountName() const;
    void setAccountName(const QString &name);
    // None when no balance is stored: the balance is unknown.
    std::optional<qint64> gas() const;
    // A balance from the gateway (throttled).
    void setGas(qint64 gas);
    // The hand cost of `platform`; 0 when none is stored.
    qint64 handCost(const QString &platform) const;
    // A hand cost from the gateway (throttled).
    void setHandCost(const QString &platform, qint64 cost);
    // The login expiry in seconds since 1970; 0 when none is stored.
    double expires() const;

    // The account record: its name and balance, written at once (the balance replaces one from
    // the gateway that waits), and its expiry unless that is 0 or less (the stored one stays).
    void storeProfile(const QString &name, qint64 gas, qint64 expires);
    // The logout: removes the shared values and the hand costs of "wpk" and "aa", with every
    // write that waits for them. The hand costs of the other platforms stay: a hand cost is the
    // platform's price, not the account's data, and those keep theirs across logins.
    void removeForLogout();
    // Writes what waits (the app ends).
    void flush();

private:
    UserDefaults &m_defaults;
    ThrottledDefaults m_gatewayWrites;
};
