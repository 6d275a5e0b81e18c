// The model over the process's own keychain when the keyring must ask the user first (no
// keyring yet) and the user cancels: one prompt in the whole start, the machine id falls back
// to the user defaults, and a login reports that its token cannot be kept.

#include "FreePort.h"
#include "ModelFixture.h"

#include <AccountPeerProcess.h>
#include <PromptingKeyring.h>

#include <AppModel.h>
#include <AppSettings.h>
#include <MachineID.h>
#include <TestClock.h>

#include <QRegularExpression>
#include <QTest>

using namespace ModelFixture;

class tst_ModelKeyring final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cancelledPromptAsksOnceAndFallsBack();

private:
    PromptingKeyring m_keyring{PromptingKeyring::Answer::cancel};
    AccountPeerProcess m_account{{QStringLiteral("--code"), QStringLiteral("246810")}};
    TestClock m_clock{1'767'225'600'000};
};

void tst_ModelKeyring::initTestCase()
{
    QVERIFY(m_keyring.start());
    m_keyring.useInThisProcess();
    QVERIFY(m_account.start());
    install(buildSettings(QStringLiteral("modeltest"), freePort(), m_account.port(), freePort()));
    AppSettings::shared();
    reset();
    Clock::setShared(&m_clock);
}

void tst_ModelKeyring::cleanupTestCase()
{
    Clock::setShared(nullptr);
}

void tst_ModelKeyring::cancelledPromptAsksOnceAndFallsBack()
{
    const QString fallbackLine = QStringLiteral("[ws] machine_id 写 keychain 失败 → 退 UserDefaults(稳定性下降,但不会每次都变)");
    AppModel model; // the keychain's token items and MachineID::current()
    model.bootstrap();
    QCOMPARE(m_keyring.waitFor(QStringLiteral("prompt ")), QStringLiteral("prompt password Choose password for new keyring"));
    QVERIFY(!m_keyring.waitFor(QStringLiteral("cancelled")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(countLines(fallbackLine), 1, 10000);
    const std::optional<QString> fallback = UserDefaults::standard().string(MachineID::service());
    QVERIFY(fallback && QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(*fallback).hasMatch());
    QVERIFY(model.loginRequired());

    const QString email = QStringLiteral("player@example.com");
    model.sendVerifyCode(email);
    QTRY_VERIFY_WITH_TIMEOUT(model.verifyCodeSent(), 10000);
    model.login(email, QStringLiteral("246810"));
    QTRY_VERIFY_WITH_TIMEOUT(!model.loginBusy(), 10000);
    QCOMPARE(model.loginMessage(), QStringLiteral("登录凭证无法安全保存，请重试"));
    QVERIFY(model.loginRequired());

    QTest::qWait(300);
    QCOMPARE(m_keyring.prompts().size(), 1);
    QCOMPARE(countLines(fallbackLine), 1);
}

QTEST_MAIN(tst_ModelKeyring)
#include "tst_modelkeyring.moc"
