// The broadcast picker's stand-in: which extension the starter names and how the extension
// program of this machine is found, started and ended.

#include "BroadcastExtensionProcess.h"
#include "BroadcastPickerView.h"
#include "BroadcastSheet.h"
#include "InfoDictionary.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A test datum as a value, for use inside an expression.
#define FETCHED(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))

// Test functions run in the order they are declared. Several of them share process-wide state:
// BroadcastExtensionProcess::shared(), BroadcastSheet::shared() and the main InfoDictionary. Each
// test sets only the parts it needs, and cleanup() puts the process and the dictionary back after
// every test function and every data row.
class BroadcastPickerTest final : public QObject
{
    Q_OBJECT

private:
    // A stand-in extension program that records its arguments and then waits to be ended.
    static void writeProgram(const QString &path, const QString &argsFile)
    {
        // A helper that writes an executable shell script to path. When run, the script records
        // the arguments it was given in argsFile and then stays alive until it is ended.
        QFile file(path);
        // A QVERIFY that fails in a void helper returns from the helper only. QTest still records
        // the failure, so the calling test fails as well.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script writes "$@" to the file named by argsFile. It then uses exec to replace the
        // shell with sleep, so the process the starter holds is the sleep itself, and ending it
        // leaves no shell child behind. Thirty seconds is longer than any test here keeps it
        // running.
        file.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\nexec sleep 30\n").arg(argsFile).toUtf8());
        file.close();
        // Without the user-execute bit, the process could not start this file as a program.
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeUser));
    }

    // The loopback port of the app, which listens there (this process).
    QString appPort() const { return QString::number(m_appListener.serverPort()); }

    // This server listens for the whole test case. Tests that start an extension put its port in
    // the info dictionary as the loopback port, so start() finds this process listening there.
    // startFails shows that start() refuses a port where nobody listens, or where another program
    // listens.
    QTcpServer m_appListener;

private slots:
    // Port 0 lets the system pick a free loopback port, so parallel test runs do not collide on a
    // fixed number.
    void initTestCase() { QVERIFY(m_appListener.listen(QHostAddress::LocalHost, 0)); }

    // Runs after every test function and after every data row. It clears the state that a test
    // leaves behind in the shared singletons.
    void cleanup()
    {
        // Drops the dictionary that a test installed with setMainForTesting. A test that installs
        // none then sees no strings from an earlier test.
        InfoDictionary::setMainForTesting(std::nullopt);
        // Ends any extension still running. outputGoesToTheNamedLog and the "Return starts" rows
        // of sheetKeys leave one running. Without this, the next start() in another test would
        // find the shared process busy.
        BroadcastExtensionProcess::shared().stop();
        // Each test points the program folder at a QTemporaryDir, which is deleted when the test
        // returns. Passing an empty folder here keeps the next test from looking in a folder that
        // no longer exists.
        BroadcastExtensionProcess::shared().setProgramFolderForTesting({});
    }

    // Each row gives the strings of the info dictionary and the extension ID the starter should
    // name.
    void extensionID_data()
    {
        QTest::addColumn<QHash<QString, QString>>("info");
        QTest::addColumn<QString>("extensionID");
        QTest::newRow("configured") << QHash<QString, QString>{{"BroadcastExtensionID", "com.x.ext"}, {"CFBundleIdentifier", "com.x"}}
                                    << "com.x.ext";
        // An empty BroadcastExtensionID counts as unset: the ID becomes CFBundleIdentifier plus
        // ".broadcast", here "com.x" + ".broadcast" = "com.x.broadcast".
        QTest::newRow("empty: bundle id") << QHash<QString, QString>{{"BroadcastExtensionID", ""}, {"CFBundleIdentifier", "com.x"}}
                                          << "com.x.broadcast";
        QTest::newRow("absent: bundle id") << QHash<QString, QString>{{"CFBundleIdentifier", "com.x"}} << "com.x.broadcast";
        // With neither key present, the suffix is appended to an empty bundle identifier, which
        // leaves just ".broadcast".
        QTest::newRow("nothing") << QHash<QString, QString>{} << ".broadcast";
    }
    // Also checks the starting state of a new starter: its trigger counter is 0 and it does not
    // need a manual tap.
    void extensionID()
    {
        using Strings = QHash<QString, QString>;
        QFETCH(Strings, info);
        // The dictionary is installed before the starter is built. Whether the starter reads it
        // when constructed or when extensionID() is called, it sees this row's strings.
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(info));
        BroadcastStarter starter;
        QTEST(starter.extensionID(), "extensionID");
        QCOMPARE(starter.trigger(), 0);
        QVERIFY(!starter.needsManualTap());
    }

    // Requiring a manual tap is a latch. The first call sets the flag and emits
    // needsManualTapChanged once. A second call finds the flag already set and emits nothing, so
    // the spy counts 1.
    void manualTapLatches()
    {
        BroadcastStarter starter;
        QSignalSpy changes(&starter, &BroadcastStarter::needsManualTapChanged);
        starter.requireManualTap();
        starter.requireManualTap();
        QVERIFY(starter.needsManualTap());
        QCOMPARE(changes.size(), 1);
    }

    // programFor accepts an ID only when it is a plain file name inside the folder. Empty names,
    // "." and "..", and anything holding "/" or "\" are refused, so an ID cannot point outside the
    // folder.
    void programFor_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "com.tavrin.app.broadcast" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("path") << "../bin/sh" << false;
        QTest::newRow("absolute") << "/bin/sh" << false;
        QTest::newRow("sub folder") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
    }
    // programFor is static and takes the folder explicitly, so the test needs neither the shared
    // process nor a real folder on disk.
    void programFor()
    {
        QFETCH(QString, id);
        const QString program = BroadcastExtensionProcess::programFor(id, "/opt/app/bin");
        // A refused ID comes back as an empty string. The "accepted" column is compared with
        // !isEmpty().
        QTEST(!program.isEmpty(), "accepted");
        // Only accepted IDs are joined. For example, "com.tavrin.app.broadcast" with
        // "/opt/app/bin" gives "/opt/app/bin/com.tavrin.app.broadcast": the folder, a slash, then
        // the ID.
        if (!program.isEmpty())
            QCOMPARE(program, "/opt/app/bin/" + id);
    }

    // Starts the script through the shared process, checks the arguments it receives, and checks
    // that stop() ends it and reports both changes of the running state.
    void startAndStop()
    {
        QTemporaryDir dir;
        const QString argsFile = dir.filePath("args");
        // The script is named after the ID because start() finds the program with programFor,
        // which joins the folder and the ID.
        writeProgram(dir.filePath("com.tavrin.app.broadcast"), argsFile);
        // The loopback port is the one this process listens on, so start() passes its listener
        // check and hands this port to the extension.
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"TavrinLoopbackPort", appPort()}}));
        auto &process = BroadcastExtensionProcess::shared();
        process.setProgramFolderForTesting(dir.path());
        // The spy is created before start(), so it counts both the change to running and the
        // change back.
        QSignalSpy running(&process, &BroadcastExtensionProcess::runningChanged);

        // On failure, QVERIFY2 prints lastError(), the same text startFails checks.
        QVERIFY2(process.start("com.tavrin.app.broadcast"), qPrintable(process.lastError()));
        QVERIFY(process.isRunning());
        QCOMPARE(process.runningExtension(), QString("com.tavrin.app.broadcast"));
        // The script runs on its own, so the arguments file may not exist yet or may still be
        // empty. The lambda returns an empty array until the file can be read.
        const auto recorded = [&] {
            QFile args(argsFile);
            return args.open(QIODevice::ReadOnly) ? args.readAll().trimmed() : QByteArray();
        };
        // QTRY_COMPARE polls until the script has written its line. The extension receives exactly
        // "--port" followed by the app's port as its arguments.
        QTRY_COMPARE(recorded(), "--port " + appPort().toLatin1());
        process.stop();
        QVERIFY(!process.isRunning());
        // Exactly two emissions: one when start() succeeded and one when stop() ended the process.
        QCOMPARE(running.size(), 2);
        // The first argument of the last emission carries the new state, false after stop().
        QCOMPARE(running.last().first().toBool(), false);
    }

    // The run names a log file for the extension: its output and its errors are added there,
    // not to the app's terminal.
    void outputGoesToTheNamedLog()
    {
        // The script here writes one line to standard output and one to standard error, then
        // sleeps so the process stays alive. It is never stopped in this test; cleanup() ends it.
        QTemporaryDir dir;
        QFile program(dir.filePath("com.tavrin.app.broadcast"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\necho sent sample seq=1\necho failed >&2\nexec sleep 30\n");
        program.close();
        QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeUser));
        QFile log(dir.filePath("extension.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        // A line already in the log checks that the extension's output is appended after it, not
        // written over it.
        log.write("earlier\n");
        log.close();
        // The environment variable names the log file, so the test passes the file name in the
        // form the file system uses.
        qputenv("TAVRIN_EXTENSION_LOG", QFile::encodeName(log.fileName()));
        // The guard unsets the variable on every exit from this function, including a failed
        // QVERIFY. Later tests then start their extension without a log.
        const auto unset = qScopeGuard([] { qunsetenv("TAVRIN_EXTENSION_LOG"); });
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"TavrinLoopbackPort", appPort()}}));
        auto &process = BroadcastExtensionProcess::shared();
        process.setProgramFolderForTesting(dir.path());

        // As in startAndStop, the dictionary's port is this process's listener, so start() gets
        // past its port checks.
        QVERIFY2(process.start("com.tavrin.app.broadcast"), qPrintable(process.lastError()));
        const auto logged = [&] {
            QFile file(log.fileName());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The old line is kept, then come the standard output line and the standard error line, in
        // the order the script wrote them. QTRY_COMPARE waits for both to arrive.
        QTRY_COMPARE(logged(), QByteArray("earlier\nsent sample seq=1\nfailed\n"));
    }

    // Each row is a start() that must be refused, with the exact lastError() text. The port values
    // "free" and "another program's" are markers that startFails replaces with a real port before
    // use.
    void startFails_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("error");
        // A path part makes the ID fail the file-name rule, the same rule that programFor_data
        // checks.
        QTest::newRow("not a file name") << "../com.tavrin.app.broadcast" << "47010" << "无效的直播扩展: ../com.tavrin.app.broadcast";
        // A valid file name with no such program in the test folder.
        QTest::newRow("no program") << "com.other.broadcast" << "47010" << "找不到直播扩展: com.other.broadcast";
        // An empty port leaves the key out of the dictionary altogether (see startFails); a
        // missing port gets the same message as a bad one.
        QTest::newRow("no port") << "com.tavrin.app.broadcast" << "" << "直播扩展的端口未配置";
        // 70000 is above 65535, the highest TCP port, so it is refused with the same message as a
        // missing port.
        QTest::newRow("bad port") << "com.tavrin.app.broadcast" << "70000" << "直播扩展的端口未配置";
        // The broadcast would not reach the app: it starts nothing, and says why.
        QTest::newRow("nobody listens") << "com.tavrin.app.broadcast" << "free"
                                        << "本 App 没有在回环端口 %1 上监听,直播送不到本 App";
        // Here the port is open, but the listener is a separate process rather than this one, so a
        // broadcast sent there would not reach the app.
        QTest::newRow("another program listens") << "com.tavrin.app.broadcast" << "another program's"
                                                 << "回环端口 %1 被另一个程序占用,直播送不到本 App";
    }
    // Builds the port each row needs, installs the dictionary, and checks that start() refuses,
    // reports the row's message, and leaves nothing running.
    void startFails()
    {
        QTemporaryDir dir;
        writeProgram(dir.filePath("com.tavrin.app.broadcast"), dir.filePath("args"));
        QFETCH(QString, port);
        QFETCH(QString, error);
        // Declared outside the branches so that a child listener started below stays alive until
        // the end of the test, after start() has been refused.
        QProcess other;
        if (port == "free") {
            // The probe takes a free port and is destroyed at the end of this block. The port
            // number is then one where nobody listens.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = QString::number(probe.serverPort());
        } else if (port == "another program's") {
            // A Perl one-liner listens on a loopback port in a separate process. "$|=1" turns off
            // output buffering, so the port line is sent at once. The script then blocks reading
            // standard input, which keeps it listening until its input closes.
            other.start("perl", {"-MIO::Socket::INET", "-e",
                                 "$|=1; $s = IO::Socket::INET->new(LocalAddr => '127.0.0.1:0', Listen => 1) or die; "
                                 "print $s->sockport, \"\\n\"; <STDIN>"});
            // Waits up to 10 s for the child to print its port before reading it.
            QVERIFY(other.waitForReadyRead(10000));
            port = QString::fromLatin1(other.readLine().trimmed());
        }
        // The two listener messages name the port, so the real number goes in for %1 once it is
        // known.
        if (error.contains("%1"))
            error = error.arg(port);
        // The guard is declared after other, so it runs before other is destroyed. Closing the
        // child's input ends its blocking read, the child exits, and waitForFinished gives it 5 s
        // to do so.
        const auto endOther = qScopeGuard([&other] {
            other.closeWriteChannel();
            other.waitForFinished(5000);
        });
        // An empty port gives a dictionary without the port key, not the key with an empty value.
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(port.isEmpty() ? QHash<QString, QString>{}
                                                                                     : QHash<QString, QString>{{"TavrinLoopbackPort", port}}));
        auto &process = BroadcastExtensionProcess::shared();
        process.setProgramFolderForTesting(dir.path());
        // FETCHED reads the id column in place, since it was never fetched into a local variable.
        QVERIFY(!process.start(FETCHED(QString, id)));
        QCOMPARE(process.lastError(), error);
        // A refused start leaves the shared process not running.
        QVERIFY(!process.isRunning());
    }

    // The extension peer beside the test, started as the sheet starts it, reaches the app only
    // through the loopback port of the information dictionary; stopping ends its connection.
    void extensionPeerConnectsToTheLoopbackPort()
    {
        // This listener stands in for the app. The only way the peer can find it is through the
        // port written into the dictionary.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        // The dictionary names both the port and the extension ID, so configuredExtensionID()
        // reads the ID from here.
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(
            {{"TavrinLoopbackPort", QString::number(listener.serverPort())}, {"BroadcastExtensionID", "com.tavrin.app.broadcast"}}));
        auto &process = BroadcastExtensionProcess::shared();
        // No program folder is set in this test; cleanup() cleared it. start() therefore uses the
        // extension program in its usual place, not a test script.
        QVERIFY2(process.start(BroadcastStarter::configuredExtensionID()), qPrintable(process.lastError()));
        // Starting the real peer can take time, so the wait is 15 s instead of the default.
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections(), 15000);
        QTcpSocket *connection = listener.nextPendingConnection();
        QSignalSpy closed(connection, &QTcpSocket::disconnected);
        process.stop();
        // Either a disconnected signal or a socket already in the unconnected state shows that
        // stopping the extension closed its connection.
        QTRY_VERIFY_WITH_TIMEOUT(closed.size() > 0 || connection->state() == QAbstractSocket::UnconnectedState, 10000);
    }

    // The sheet works through the shared process. A sheet that starts the extension hides itself;
    // presenting it again shows it is broadcasting; a failed start keeps it open with the reason.
    void sheetStartsAndStopsTheNamedExtension()
    {
        QTemporaryDir dir;
        writeProgram(dir.filePath("com.tavrin.app.broadcast"), dir.filePath("args"));
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"TavrinLoopbackPort", appPort()}}));
        BroadcastExtensionProcess::shared().setProgramFolderForTesting(dir.path());
        auto &sheet = BroadcastSheet::shared();
        // present() shows the sheet for one extension ID. Nothing is started until
        // startBroadcast() is called.
        sheet.present("com.tavrin.app.broadcast");
        QVERIFY(sheet.isVisible());
        QVERIFY(!sheet.broadcasting());
        sheet.startBroadcast();
        QVERIFY(!sheet.isVisible());
        QVERIFY(BroadcastExtensionProcess::shared().isRunning());
        // Presenting the same ID while it runs puts the sheet in its broadcasting state, so its
        // default action becomes stop.
        sheet.present("com.tavrin.app.broadcast");
        QVERIFY(sheet.broadcasting());
        sheet.stopBroadcast();
        QVERIFY(!BroadcastExtensionProcess::shared().isRunning());

        // No program with this ID exists in the test folder, so start() fails with the "not found"
        // message.
        sheet.present("com.missing.broadcast");
        sheet.startBroadcast();
        QVERIFY(sheet.isVisible()); // the sheet stays with the reason
        QCOMPARE(sheet.message(), QString("找不到直播扩展: com.missing.broadcast"));
        // Hides the shared sheet, so the next test does not begin with it already shown.
        sheet.cancel();
    }

    // The sheet answers the keyboard: Return (or Enter) presses its default button, which
    // starts, or stops while the named extension broadcasts; Escape cancels; Tab moves the
    // focus between its two buttons and Space presses the focused one; a failed start stays
    // with its reason; other keys do nothing.
    void sheetKeys_data()
    {
        // The id column decides whether a start can succeed; "broadcasting" starts the extension
        // before the keys are pressed.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("shownAfter");
        QTest::addColumn<bool>("broadcastingAfter");
        QTest::addColumn<QString>("message");
        const QString app = "com.tavrin.app.broadcast";
        // The keys are stored as plain ints in a QList<int> column and cast back to Qt::Key in
        // sheetKeys.
        const int tab = Qt::Key_Tab;
        const int space = Qt::Key_Space;
        const int ret = Qt::Key_Return;
        QTest::newRow("Return starts") << app << false << QList<int>{ret} << false << true << "";
        QTest::newRow("Enter starts") << app << false << QList<int>{int(Qt::Key_Enter)} << false << true << "";
        QTest::newRow("Return stops") << app << true << QList<int>{ret} << false << false << "";
        QTest::newRow("Escape cancels") << app << false << QList<int>{int(Qt::Key_Escape)} << false << false << "";
        // Escape only hides the sheet: an extension that is already running keeps running.
        QTest::newRow("Escape keeps the broadcast") << app << true << QList<int>{int(Qt::Key_Escape)} << false << true << "";
        QTest::newRow("Space starts") << app << false << QList<int>{space} << false << true << "";
        // Tab moves the focus from the default button to the cancel button, so Space presses
        // cancel and nothing starts.
        QTest::newRow("Tab, Space cancels") << app << false << QList<int>{tab, space} << false << false << "";
        QTest::newRow("Tab, Space keeps the broadcast") << app << true << QList<int>{tab, space} << false << true << "";
        // Two Tabs go round the two buttons and back to the default one, so Space starts.
        QTest::newRow("Tab twice, Space starts") << app << false << QList<int>{tab, tab, space} << false << true << "";
        // With only two buttons, Backtab reaches cancel just as Tab does.
        QTest::newRow("Backtab, Space cancels") << app << false << QList<int>{int(Qt::Key_Backtab), space} << false << false << "";
        // Return presses the default button wherever the focus is, so it still starts after Tab
        // has moved to cancel.
        QTest::newRow("Tab, Return still starts") << app << false << QList<int>{tab, ret} << false << true << "";
        // The start fails, so the sheet stays shown with the "not found" message and nothing runs.
        QTest::newRow("Return, no such extension") << "com.missing.broadcast" << false << QList<int>{ret} << true << false
                                                   << "找不到直播扩展: com.missing.broadcast";
        // A key the sheet does not handle leaves it shown, with nothing started.
        QTest::newRow("another key") << app << false << QList<int>{int(Qt::Key_A)} << true << false << "";
    }
    // Each row presents the shared sheet, presses its keys, and compares three things: whether the
    // sheet is shown, whether the process runs, and the message.
    void sheetKeys()
    {
        QTemporaryDir dir;
        writeProgram(dir.filePath("com.tavrin.app.broadcast"), dir.filePath("args"));
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"TavrinLoopbackPort", appPort()}}));
        auto &process = BroadcastExtensionProcess::shared();
        process.setProgramFolderForTesting(dir.path());
        // With the extension already running, the sheet's default button becomes stop, so Return
        // stops it.
        if (FETCHED(bool, broadcasting))
            QVERIFY2(process.start("com.tavrin.app.broadcast"), qPrintable(process.lastError()));
        auto &sheet = BroadcastSheet::shared();
        sheet.present(FETCHED(QString, id));
        // Waits until the sheet window is exposed, so the key clicks below reach a window that is
        // on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        for (const int key : FETCHED(QList<int>, keys))
            QTest::keyClick(&sheet, Qt::Key(key));
        QTEST(sheet.isVisible(), "shownAfter");
        QTEST(process.isRunning(), "broadcastingAfter");
        QTEST(sheet.message(), "message");
        // Hides the sheet for the next row. A row that ends with the extension running is stopped
        // by cleanup().
        sheet.cancel();
    }

    // What a screen reader reads of the sheet: a window holding one dialog named as it and
    // described by its texts, and in that, in order, its title as a heading, the name, the message only once a start failed,
    // and its two buttons, whose press action does what a click does; the default button reads
    // "停止直播" while the named extension broadcasts.
    void sheetReadsAndPresses()
    {
        // The display name is set here because the sheet shows it as its name text; the reading
        // below expects it.
        QTemporaryDir dir;
        writeProgram(dir.filePath("com.tavrin.app.broadcast"), dir.filePath("args"));
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"TavrinLoopbackPort", appPort()}, {"CFBundleDisplayName", "Tavrin"}}));
        BroadcastExtensionProcess::shared().setProgramFolderForTesting(dir.path());
        auto &sheet = BroadcastSheet::shared();
        // The sheet's own accessible interface is the window; it has exactly one child, the dialog
        // that a screen reader walks.
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&sheet);
        QVERIFY(window);
        QCOMPARE(window->childCount(), 1);
        QAccessibleInterface *reader = window->child(0);
        QCOMPARE(reader->parent(), window);
        // Lists "role name" for each child that is not marked invisible. The message element is
        // therefore left out until a start has failed.
        const auto reading = [reader] {
            QStringList read;
            for (int i = 0; i < reader->childCount(); ++i) {
                const QAccessibleInterface *element = reader->child(i);
                if (!element->state().invisible)
                    read << QStringLiteral("%1 %2").arg(int(element->role())).arg(element->text(QAccessible::Name));
            }
            return read;
        };
        // The press action is the only action a button offers; doing it must have the same effect
        // as a click.
        const auto press = [reader](int index) {
            QAccessibleActionInterface *action = reader->child(index)->actionInterface();
            QVERIFY(action);
            QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
            action->doAction(QAccessibleActionInterface::pressAction());
        };
        // The role is written as its number, so the prefixes are built the same way the reading
        // lambda formats them.
        const QString heading = QString::number(int(QAccessible::Heading)) + " ";
        const QString text = QString::number(int(QAccessible::StaticText)) + " ";
        const QString button = QString::number(int(QAccessible::PushButton)) + " ";

        // The missing ID makes the first press fail, so the message element becomes visible.
        sheet.present("com.missing.broadcast");
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QString("屏幕直播"));
        QCOMPARE(reader->role(), QAccessible::Dialog);
        QCOMPARE(reader->text(QAccessible::Name), QString("屏幕直播"));
        QCOMPARE(reading(), (QStringList{heading + "屏幕直播", text + "Tavrin", button + "开始直播", button + "取消"}));
        // The dialog is described by what it says, as a reader speaks it with the title.
        QCOMPARE(reader->text(QAccessible::Description), QString("Tavrin"));
        // Child indexes also count the hidden message: 0 is the heading, 1 the name, 2 the
        // message, 3 the default button and 4 cancel. press(3) is therefore the start button, even
        // though reading() lists only four entries.
        press(3);
        // After the failure, the message is read between the name and the buttons.
        QCOMPARE(reading(), (QStringList{heading + "屏幕直播", text + "Tavrin", text + "找不到直播扩展: com.missing.broadcast",
                                         button + "开始直播", button + "取消"}));
        // The description joins the name and the message with one space, so a screen reader speaks
        // both with the title.
        QCOMPARE(reader->text(QAccessible::Description), QString("Tavrin 找不到直播扩展: com.missing.broadcast"));
        // Index 4 is cancel; pressing it hides the sheet, and the dialog is then marked invisible.
        press(4);
        QVERIFY(!sheet.isVisible());
        QVERIFY(reader->state().invisible);

        sheet.present("com.tavrin.app.broadcast");
        // With an ID that exists in the test folder, the same index 3 starts the extension and
        // hides the sheet.
        press(3);
        QVERIFY(BroadcastExtensionProcess::shared().isRunning());
        sheet.present("com.tavrin.app.broadcast");
        // reading() skips the hidden message, so the default button is at list position 2 even
        // though it is child 3; while broadcasting it reads the stop label.
        QCOMPARE(reading().at(2), button + "停止直播");
        press(3);
        QVERIFY(!BroadcastExtensionProcess::shared().isRunning());
    }

    // The sheet takes the focus with its default button focused, Tab hands it to 取消 (the
    // focused state a reader reads follows), and closing it, by key or through the reader,
    // gives the focus back to the window it was opened over.
    void sheetFocusGoesAndReturns()
    {
        // A real top-level window for the sheet to open over and to hand the focus back to.
        QWindow main;
        main.show();
        main.requestActivate();
        // Waits until the window has the focus; otherwise there would be nothing for the focus to
        // return to.
        QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
        auto &sheet = BroadcastSheet::shared();
        // child(0) is the dialog that holds the heading, texts and buttons.
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(&sheet)->child(0);
        const auto focused = [dialog](int index) { return dialog->child(index)->state().focused; };
        // The two buttons are always the last two children, whether or not the message is shown.
        const int start = dialog->childCount() - 2;
        const int cancel = dialog->childCount() - 1;

        sheet.present("com.tavrin.app.broadcast");
        QTRY_COMPARE(QGuiApplication::focusWindow(), &sheet);
        QVERIFY(dialog->child(start)->state().focusable);
        // The heading is read but cannot take the focus; only the buttons can.
        QVERIFY(!dialog->child(0)->state().focusable);
        QVERIFY(focused(start));
        QVERIFY(!focused(cancel));
        QTest::keyClick(&sheet, Qt::Key_Tab);
        QVERIFY(!focused(start));
        QVERIFY(focused(cancel));
        // Escape closes the sheet, and the focus goes back to the window that was active when it
        // opened.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
        // Once the sheet has closed, no button of it still reports the focused state.
        QVERIFY(!focused(cancel));

        sheet.present("com.tavrin.app.broadcast");
        QTRY_COMPARE(QGuiApplication::focusWindow(), &sheet);
        QVERIFY(focused(start)); // each time the default button first
        // Pressing cancel through its accessible action closes the sheet just as Escape does, and
        // hands the focus back the same way.
        dialog->child(cancel)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
    }

    // The sheet is centred over the window it is asked from; asked again while no window has
    // the focus (nothing took it back when the sheet closed), over the same window, not the
    // middle of the screen.
    void sheetStaysOverTheWindowItWasAskedFrom()
    {
        // A fixed geometry places the window away from the middle of the screen, so centring over
        // it differs from centring on the screen.
        QWindow main;
        main.setGeometry(700, 60, 390, 844);
        main.show();
        main.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
        auto &sheet = BroadcastSheet::shared();
        sheet.present("com.tavrin.app.broadcast");
        QCOMPARE(sheet.geometry().center(), main.geometry().center());
        sheet.cancel();

        {
            // The other window takes the focus and is destroyed at the end of this block, which
            // leaves no window with the focus.
            QWindow other;
            other.show();
            other.requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
        }
        // Checks that the block really left no focus window, the case this test is about.
        QCOMPARE(QGuiApplication::focusWindow(), nullptr);
        sheet.present("com.tavrin.app.broadcast");
        // With no focus window, the sheet centres over the window it was last asked from, not over
        // the middle of the screen.
        QCOMPARE(sheet.geometry().center(), main.geometry().center());
        sheet.cancel();
    }
};

// QTEST_MAIN creates the application object and runs each private slot in declaration order,
// calling cleanup() after each one.
QTEST_MAIN(BroadcastPickerTest)
#include "tst_broadcastpicker.moc"
