// The keychain against a Secret Service whose name belongs to a program that takes every call
// and never answers: a call fails after a short bound, as a locked item's read does; the later
// calls do not wait for it again; a keyring that takes the name over is used at once.

#include "Keychain.h"

#include <PromptingKeyring.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using Keychain::Status;

namespace {
const QString service = QStringLiteral("com.tavrin.silent");
}

class TestKeychainSilent final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // In this order: the second hands the name to a keyring.
    void silentServiceIsWaitedForOnce();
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
    QCOMPARE(first.status, Status::Failure);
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
    QVERIFY2(took.elapsed() < Keychain::callTimeoutMs, qPrintable(QString::number(took.elapsed())));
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
