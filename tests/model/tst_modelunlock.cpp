// The model over the process's own keychain when the login keyring is locked at the start and
// the user unlocks it at once (the prompter types the password): the login screen's refresh and
// the end of the unlock come in either order, and whichever comes first, the login goes on once:
// one line in the day log, one profile request at the account peer, the overlay's frame of a
// logged-in start; the other says in the day log that the login was valid already.

#include "FreePort.h"
#include "ModelFixture.h"

#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <PromptingKeyring.h>

#include <AppModel.h>
#include <AppSettings.h>
#include <MachineID.h>

#include <QMutex>
#include <QTest>

using namespace ModelFixture;

namespace {

// The keychain's token items, whose retry of unread tokens reaches the model only once the
// test lets it.
class HeldRetryStorage final : public DaxTokenStorage
{
public:
    explicit HeldRetryStorage(const QString &service)
        : m_keychain(service)
    {
    }

    std::optional<QString> read(const QString &account) override { return m_keychain.read(account); }
    bool save(const QString &token, const QString &account) override { return m_keychain.save(token, account); }
    void remove(const QString &account) override { m_keychain.remove(account); }
    bool foundLocked() const override { return m_keychain.foundLocked(); }
    void retryUnreadAsync(std::function<void(DaxTokenRetry)> done) override
    {
        m_keychain.retryUnreadAsync([this, done](DaxTokenRetry retry) {
            QMutexLocker lock(&m_mutex);
            m_outcome = retry;
            m_done = done;
        });
    }

    std::optional<DaxTokenRetry> outcome()
    {
        QMutexLocker lock(&m_mutex);
        return m_outcome;
    }
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_done(*m_outcome);
    }

private:
    KeychainDaxTokenStorage m_keychain;
    QMutex m_mutex;
    std::optional<DaxTokenRetry> m_outcome;
    std::function<void(DaxTokenRetry)> m_done;
};

// Worded by what the keyring did: unlocked the token, or (on a machine too busy for it to answer
// the first read in time) answered late.
const QString unlockLine = QStringLiteral(",读到登录凭证 → 登录有效");
const QString alreadyValidLine = QStringLiteral(",登录已有效");

} // namespace

class tst_ModelUnlock final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theLoginGoesOnOnceWhicheverComesFirst_data();
    void theLoginGoesOnOnceWhicheverComesFirst();

private:
    PromptingKeyring m_keyring{PromptingKeyring::Answer::password, PromptingKeyring::Start::unlockedLogin};
    AccountPeerProcess m_account;
    QHash<QString, QString> m_settings;
};

void tst_ModelUnlock::initTestCase()
{
    QVERIFY(m_keyring.start());
    m_keyring.useInThisProcess();
    QVERIFY(m_account.start());
    m_settings = buildSettings(QStringLiteral("modeltest"), freePort(), m_account.port(), freePort());
    install(m_settings);
    AppSettings::shared();
    reset();
}

void tst_ModelUnlock::theLoginGoesOnOnceWhicheverComesFirst_data()
{
    QTest::addColumn<bool>("refreshFirst");
    QTest::newRow("the login screen's refresh first") << true;
    QTest::newRow("the end of the unlock first") << false;
}

void tst_ModelUnlock::theLoginGoesOnOnceWhicheverComesFirst()
{
    QFETCH(bool, refreshFirst);
    // A service of its own per row: the process keeps the data of every item it has read.
    const QString service = QStringLiteral("com.tavrin.unlock.") + QTest::currentDataTag();
    const std::optional<QString> token =
        AppProcess::accountToken(m_account, m_settings, QStringLiteral("unlock@example.com"));
    QVERIFY(token);
    QVERIFY(m_keyring.store(service, DaxTokenStore::sharedAccount, token->toUtf8()));
    QVERIFY(m_keyring.lockDefaultKeyring());
    const int linesBefore = countLines(unlockLine);
    const int alreadyBefore = countLines(alreadyValidLine);
    const qsizetype from = m_account.lines().size();
    const qsizetype promptsBefore = m_keyring.prompts().size();
    const auto profileRequests = [&] {
        return m_account.lines().mid(from).filter(QStringLiteral("\"endpoint\":\"info\"")).size();
    };

    const auto storage = std::make_shared<HeldRetryStorage>(service);
    AppModel model({UserDefaults::standard(), AppSettings::shared(), RemoteHUD::shared(), EventLog::shared(), storage,
                    [] { return MachineID::current(); }});
    model.bootstrap();
    QVERIFY(model.loginRequired());
    QCOMPARE(model.hudFrame().text, QStringLiteral("请先登录"));
    QTRY_COMPARE_WITH_TIMEOUT(storage->outcome(), std::optional(DaxTokenRetry::readable), 20000);

    if (refreshFirst)
        model.refreshLoginState(); // as a login screen does when it comes up
    storage->release();
    if (!refreshFirst)
        QTRY_VERIFY_WITH_TIMEOUT(!model.loginRequired(), 10000);
    model.refreshLoginState(); // and once more: the login is valid already

    QTRY_COMPARE_WITH_TIMEOUT(profileRequests(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(countLines(refreshFirst ? alreadyValidLine : unlockLine),
                              refreshFirst ? alreadyBefore + 1 : linesBefore + 1, 10000);
    QCOMPARE(countLines(unlockLine), linesBefore + 1);
    QCOMPARE(countLines(alreadyValidLine), alreadyBefore + (refreshFirst ? 1 : 0));
    QVERIFY(!model.loginRequired());
    QCOMPARE(model.hudFrame().text, QStringLiteral("等待开始录屏"));
    QTRY_VERIFY_WITH_TIMEOUT(!model.profileRefreshing(), 10000);
    QCOMPARE(model.accountName(), QStringLiteral("unlock@example.com"));
    QCOMPARE(profileRequests(), 1);
    QTRY_COMPARE(m_keyring.prompts().size(), promptsBefore + 1); // one prompt to unlock, whoever asked
}

QTEST_MAIN(tst_ModelUnlock)
#include "tst_modelunlock.moc"
