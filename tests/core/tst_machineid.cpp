/*
 * Checks how MachineID finds, makes and keeps a machine id against a real Secret Service keyring.
 * Before every test, init removes the keychain item "v1" and the UserDefaults fallback, so each
 * test starts with neither stored. The tests pin the lookup order. A keychain item wins as stored,
 * and an empty item counts as a stored empty id that forces a new one. An absent item, or one that
 * is not valid UTF-8, sends the read to the fallback. With nothing stored, a new 64-hex-digit id
 * is made and written to the keychain, possibly after current() returns.
 */
#include "MachineID.h"

#include <DeviceInfo.h>
#include <InfoDictionary.h>
#include <Keychain.h>
#include <UserDefaults.h>

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <atomic>

// The machine id against a real Secret Service (run on a private bus with an unlocked keyring).
class TestMachineID final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void derivedId_data();
    void derivedId();
    void rawDeviceText();
    void storedIdIsReturnedUntouched();
    void fallbackIsReadWhenKeychainIsEmpty();
    void emptyItemIsReplaced();
    void newIdIsKeptInKeychain();
    void undecodableItemFallsBack();
};

void TestMachineID::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The test environment's item, not the one the suites that run the model create meanwhile
    // (this suite removes and rewrites its item).
    InfoDictionary::setMainForTesting(
        InfoDictionary::fromStrings({{QStringLiteral("TavrinEnvironment"), QStringLiteral("tavrin-test")}}));
    // The service name follows from the pinned environment, so a wrong environment fails here
    // before any item is touched.
    QCOMPARE(MachineID::service(), QStringLiteral("com.tavrin.test.machineid"));
    // A read that fails outright, rather than finding no item, means no usable Secret Service, and
    // the whole suite is skipped.
    if (Keychain::read(MachineID::service(), QStringLiteral("v1")).status == Keychain::Status::Failure)
        QSKIP("No Secret Service on this session bus (run under dbus-run-session and scripts/with-keyring)");
}

void TestMachineID::init()
{
    Keychain::remove(MachineID::service(), QStringLiteral("v1"));
    UserDefaults::standard().remove(MachineID::service());
}

void TestMachineID::derivedId_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("id");
    QTest::newRow("abc") << "abc" << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("empty") << "" << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("UTF-8 bytes") << "机器|apple-x86_64-iOS-6.1"
                                 << "a2cd8968559073cb6fd9c7e1db4febca4cc340ed10565ce1bad4008107d49ef1";
}

void TestMachineID::derivedId()
{
    QFETCH(QString, raw);
    QFETCH(QString, id);
    // The expected ids are fixed 64-character lowercase hex strings; the empty and non-ASCII rows
    // pin how the raw text is turned into bytes.
    QCOMPARE(daxDerivedMachineID(raw), id);
}

void TestMachineID::rawDeviceText()
{
    const QString raw = MachineID::rawDeviceText();
    // The raw text is a device part and a fixed tail with exactly one '|' between them.
    QCOMPARE(raw.count(QLatin1Char('|')), 1);
    const QString vendor = DeviceInfo::vendorIdentifier();
    const QString tail = QStringLiteral("|apple-") + DeviceInfo::machineName() + QStringLiteral("-iOS-")
        + DeviceInfo::systemVersion();
    QVERIFY(raw.endsWith(tail));
    // With no vendor identifier, the device part is instead a generated 36-character run of
    // uppercase hex digits and dashes.
    if (!vendor.isEmpty())
        QCOMPARE(raw, vendor + tail);
    else
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\|")).match(raw).hasMatch());
}

void TestMachineID::storedIdIsReturnedUntouched()
{
    QCOMPARE(Keychain::add(MachineID::service(), QStringLiteral("v1"), "stored-id"), Keychain::Status::Success);
    QCOMPARE(MachineID::current(), QStringLiteral("stored-id"));
    // Returning a stored item writes nothing to the fallback.
    QVERIFY(!UserDefaults::standard().contains(MachineID::service()));
}

void TestMachineID::fallbackIsReadWhenKeychainIsEmpty()
{
    UserDefaults::standard().set(MachineID::service(), QStringLiteral("fallback-id"));
    QCOMPARE(MachineID::current(), QStringLiteral("fallback-id"));
    // Reading the fallback does not copy it into the keychain.
    QCOMPARE(Keychain::read(MachineID::service(), QStringLiteral("v1")).status, Keychain::Status::ItemNotFound);
}

void TestMachineID::emptyItemIsReplaced()
{
    // An empty item is a stored id of "" (the fallback is not consulted), so a new id is made.
    QCOMPARE(Keychain::add(MachineID::service(), QStringLiteral("v1"), QByteArray()), Keychain::Status::Success);
    UserDefaults::standard().set(MachineID::service(), QStringLiteral("fallback-id"));
    // readKeychain gives an engaged optional holding an empty string here, not nullopt, which is
    // why the fallback is skipped.
    QCOMPARE(MachineID::readKeychain(), std::optional<QString>(QString()));

    const QString id = MachineID::current();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(id).hasMatch());
    // The new id may reach the keychain only after current() returns, so QTRY_COMPARE polls for
    // it.
    QTRY_COMPARE(Keychain::read(MachineID::service(), QStringLiteral("v1")).data, id.toUtf8());
}

void TestMachineID::newIdIsKeptInKeychain()
{
    const QString id = MachineID::current();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(id).hasMatch());
    // With a vendor identifier the new id is deterministic: the derived id of the raw device text.
    if (!DeviceInfo::vendorIdentifier().isEmpty())
        QCOMPARE(id, daxDerivedMachineID(MachineID::rawDeviceText()));
    QTRY_COMPARE(Keychain::read(MachineID::service(), QStringLiteral("v1")).data, id.toUtf8());
    QVERIFY(!UserDefaults::standard().contains(MachineID::service()));
    QCOMPARE(MachineID::current(), id);

    // Writing replaces the one item.
    std::atomic<int> stored = -1;
    MachineID::writeKeychain(QStringLiteral("other"), [&stored](bool ok) { stored = ok; });
    QTRY_COMPARE(stored.load(), 1);
    QCOMPARE(MachineID::current(), QStringLiteral("other"));
}

void TestMachineID::undecodableItemFallsBack()
{
    QCOMPARE(Keychain::add(MachineID::service(), QStringLiteral("v1"), QByteArray("\xff\xfe", 2)), Keychain::Status::Success);
    UserDefaults::standard().set(MachineID::service(), QStringLiteral("fallback-id"));
    // Bytes that are not valid UTF-8 make the stored item unusable, so the fallback is returned.
    QCOMPARE(MachineID::current(), QStringLiteral("fallback-id"));
}

QTEST_GUILESS_MAIN(TestMachineID)
#include "tst_machineid.moc"
