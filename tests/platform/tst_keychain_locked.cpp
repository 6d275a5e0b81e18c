// The keychain against a login keyring that the desktop locks after start-up (idle, screen
// lock), on a private bus of its own: what this process read or wrote stays readable, a
// removal the locked keyring refuses still holds, in this start and in the next one, and a
// restarted keyring is read again.

#include "Keychain.h"

#include <PromptingKeyring.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using Keychain::Status;

Q_DECLARE_METATYPE(Keychain::Status)

namespace {

const QString service = QStringLiteral("com.tavrin.locked");

} // namespace

class TestKeychainLocked final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void itemsOfThisProcessStayReadable();
    void removalWhileLockedHoldsInTheNextStart();
    void restartedKeyringWinsOverWhatThisProcessKept();

private:
    // Another start of this program on the same keyring and folders: the status of a read.
    QString readInTheNextStart(const QString &account);

    PromptingKeyring m_keyring{PromptingKeyring::Answer::cancel, PromptingKeyring::Start::unlockedLogin};
    QTemporaryDir m_home;
};

void TestKeychainLocked::initTestCase()
{
    QVERIFY(m_keyring.start());
    m_keyring.useInThisProcess();
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
}

QString TestKeychainLocked::readInTheNextStart(const QString &account)
{
    QProcess next;
    next.setProcessEnvironment(m_keyring.environment());
    next.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), account});
    if (!next.waitForFinished(60'000) || next.exitCode() != 0)
        return QStringLiteral("<failed>");
    return QString::fromUtf8(next.readAllStandardOutput().trimmed());
}

void TestKeychainLocked::itemsOfThisProcessStayReadable()
{
    QCOMPARE(Keychain::add(service, "added", "A"), Status::Success);
    QVERIFY(m_keyring.store(service, "read", "R"));
    QCOMPARE(Keychain::read(service, "read").data, QByteArray("R"));
    QVERIFY(m_keyring.store(service, "never read", "N"));

    QVERIFY(m_keyring.lockDefaultKeyring());
    const Keychain::ReadResult added = Keychain::read(service, "added");
    QCOMPARE(added.status, Status::Success);
    QCOMPARE(added.data, QByteArray("A"));
    QCOMPARE(Keychain::read(service, "read").data, QByteArray("R"));
    // Locked is not absent: what this process never had cannot be read, and is not "not found".
    const Keychain::ReadResult unknown = Keychain::read(service, "never read");
    QCOMPARE(unknown.status, Status::Failure);
    QCOMPARE(unknown.message, QStringLiteral("the keychain is locked"));
    QCOMPARE(readInTheNextStart("added"), QStringLiteral("locked"));
}

void TestKeychainLocked::removalWhileLockedHoldsInTheNextStart()
{
    // Locked by the case before.
    QCOMPARE(Keychain::remove(service, "added"), Status::Failure);
    QCOMPARE(Keychain::read(service, "added").status, Status::ItemNotFound);
    QCOMPARE(Keychain::update(service, "added", "B"), Status::ItemNotFound);
    QCOMPARE(readInTheNextStart("added"), QStringLiteral("absent"));

    // The next desktop login unlocks the keyring: the next start removes the item at last.
    QVERIFY(m_keyring.restartKeyring());
    QCOMPARE(m_keyring.lookup(service, "added"), std::optional<QByteArray>("A"));
    QCOMPARE(readInTheNextStart("added"), QStringLiteral("absent"));
    QCOMPARE(m_keyring.lookup(service, "added"), std::nullopt);
    QCOMPARE(m_keyring.lookup(service, "read"), std::optional<QByteArray>("R"));
}

// Another program replaces an item this process read, and the keyring is locked: the data this
// process kept answers. Once the keyring daemon is restarted (unlocked), this process's calls
// reach the new daemon at once, and the keyring's data wins.
void TestKeychainLocked::restartedKeyringWinsOverWhatThisProcessKept()
{
    QVERIFY(m_keyring.store(service, "replaced", "T2"));
    QCOMPARE(Keychain::read(service, "replaced").data, QByteArray("T2"));
    QVERIFY(m_keyring.store(service, "replaced", "T1"));
    QVERIFY(m_keyring.lockDefaultKeyring());
    QCOMPARE(Keychain::read(service, "replaced").data, QByteArray("T2"));

    QVERIFY(m_keyring.restartKeyring());
    const Keychain::ReadResult read = Keychain::read(service, "replaced");
    QCOMPARE(read.status, Status::Success);
    QCOMPARE(read.data, QByteArray("T1"));
    QCOMPARE(Keychain::update(service, "replaced", "T3"), Status::Success);
    QCOMPARE(m_keyring.lookup(service, "replaced"), std::optional<QByteArray>("T3"));
    QCOMPARE(Keychain::add(service, "added later", "A"), Status::Success);
    QCOMPARE(m_keyring.lookup(service, "added later"), std::optional<QByteArray>("A"));
}

// With "--read <account>", reads the item and prints "found", "absent" or "locked".
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        const Keychain::ReadResult read = Keychain::read(service, QString::fromUtf8(argv[2]));
        const char *said = read.status == Status::Success        ? "found"
                           : read.status == Status::ItemNotFound ? "absent"
                                                                 : "locked";
        std::fputs(said, stdout);
        return 0;
    }
    TestKeychainLocked test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_locked.moc"
