/*
 * Keeps the account values the screens show in UserDefaults, under keys that SettingKeys::account
 * builds from a scope and a name. Shared values use the shared scope, and a hand cost uses its
 * platform as the scope. Balances and hand costs from the gateway go through the throttled
 * m_gatewayWrites, and their reads go through it too, so a write still waiting is seen. The name,
 * the expiry and a profile's balance are written straight to m_defaults. storeProfile and
 * removeForLogout first drop any waiting throttled write for a key, then write or remove that key
 * directly.
 */
#include "AccountStore.h"

#include "GameCatalog.h"
#include "SettingKeys.h"

#include <UserDefaults.h>

namespace {

// The shared scope comes first and the value's name second; handCostKey below uses the platform as
// the scope and handCost as the name.
QString sharedKey(const QString &name)
{
    return SettingKeys::account(SettingKeys::Account::sharedScope, name);
}

QString handCostKey(const QString &platform)
{
    return SettingKeys::account(platform, SettingKeys::Account::handCost);
}

} // namespace

AccountStore::AccountStore(UserDefaults &defaults, QObject *context)
    : m_defaults(defaults), m_gatewayWrites(defaults, context)
{
}

QString AccountStore::accountName() const
{
    return m_defaults.string(sharedKey(SettingKeys::Account::accountName)).value_or(QString());
}

void AccountStore::setAccountName(const QString &name)
{
    m_defaults.set(sharedKey(SettingKeys::Account::accountName), name);
}

std::optional<qint64> AccountStore::gas() const
{
    // A balance waits only for a key written within the interval: a waiting one is stored too.
    const QString key = sharedKey(SettingKeys::Account::gas);
    if (!m_defaults.contains(key))
        return std::nullopt;
    return m_gatewayWrites.integer(key);
}

void AccountStore::setGas(qint64 gas)
{
    m_gatewayWrites.set(sharedKey(SettingKeys::Account::gas), gas);
}

qint64 AccountStore::handCost(const QString &platform) const
{
    return m_gatewayWrites.integer(handCostKey(platform));
}

void AccountStore::setHandCost(const QString &platform, qint64 cost)
{
    m_gatewayWrites.set(handCostKey(platform), cost);
}

double AccountStore::expires() const
{
    return m_defaults.doubleValue(sharedKey(SettingKeys::Account::expires));
}

void AccountStore::storeProfile(const QString &name, qint64 gas, qint64 expires)
{
    setAccountName(name);
    const QString gasKey = sharedKey(SettingKeys::Account::gas);
    // Dropping the waiting gateway balance first keeps it from being written later over the
    // profile's balance.
    m_gatewayWrites.forget(gasKey);
    m_defaults.set(gasKey, gas);
    // Zero or a negative expiry keeps the stored one. The value is stored as a double because
    // expires() reads it back with doubleValue.
    if (expires > 0)
        m_defaults.set(sharedKey(SettingKeys::Account::expires), double(expires));
}

void AccountStore::removeForLogout()
{
    // Three scopes times four names gives twelve keys. Each name is removed in each scope, even
    // where it was never written, such as the account name under "wpk".
    for (const QString &scope : {SettingKeys::Account::sharedScope, PlatformKey::wpk, PlatformKey::aa}) {
        for (const QString &name : {SettingKeys::Account::accountName, SettingKeys::Account::gas,
                                    SettingKeys::Account::expires, SettingKeys::Account::handCost}) {
            // The waiting throttled write is dropped before the removal, so the removal is not
            // undone by that write.
            m_gatewayWrites.forget(SettingKeys::account(scope, name));
            m_defaults.remove(SettingKeys::account(scope, name));
        }
    }
}

void AccountStore::flush()
{
    // Only the throttled gateway values can be waiting; every other setter here writes at once.
    m_gatewayWrites.flush();
}
