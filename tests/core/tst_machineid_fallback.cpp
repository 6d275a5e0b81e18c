#include "DiagFile.h"
#include "MachineID.h"

#include <Keychain.h>
#include <UserDefaults.h>

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// The machine id when the keychain cannot be written: this test runs without a session bus,
// so every Secret Service call fails.
class TestMachineIDFallback final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void idIsKeptInUserDefaults();
};

void TestMachineIDFallback::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCOMPARE(Keychain::add(MachineID::service(), QStringLiteral("v1"), "x"), Keychain::Status::Failure);
    UserDefaults::standard().remove(MachineID::service());
}

void TestMachineIDFallback::idIsKeptInUserDefaults()
{
    const QString first = MachineID::current();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(first).hasMatch());
    QTRY_COMPARE(UserDefaults::standard().string(MachineID::service()), std::optional<QString>(first));

    DiagFile::shared().flush();
    QFile log(DiagFile::shared().currentFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll())
                .contains(QStringLiteral("[ws] machine_id 写 keychain 失败 → 退 UserDefaults(稳定性下降,但不会每次都变)\n")));

    // The second call reads the fallback, also when the device would give another raw text.
    QCOMPARE(MachineID::current(), first);
}

QTEST_GUILESS_MAIN(TestMachineIDFallback)
#include "tst_machineid_fallback.moc"
