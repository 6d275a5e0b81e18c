// The keychain against a Secret Service whose name belongs to a program that takes every call
// and never answers: a call fails after a short bound, as a locked item's read does; the later
// calls do not wait for it again; a keyring that takes the name over is used at once.

#include "Keychain.h"

#include <PromptingKeyring.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using Keychain::Status;

namespace {
const QString service = QStringLiteral("com.tavrin.silent");
}

class TestKeychainSilent final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // In this order: the last hands the name to a keyring.
    void silentServiceIsWaitedForOnce();
    void serviceSilentPastTheBusTimeoutIsStillSilent();
    void keyringThatTakesTheNameOverIsUsed();

private:
    PromptingKeyring m_keyring{PromptingKeyring::Answer::cancel, PromptingKeyring::Start::silentService};
    QTemporaryDir m_home;
};

void TestKeychainSilent::initTestCase()
{
    QVERIFY(m_keyring.start());
    m_keyring.useInThisProcess();
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
}

void TestKeychainSilent::silentServiceIsWaitedForOnce()
{
    QElapsedTimer took;
    took.start();
    const Keychain::ReadResult first = Keychain::read(service, "v1");
    const qint64 firstTook = took.elapsed();
    QCOMPARE(first.status, Status::Failure);
    // The first read is the one that waits, for the bound and not beyond it (a loaded machine
    // may take its time to get back to it, never a bound's worth).
    QVERIFY2(firstTook >= Secrets::callTimeoutMs && firstTook < 2 * Secrets::callTimeoutMs,
             qPrintable(QString::number(firstTook)));
    QCOMPARE(first.message, QStringLiteral("the secret service did not answer in time"));
    QVERIFY(!first.locked);
    QTRY_VERIFY(m_keyring.silentServiceCalls() > 0); // it was asked, and kept the call

    // Every later call fails at once: a read, the writes, and a store that would ask the user.
    took.restart();
    QCOMPARE(Keychain::read(service, "v1").status, Status::Failure);
    QCOMPARE(Keychain::add(service, "v1", "secret"), Status::Failure);
    QCOMPARE(Keychain::update(service, "v1", "secret"), Status::Failure);
    QCOMPARE(Keychain::remove(service, "v1"), Status::Failure);
    std::atomic<int> stored = -1;
    Keychain::storeAsync(service, "v2", "secret", [&stored](Status status) { stored = int(status); });
    QTRY_COMPARE(stored.load(), int(Status::Failure));
    QVERIFY2(took.elapsed() < Secrets::callTimeoutMs, qPrintable(QString::number(took.elapsed())));
}

// The probe that learns when the service answers again asks it with the bus's own timeout
// (25 s): a call of its that ran out is no answer, and the service stays silent.
void TestKeychainSilent::serviceSilentPastTheBusTimeoutIsStillSilent()
{
    const QString probe = QStringLiteral("Get");
    QTRY_VERIFY2_WITH_TIMEOUT(m_keyring.silentServiceCalls(probe) > 0, "the probe asks the silent service", 20000);
    // Heard of later too, once the next case hands the name to a keyring.
    const auto answered = std::make_shared<std::atomic<bool>>(false);
    Keychain::whenAnswering([answered] { *answered = true; });
    const int asked = m_keyring.silentServiceCalls(probe);
    QTRY_VERIFY2_WITH_TIMEOUT(*answered || m_keyring.silentServiceCalls(probe) > asked,
                              "the probe asks again once its call ran out", 120000);
    QVERIFY(!*answered);
}

void TestKeychainSilent::keyringThatTakesTheNameOverIsUsed()
{
    QVERIFY(m_keyring.restartKeyring());
    QCOMPARE(Keychain::read(service, "v1").status, Status::ItemNotFound);
    QVERIFY(m_keyring.store(service, "v1", "kept"));
    const Keychain::ReadResult read = Keychain::read(service, "v1");
    QCOMPARE(read.status, Status::Success);
    QCOMPARE(read.data, QByteArray("kept"));
    QCOMPARE(m_keyring.prompts(), QStringList());
}

QTEST_GUILESS_MAIN(TestKeychainSilent)
#include "tst_keychain_silent.moc"
