// The account's cached values: the keys and types a stored file holds (read back by a second
// store on it, as the next start does), the scope of each value, the gateway's throttled
// writes on the test clock, the profile's writes and what a logout removes.

#include "AccountStore.h"
#include "SettingKeys.h"

#include <TestClock.h>
#include <UserDefaults.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString key(const QString &scope, const QString &name)
{
    return SettingKeys::account(scope, name);
}

const QString shared = SettingKeys::Account::sharedScope;

} // namespace

class TestAccountStore final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void storedKeysAndTypes();
    void nothingStored();
    void gatewayWritesOncePerInterval();
    void profileReplacesWaitingBalance();
    void profileExpiry_data();
    void profileExpiry();
    void logoutRemovesTheAccountScopes();
    void flushWritesWhatWaits();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("defaults.json")); }
    // The value on disk, as a fresh reader sees it.
    QVariant stored(const QString &key) const { return UserDefaults(path()).object(key); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AccountStore> m_store;
    QObject m_context;
};

void TestAccountStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<TestClock>();
    Clock::setShared(m_clock.get());
    m_defaults = std::make_unique<UserDefaults>(path());
    m_store = std::make_unique<AccountStore>(*m_defaults, &m_context);
}

void TestAccountStore::cleanup()
{
    m_store.reset();
    Clock::setShared(nullptr);
    m_clock.reset();
}

// Name, balance and expiry in the scope "shared", each hand cost in its platform's scope.
void TestAccountStore::storedKeysAndTypes()
{
    m_store->setAccountName(QStringLiteral("first@example.com"));
    m_store->setHandCost(QStringLiteral("aa"), 7);
    m_store->setHandCost(QStringLiteral("ypk"), 3);
    m_store->storeProfile(QStringLiteral("player@example.com"), 420, 1893456000);

    const UserDefaults reader(path());
    QStringList keys = reader.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{key("aa", "handCost"), key(shared, "accountName"), key(shared, "expires"),
                                key(shared, "gas"), key("ypk", "handCost")}));
    QCOMPARE(reader.object(key(shared, "accountName")), QVariant(QStringLiteral("player@example.com")));
    QCOMPARE(reader.object(key(shared, "gas")), QVariant(qint64(420)));
    QCOMPARE(reader.object(key(shared, "expires")), QVariant(1893456000.0));
    QCOMPARE(reader.object(key("aa", "handCost")), QVariant(qint64(7)));

    UserDefaults nextStart(path());
    const AccountStore store(nextStart, &m_context);
    QCOMPARE(store.accountName(), QStringLiteral("player@example.com"));
    QCOMPARE(store.gas(), std::optional<qint64>(420));
    QCOMPARE(store.expires(), 1893456000.0);
    QCOMPARE(store.handCost(QStringLiteral("aa")), 7);
    QCOMPARE(store.handCost(QStringLiteral("ypk")), 3);
    QCOMPARE(store.handCost(QStringLiteral("wpk")), 0);
}

void TestAccountStore::nothingStored()
{
    QCOMPARE(m_store->accountName(), QString());
    QCOMPARE(m_store->gas(), std::nullopt);
    QCOMPARE(m_store->handCost(QStringLiteral("wpk")), 0);
    QCOMPARE(m_store->expires(), 0.0);
}

// The gateway's balance and hand cost: the first at once, the newest at the end of the
// interval; the store reads what waits.
void TestAccountStore::gatewayWritesOncePerInterval()
{
    m_store->setGas(1);
    m_store->setHandCost(QStringLiteral("wpk"), 5);
    m_store->setGas(2);
    m_store->setHandCost(QStringLiteral("wpk"), 6);
    QCOMPARE(stored(key(shared, "gas")), QVariant(qint64(1)));
    QCOMPARE(stored(key("wpk", "handCost")), QVariant(qint64(5)));
    QCOMPARE(m_store->gas(), std::optional<qint64>(2));
    QCOMPARE(m_store->handCost(QStringLiteral("wpk")), 6);

    m_clock->advance(1.0);
    QCOMPARE(stored(key(shared, "gas")), QVariant(qint64(2)));
    QCOMPARE(stored(key("wpk", "handCost")), QVariant(qint64(6)));
}

// A balance from the gateway that waits would overwrite the profile's newer one.
void TestAccountStore::profileReplacesWaitingBalance()
{
    m_store->setGas(1);
    m_store->setGas(2);
    m_store->storeProfile(QStringLiteral("player@example.com"), 50, 0);
    QCOMPARE(stored(key(shared, "gas")), QVariant(qint64(50)));
    m_clock->advance(1.5);
    QCOMPARE(stored(key(shared, "gas")), QVariant(qint64(50)));
    QCOMPARE(m_store->gas(), std::optional<qint64>(50));
    QCOMPARE(m_clock->pendingTimers(), 0);
}

void TestAccountStore::profileExpiry_data()
{
    QTest::addColumn<qint64>("expires");
    QTest::addColumn<double>("stored");

    QTest::newRow("0 keeps the stored one") << qint64(0) << 1800000000.0;
    QTest::newRow("negative keeps the stored one") << qint64(-5) << 1800000000.0;
    QTest::newRow("positive replaces it") << qint64(1900000000) << 1900000000.0;
}

void TestAccountStore::profileExpiry()
{
    QFETCH(qint64, expires);
    QFETCH(double, stored);

    m_defaults->set(key(shared, "expires"), 1800000000.0);
    m_store->storeProfile(QStringLiteral("player@example.com"), 1, expires);
    QCOMPARE(UserDefaults(path()).doubleValue(key(shared, "expires")), stored);
    QCOMPARE(m_store->expires(), stored);
}

// Every value of the scopes "shared", "wpk" and "aa" goes, also one that waits for its write;
// the hand costs of "ypk" and "hh" stay.
void TestAccountStore::logoutRemovesTheAccountScopes()
{
    for (const QString &scope : {shared, QStringLiteral("wpk"), QStringLiteral("aa")}) {
        for (const char *name : {"accountName", "gas", "expires", "handCost"})
            m_defaults->set(key(scope, name), 1);
    }
    m_store->setHandCost(QStringLiteral("ypk"), 4);
    m_store->setHandCost(QStringLiteral("hh"), 9);
    m_store->setGas(2); // waits: written within the interval
    m_store->setHandCost(QStringLiteral("wpk"), 2);
    m_store->setHandCost(QStringLiteral("wpk"), 3); // waits

    m_store->removeForLogout();
    m_clock->advance(2.0);
    m_store->flush();

    QStringList keys = UserDefaults(path()).keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{key("hh", "handCost"), key("ypk", "handCost")}));
    QCOMPARE(m_store->gas(), std::nullopt);
    QCOMPARE(m_store->handCost(QStringLiteral("wpk")), 0);
    QCOMPARE(m_store->handCost(QStringLiteral("hh")), 9);
}

// The app ends within the interval: the newest values are on disk all the same.
void TestAccountStore::flushWritesWhatWaits()
{
    m_store->setGas(1);
    m_store->setGas(2);
    m_store->setHandCost(QStringLiteral("aa"), 1);
    m_store->setHandCost(QStringLiteral("aa"), 2);
    m_store->flush();
    QCOMPARE(stored(key(shared, "gas")), QVariant(qint64(2)));
    QCOMPARE(stored(key("aa", "handCost")), QVariant(qint64(2)));
}

QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_accountstore.moc"
