/*
 * Runs the Keychain functions read, add, update and remove against the session bus's Secret
 * Service, checking the Status each returns and the bytes read back. Every case uses a fresh
 * service name, so items left by earlier runs cannot match. secretTool drives the secret-tool
 * command to store and look up items outside Keychain, showing that both see the same items.
 * Started with --probe, the same executable makes one call of each kind and prints their statuses,
 * which noServiceIsFailure uses to check the behaviour when no service can be reached.
 */
#include "Keychain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstring>

using Keychain::Status;

namespace QTest {
// Lets QCOMPARE print a Status by name; the string comes from qstrdup and the caller frees it, as
// main does with unique_ptr<char[]>.
template<>
char *toString(const Status &status)
{
    switch (status) {
    case Status::Success: return qstrdup("Success");
    case Status::ItemNotFound: return qstrdup("ItemNotFound");
    case Status::Failure: return qstrdup("Failure");
    }
    return qstrdup("?");
}
} // namespace QTest

// Runs every keychain call against the Secret Service of the session bus (a real gnome-keyring
// under dbus-run-session and scripts/with-keyring).
class TestKeychain final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void itemLifeCycle_data();
    void itemLifeCycle();
    void itemsAreKeptApartByServiceAndAccount();
    void itemOfAnotherToolIsFound_data();
    void itemOfAnotherToolIsFound();
    void noServiceIsFailure_data();
    void noServiceIsFailure();

private:
    // A random UUID in the service name keeps each case's items apart from every other case and
    // run.
    static QString uniqueService() { return "com.tavrin.test." + QUuid::createUuid().toString(QUuid::WithoutBraces); }
    static QByteArray secretTool(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess tool;
        // The arguments carry the attributes, and the secret goes in on standard input, which must
        // be closed for the tool to finish.
        tool.start("secret-tool", arguments);
        tool.write(input);
        tool.closeWriteChannel();
        // A timeout or non-zero exit yields "<failed: " plus the tool's error output, so callers
        // can tell failure from an empty result.
        if (!tool.waitForFinished(30'000) || tool.exitCode() != 0)
            return "<failed: " + tool.readAllStandardError() + ">";
        return tool.readAllStandardOutput();
    }
};

void TestKeychain::initTestCase()
{
    // Fails the whole suite up front, since without a session bus every call would only report
    // Failure.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QFAIL("needs a session bus: dbus-run-session -- scripts/with-keyring ctest ...");
}

void TestKeychain::itemLifeCycle_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("replacement");

    QTest::newRow("token") << QByteArray("eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjE3MDB9.c2ln") << QByteArray("second");
    QTest::newRow("utf-8 text") << QString::fromUtf8("机器码 ✓ ü").toUtf8() << QByteArray("x");
    QTest::newRow("empty") << QByteArray("") << QByteArray("now filled");
    // The length is given explicitly so the zero bytes are kept, and they must come back byte for
    // byte.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x80 a\x00", 7) << QByteArray("\x01\x00", 2);
    // 64 KiB replaced by 3 bytes checks that update leaves only the new, shorter data.
    QTest::newRow("large") << QByteArray(65536, 'z') << QByteArray(3, 'y');
}

void TestKeychain::itemLifeCycle()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, replacement);
    const QString service = uniqueService();

    // On an item that does not exist, read, update and remove all report ItemNotFound rather than
    // Failure.
    QCOMPARE(Keychain::read(service, "v1").status, Status::ItemNotFound);
    QCOMPARE(Keychain::update(service, "v1", data), Status::ItemNotFound);
    QCOMPARE(Keychain::remove(service, "v1"), Status::ItemNotFound);

    QCOMPARE(Keychain::add(service, "v1", data), Status::Success);
    auto read = Keychain::read(service, "v1");
    QCOMPARE(read.status, Status::Success);
    QCOMPARE(read.data, data);
    // add refuses to replace an existing item and leaves its data unchanged.
    QCOMPARE(Keychain::add(service, "v1", replacement), Status::Failure); // exists already
    QCOMPARE(Keychain::read(service, "v1").data, data);

    QCOMPARE(Keychain::update(service, "v1", replacement), Status::Success);
    QCOMPARE(Keychain::read(service, "v1").data, replacement);

    QCOMPARE(Keychain::remove(service, "v1"), Status::Success);
    QCOMPARE(Keychain::read(service, "v1").status, Status::ItemNotFound);
    QCOMPARE(Keychain::remove(service, "v1"), Status::ItemNotFound);
}

void TestKeychain::itemsAreKeptApartByServiceAndAccount()
{
    const QString service = uniqueService();
    const QString other = uniqueService();
    QCOMPARE(Keychain::add(service, "v2.shared", "shared"), Status::Success);
    QCOMPARE(Keychain::add(service, "aa", "legacy"), Status::Success);
    QCOMPARE(Keychain::add(other, "v2.shared", "other"), Status::Success);

    QCOMPARE(Keychain::read(service, "v2.shared").data, QByteArray("shared"));
    QCOMPARE(Keychain::read(service, "aa").data, QByteArray("legacy"));
    QCOMPARE(Keychain::read(other, "v2.shared").data, QByteArray("other"));
    // Accounts and services must match exactly: "v2" does not find "v2.shared", and the service
    // minus its last character finds nothing.
    QCOMPARE(Keychain::read(service, "v2").status, Status::ItemNotFound);
    QCOMPARE(Keychain::read(service.left(service.size() - 1), "aa").status, Status::ItemNotFound);

    QCOMPARE(Keychain::remove(service, "v2.shared"), Status::Success);
    QCOMPARE(Keychain::read(service, "aa").data, QByteArray("legacy"));
    QCOMPARE(Keychain::read(other, "v2.shared").data, QByteArray("other"));
    // Cleanup, whose statuses are not checked.
    Keychain::remove(service, "aa");
    Keychain::remove(other, "v2.shared");
}

void TestKeychain::itemOfAnotherToolIsFound_data()
{
    QTest::addColumn<QStringList>("extraAttributes");
    QTest::newRow("service and account") << QStringList();
    QTest::newRow("with another attribute") << QStringList {"application", "other"};
}

void TestKeychain::itemOfAnotherToolIsFound()
{
    QFETCH(QStringList, extraAttributes);
    const QString service = uniqueService();
    // The second row adds an attribute that Keychain does not set, which must not stop the item
    // from matching.
    const QStringList attributes = QStringList {"service", service, "account", "v1"} + extraAttributes;
    // store prints nothing on success, so an empty result means the item was stored.
    QCOMPARE(secretTool(QStringList {"store", "--label=stored elsewhere"} + attributes,
                        QString::fromUtf8("ab12-机").toUtf8()),
             QByteArray());

    const auto read = Keychain::read(service, "v1");
    QCOMPARE(read.status, Status::Success);
    QCOMPARE(read.data, QString::fromUtf8("ab12-机").toUtf8());
    // The item stored by secret-tool counts as existing, so add fails.
    QCOMPARE(Keychain::add(service, "v1", "dup"), Status::Failure);

    QCOMPARE(Keychain::update(service, "v1", "changed"), Status::Success);
    QCOMPARE(secretTool(QStringList {"lookup"} + attributes), QByteArray("changed"));

    QCOMPARE(Keychain::remove(service, "v1"), Status::Success);
    // After the removal the lookup exits non-zero, which secretTool turns into "<failed: ...>".
    QVERIFY(secretTool(QStringList {"lookup"} + attributes).startsWith("<failed"));
}

void TestKeychain::noServiceIsFailure_data()
{
    QTest::addColumn<QString>("busAddress"); // empty: no address at all
    QTest::newRow("bus address pointing nowhere") << "unix:path=/nonexistent/tavrin-bus";
    QTest::newRow("no bus address") << "";
}

void TestKeychain::noServiceIsFailure()
{
    QFETCH(QString, busAddress);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets no display variables and either a bus address with nothing behind it or no
    // address at all.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (!busAddress.isEmpty())
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    // The removal it could not make is remembered there.
    QTemporaryDir config;
    env.insert("XDG_CONFIG_HOME", config.path());
    QProcess child;
    child.setProcessEnvironment(env);
    // The child is this test binary, and main handles --probe before any test runs.
    child.start(QCoreApplication::applicationFilePath(), {"--probe"});
    QVERIFY(child.waitForFinished(60'000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // All four calls, the read included, must fail rather than report ItemNotFound.
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("Failure Failure Failure Failure"));
}

// With "--probe", makes one call of each kind and prints their statuses.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) {
        const auto read = Keychain::read("com.tavrin.probe", "v1");
        // A braced list is evaluated in order, so the calls run as read, add, update, remove.
        const Status statuses[] = {read.status, Keychain::add("com.tavrin.probe", "v1", "x"),
                                   Keychain::update("com.tavrin.probe", "v1", "y"),
                                   Keychain::remove("com.tavrin.probe", "v1")};
        QByteArray out;
        for (Status s : statuses) {
            std::unique_ptr<char[]> text(QTest::toString(s));
            out += QByteArray(text.get()) + ' ';
        }
        std::fputs(out.trimmed().append('\n').constData(), stdout);
        // Exits 1 when the failed read carries no message, which the parent's exit-code check then
        // catches.
        return read.message.isEmpty() ? 1 : 0;
    }
    TestKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain.moc"
