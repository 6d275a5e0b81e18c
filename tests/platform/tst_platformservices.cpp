/*
 * Checks the Linux platform services: where the app's documents and temporary folders live and
 * with what modes, how folders are made and how existing files are tightened, the device
 * description, a vendor identifier derived per bundle, cached logging categories, and pinning a
 * sleeping thread to the core of its waker. The cases share process-wide state: TMPDIR, the XDG
 * homes, the umask, the application name and the test info dictionary. Most cases restore what
 * they change. TMPDIR is left pointing at a folder that is already gone, and the next case relies
 * on that.
 */
#include "AppPaths.h"
#include "DeviceInfo.h"
#include "FileMode.h"
#include "InfoDictionary.h"
#include "SameCoreWake.h"
#include "SystemLog.h"
#include "ThreadCores.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <sys/utsname.h>

class TestPlatformServices final : public QObject
{
    Q_OBJECT

private slots:
    void documentsFolderIsTavrinWhateverTheAppName();
    void temporaryFolderIsPrivate();
    void temporaryFolderTakenBySomeoneElse();
    void foldersMadeAreTheOwnersAlone();
    void ownFilesLeftOpenAreMadePrivate();
    void executableDir();
    void deviceDescription();
    void vendorIdentifierIsStablePerBundle();
    void systemLogCategories();
    void sameCoreWakeFollowsTheWaker();
};

void TestPlatformServices::documentsFolderIsTavrinWhateverTheAppName()
{
    // These names apply for the rest of the process; the expected path comes from
    // GenericDataLocation, which adds neither name, so documents() must not build its folder from
    // them.
    QCoreApplication::setApplicationName("something-else");
    QCoreApplication::setOrganizationName("SomeOrg");
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tavrin";
    QCOMPARE(AppPaths::documents(), expected);
    // documents() creates the folder as well as naming it.
    QVERIFY(QFileInfo(expected).isDir());
    // If XDG_DATA_HOME is unset this check passes for any path, since every string starts with the
    // empty string.
    QVERIFY(expected.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

void TestPlatformServices::temporaryFolderIsPrivate()
{
    QTemporaryDir tmp;
    // TMPDIR keeps this value after the case, and the folder is deleted when tmp goes out of
    // scope; the next case depends on the folder chosen here being gone.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString path = AppPaths::temporary();
    QVERIFY(path.startsWith(tmp.path()));
    QVERIFY(QFileInfo(path).isDir());
    // 0700 is read, write and search for the owner only.
    QCOMPARE(fileMode(path), 0700u);

    // Loosened behind our back: tightened again on the next call.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
    // The same path comes back, so the folder is reused and its mode reset rather than replaced by
    // a new one.
    QCOMPARE(AppPaths::temporary(), path);
    QCOMPARE(fileMode(path), 0700u);
}

void TestPlatformServices::temporaryFolderTakenBySomeoneElse()
{
    // The usual name is a link planted by someone else: never follow it.
    QTemporaryDir tmp;
    QTemporaryDir elsewhere;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // The usual name is TMPDIR, then "tavrin-" and the effective user id, for example tavrin-1000
    // for euid 1000.
    const QString usual = tmp.path() + "/tavrin-" + QString::number(::geteuid());
    QVERIFY(QFile::link(elsewhere.path(), usual));
    // The folder chosen earlier in this process is gone with its parent folder.
    const QString path = AppPaths::temporary();
    QVERIFY(!path.isEmpty());
    QVERIFY(path != usual);
    // The fallback keeps the usual name as a prefix followed by a dash, so it can be matched to
    // this user.
    QVERIFY(path.startsWith(usual + "-"));
    QCOMPARE(fileMode(path), 0700u);
    // Nothing was created through the link.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestPlatformServices::foldersMadeAreTheOwnersAlone()
{
    // With umask 022 a plain mkdir gives 0755, so the 0700 checks below show that makeFolders sets
    // the mode itself.
    const mode_t saved = ::umask(022);
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.filePath("there")));
    QVERIFY(::chmod(QFile::encodeName(tmp.filePath("there")).constData(), 0755) == 0);
    // Only the levels that makeFolders creates get 0700; the existing parent keeps 0755.
    QVERIFY(AppPaths::makeFolders(tmp.filePath("there/new/newer")));
    QCOMPARE(fileMode(tmp.filePath("there")), 0755u); // as it was
    QCOMPARE(fileMode(tmp.filePath("there/new")), 0700u);
    QCOMPARE(fileMode(tmp.filePath("there/new/newer")), 0700u);
    // A folder that already exists counts as success.
    QVERIFY(AppPaths::makeFolders(tmp.filePath("there/new")));

    QFile file(tmp.filePath("a file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file where the folder should be, or as one of its parents, makes the call fail.
    QVERIFY(!AppPaths::makeFolders(tmp.filePath("a file")));
    QVERIFY(!AppPaths::makeFolders(tmp.filePath("a file/below")));
    ::umask(saved);
}

// What an earlier version left 0755/0644 in the app's folders is tightened; the folders above,
// other apps' folders and whatever a link inside leads to are left alone.
void TestPlatformServices::ownFilesLeftOpenAreMadePrivate()
{
    const mode_t saved = ::umask(022);
    QTemporaryDir home;
    // Both homes point into the scratch folder and are restored right after the call, before any
    // check can return early.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    // A name ending in '/' makes a folder with its parents; any other name makes a file with a
    // small JSON body. The mode is applied after creation, and failures are not checked here.
    const auto make = [&home](const QString &name, uint mode) {
        const QString path = home.filePath(name);
        if (name.endsWith('/')) {
            QDir().mkpath(path);
        } else {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("{}\n");
        }
        ::chmod(QFile::encodeName(path).constData(), mode);
    };
    make("config/", 0755);
    make("config/Tavrin/", 0755);
    make("config/Tavrin/defaults.json", 0644);
    make("config/Tavrin/suites/", 0755);
    make("config/Tavrin/suites/group.json", 0664);
    make("config/Tavrin/platform/", 0775);
    make("config/Tavrin/platform/pip-window.json", 0644);
    make("config/other/", 0755);
    make("config/other/settings.json", 0644);
    make("data/", 0755);
    make("data/Tavrin/", 0755);
    make("data/Tavrin/diag.log", 0644);
    make("data/Tavrin/diag-2026-03-09.log", 0444);
    make("outside.txt", 0644);
    // The link sits inside the app's data folder but leads outside it; chmod on a link follows it,
    // so outside.txt keeping 0644 shows that links are skipped.
    QVERIFY(QFile::link(home.filePath("outside.txt"), home.filePath("data/Tavrin/link.txt")));

    AppPaths::keepOwnFilesPrivate();
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qputenv("XDG_DATA_HOME", savedData);
    ::umask(saved);

    // Under Tavrin, folders drop to 0700 and files to owner-only bits. A 0444 file becomes 0400,
    // not 0600, so bits are only removed and never added. The XDG roots and the other app's folder
    // keep their modes.
    const QList<std::pair<QString, uint>> expected = {
        {"config", 0755},
        {"config/Tavrin", 0700},
        {"config/Tavrin/defaults.json", 0600},
        {"config/Tavrin/suites", 0700},
        {"config/Tavrin/suites/group.json", 0600},
        {"config/Tavrin/platform", 0700},
        {"config/Tavrin/platform/pip-window.json", 0600},
        {"config/other", 0755},
        {"config/other/settings.json", 0644},
        {"data", 0755},
        {"data/Tavrin", 0700},
        {"data/Tavrin/diag.log", 0600},
        {"data/Tavrin/diag-2026-03-09.log", 0400},
        {"outside.txt", 0644},
    };
    // On failure the actual mode is printed in octal, for example 755.
    for (const auto &[name, mode] : expected)
        QVERIFY2(fileMode(home.filePath(name)) == mode,
                 qPrintable(QStringLiteral("%1: %2").arg(name).arg(fileMode(home.filePath(name)), 0, 8)));
}

void TestPlatformServices::executableDir()
{
    QCOMPARE(AppPaths::executableDir(), QCoreApplication::applicationDirPath());
}

void TestPlatformServices::deviceDescription()
{
    utsname info {};
    QVERIFY(::uname(&info) == 0);
    // The machine name is compared with the machine field that uname fills in.
    QCOMPARE(DeviceInfo::machineName(), QString::fromLocal8Bit(info.machine));
    QCOMPARE(DeviceInfo::systemName(), "Linux");
    QVERIFY(!DeviceInfo::systemVersion().isEmpty());
    QCOMPARE(DeviceInfo::deviceName(), QSysInfo::machineHostName());
}

void TestPlatformServices::vendorIdentifierIsStablePerBundle()
{
    // Without a machine id there is nothing to derive from, and the identifier is empty.
    if (QSysInfo::machineUniqueId().isEmpty()) {
        QCOMPARE(DeviceInfo::vendorIdentifier(), QString());
        return;
    }
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"CFBundleIdentifier", "com.tavrin.app"}}));
    const QString first = DeviceInfo::vendorIdentifier();
    // Two calls with the same bundle id give the same identifier.
    QCOMPARE(DeviceInfo::vendorIdentifier(), first);
    const QUuid uuid(first);
    QVERIFY(!uuid.isNull());
    // A version 5 (SHA-1, name-based) UUID, written in upper case without braces.
    QCOMPARE(uuid.version(), QUuid::Sha1);
    QCOMPARE(first, uuid.toString(QUuid::WithoutBraces).toUpper());

    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"CFBundleIdentifier", "com.other.app"}}));
    // A different bundle id gives a different identifier, so the bundle id is one of its inputs.
    QVERIFY(DeviceInfo::vendorIdentifier() != first);
    // nullopt drops the test dictionary so later code sees the real one again.
    InfoDictionary::setMainForTesting(std::nullopt);
}

void TestPlatformServices::systemLogCategories()
{
    const QLoggingCategory &settings = SystemLog::category("com.tavrin.app", "settings");
    QCOMPARE(settings.categoryName(), "com.tavrin.app.settings");
    // Equal names built in different ways return the same object, so categories are cached by
    // their full name.
    QCOMPARE(&SystemLog::category(QString("com.tavrin.") + "app", "settings"), &settings);
    QVERIFY(&SystemLog::category("com.tavrin.app", "app") != &settings);
    // Subsystem and category are joined with a dot.
    QCOMPARE(SystemLog::category("com.tavrin", "ws").categoryName(), "com.tavrin.ws");

    // The categories obey the usual logging rules.
    QLoggingCategory::setFilterRules("com.tavrin.app.settings.info=false");
    QVERIFY(!settings.isInfoEnabled());
    QVERIFY(settings.isWarningEnabled());
    // An empty rule set clears the rule added above so other tests log as usual.
    QLoggingCategory::setFilterRules(QString());
}

// The sleeper may run only on the core of the thread that last woke it, and follows that thread
// to another core; nothing is placed before the sleeper started.
void TestPlatformServices::sameCoreWakeFollowsTheWaker()
{
    const QList<int> cores = allowedCores();
    if (cores.size() < 2)
        QSKIP("this process may use one core only");
    SameCoreWake wake;
    // Each wake runs beforeWaking on a new thread pinned to the given core, and the join makes the
    // wake finish before the next check.
    const auto wakeFrom = [&](int core) {
        std::thread waker([&] {
            runOnCore(core);
            wake.beforeWaking();
        });
        waker.join();
    };
    // No thread has been adopted yet, so this wake must change nothing; the check on the sleeper's
    // full core list relies on it.
    wakeFrom(cores[0]); // no sleeper yet

    std::atomic<pid_t> tid{0};
    QThread sleeper;
    // A functor connected without a context object runs directly in the emitting thread, so
    // adoptCurrentThread and gettid run on the sleeper thread.
    QObject::connect(&sleeper, &QThread::started, [&] {
        wake.adoptCurrentThread();
        tid = gettid();
    });
    sleeper.start();
    QTRY_VERIFY(tid != 0);
    QCOMPARE(allowedCores(tid), cores);
    // The sequence moves the sleeper to another core, back, wakes twice from the same core, and
    // ends on the last core, which is cores[1] when there are only two.
    for (int core : {cores[1], cores[0], cores[0], cores.last()}) {
        wakeFrom(core);
        QCOMPARE(allowedCores(tid), QList<int>{core});
    }
    // The sleeper runs an event loop, so it must be told to quit and then waited for before it
    // goes out of scope.
    sleeper.quit();
    sleeper.wait();
}

QTEST_GUILESS_MAIN(TestPlatformServices)
#include "tst_platformservices.moc"
