// The keychain against a Secret Service that must ask the user before it can store (no keyring
// yet), whose prompter never answers: the synchronous calls never ask, a store asks once off
// the main thread, and an unanswered prompt leaves the keychain unavailable for the process.

#include "Keychain.h"

#include <PromptingKeyring.h>
#include <TestClock.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <atomic>

using Keychain::Status;

Q_DECLARE_METATYPE(Keychain::Status)

class TestKeychainPrompt final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // In this order: the last leaves the keychain unavailable.
    void synchronousCallsNeverAsk();
    void unansweredPromptMakesTheKeychainUnavailable();

private:
    PromptingKeyring m_keyring{PromptingKeyring::Answer::never};
    TestClock m_clock;
};

void TestKeychainPrompt::initTestCase()
{
    QVERIFY(m_keyring.start());
    m_keyring.useInThisProcess();
    Clock::setShared(&m_clock);
}

void TestKeychainPrompt::cleanupTestCase()
{
    Clock::setShared(nullptr);
}

void TestKeychainPrompt::synchronousCallsNeverAsk()
{
    QElapsedTimer took;
    took.start();
    QCOMPARE(Keychain::read("com.tavrin.prompt", "v1").status, Status::ItemNotFound);
    // There is no keyring to add to, and making one would need the user.
    QCOMPARE(Keychain::add("com.tavrin.prompt", "v1", "secret"), Status::Failure);
    QCOMPARE(Keychain::update("com.tavrin.prompt", "v1", "secret"), Status::ItemNotFound);
    QCOMPARE(Keychain::remove("com.tavrin.prompt", "v1"), Status::ItemNotFound);
    QVERIFY2(took.elapsed() < 5000, "a call waited");
    QTest::qWait(300);
    QCOMPARE(m_keyring.prompts(), QStringList());
    // The keychain still works: nothing was refused by the user.
    QCOMPARE(Keychain::read("com.tavrin.prompt", "v1").status, Status::ItemNotFound);
}

void TestKeychainPrompt::unansweredPromptMakesTheKeychainUnavailable()
{
    std::atomic<int> outcome = -1;
    Keychain::storeAsync("com.tavrin.prompt", "v1", "secret", [&outcome](Status status) { outcome = int(status); });
    QCOMPARE(m_keyring.waitFor(QStringLiteral("prompt ")), QStringLiteral("prompt password Choose password for new keyring"));

    // While the prompt is up, the main thread goes on and the synchronous calls answer.
    bool ticked = false;
    QTimer::singleShot(20, this, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 2000);
    QCOMPARE(Keychain::read("com.tavrin.prompt", "v1").status, Status::ItemNotFound);
    QCOMPARE(Keychain::add("com.tavrin.prompt", "v1", "secret"), Status::Failure);

    m_clock.advance(Keychain::promptTimeoutSec - 1);
    QTest::qWait(300);
    QCOMPARE(outcome.load(), -1);
    QCOMPARE(m_keyring.waitFor(QStringLiteral("stopped"), 0), QString());

    // Unanswered for the whole time: the prompt is dismissed and the store fails.
    m_clock.advance(1);
    QCOMPARE(m_keyring.waitFor(QStringLiteral("stopped")), QStringLiteral("stopped"));
    QTRY_COMPARE(outcome.load(), int(Status::Failure));

    // From now on every call fails at once, and nothing asks again.
    const Keychain::ReadResult read = Keychain::read("com.tavrin.prompt", "v1");
    QCOMPARE(read.status, Status::Failure);
    QVERIFY(read.message.contains(QStringLiteral("unavailable")));
    QCOMPARE(Keychain::remove("com.tavrin.prompt", "v1"), Status::Failure);
    outcome = -1;
    Keychain::storeAsync("com.tavrin.prompt", "v2", "secret", [&outcome](Status status) { outcome = int(status); });
    QTRY_COMPARE(outcome.load(), int(Status::Failure));
    QTest::qWait(300);
    QCOMPARE(m_keyring.prompts().size(), 1);
}

QTEST_GUILESS_MAIN(TestKeychainPrompt)
#include "tst_keychain_prompt.moc"
