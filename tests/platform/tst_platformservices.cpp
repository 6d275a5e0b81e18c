#include "AppPaths.h"
#include "DeviceInfo.h"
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
    void executableDir();
    void deviceDescription();
    void vendorIdentifierIsStablePerBundle();
    void systemLogCategories();
    void sameCoreWakeFollowsTheWaker();
};

void TestPlatformServices::documentsFolderIsTavrinWhateverTheAppName()
{
    QCoreApplication::setApplicationName("something-else");
    QCoreApplication::setOrganizationName("SomeOrg");
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tavrin";
    QCOMPARE(AppPaths::documents(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QVERIFY(expected.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

static uint modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void TestPlatformServices::temporaryFolderIsPrivate()
{
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString path = AppPaths::temporary();
    QVERIFY(path.startsWith(tmp.path()));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(modeOf(path), 0700u);

    // Loosened behind our back: tightened again on the next call.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
    QCOMPARE(AppPaths::temporary(), path);
    QCOMPARE(modeOf(path), 0700u);
}

void TestPlatformServices::temporaryFolderTakenBySomeoneElse()
{
    // The usual name is a link planted by someone else: never follow it.
    QTemporaryDir tmp;
    QTemporaryDir elsewhere;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString usual = tmp.path() + "/tavrin-" + QString::number(::geteuid());
    QVERIFY(QFile::link(elsewhere.path(), usual));
    // The folder chosen earlier in this process is gone with its parent folder.
    const QString path = AppPaths::temporary();
    QVERIFY(!path.isEmpty());
    QVERIFY(path != usual);
    QVERIFY(path.startsWith(usual + "-"));
    QCOMPARE(modeOf(path), 0700u);
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestPlatformServices::executableDir()
{
    QCOMPARE(AppPaths::executableDir(), QCoreApplication::applicationDirPath());
}

void TestPlatformServices::deviceDescription()
{
    utsname info {};
    QVERIFY(::uname(&info) == 0);
    QCOMPARE(DeviceInfo::machineName(), QString::fromLocal8Bit(info.machine));
    QCOMPARE(DeviceInfo::systemName(), "Linux");
    QVERIFY(!DeviceInfo::systemVersion().isEmpty());
    QCOMPARE(DeviceInfo::deviceName(), QSysInfo::machineHostName());
}

void TestPlatformServices::vendorIdentifierIsStablePerBundle()
{
    if (QSysInfo::machineUniqueId().isEmpty()) {
        QCOMPARE(DeviceInfo::vendorIdentifier(), QString());
        return;
    }
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"CFBundleIdentifier", "com.tavrin.app"}}));
    const QString first = DeviceInfo::vendorIdentifier();
    QCOMPARE(DeviceInfo::vendorIdentifier(), first);
    const QUuid uuid(first);
    QVERIFY(!uuid.isNull());
    QCOMPARE(uuid.version(), QUuid::Sha1);
    QCOMPARE(first, uuid.toString(QUuid::WithoutBraces).toUpper());

    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"CFBundleIdentifier", "com.other.app"}}));
    QVERIFY(DeviceInfo::vendorIdentifier() != first);
    InfoDictionary::setMainForTesting(std::nullopt);
}

void TestPlatformServices::systemLogCategories()
{
    const QLoggingCategory &settings = SystemLog::category("com.tavrin.app", "settings");
    QCOMPARE(settings.categoryName(), "com.tavrin.app.settings");
    QCOMPARE(&SystemLog::category(QString("com.tavrin.") + "app", "settings"), &settings);
    QVERIFY(&SystemLog::category("com.tavrin.app", "app") != &settings);
    QCOMPARE(SystemLog::category("com.tavrin", "ws").categoryName(), "com.tavrin.ws");

    // The categories obey the usual logging rules.
    QLoggingCategory::setFilterRules("com.tavrin.app.settings.info=false");
    QVERIFY(!settings.isInfoEnabled());
    QVERIFY(settings.isWarningEnabled());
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
    const auto wakeFrom = [&](int core) {
        std::thread waker([&] {
            runOnCore(core);
            wake.beforeWaking();
        });
        waker.join();
    };
    wakeFrom(cores[0]); // no sleeper yet

    std::atomic<pid_t> tid{0};
    QThread sleeper;
    QObject::connect(&sleeper, &QThread::started, [&] {
        wake.adoptCurrentThread();
        tid = gettid();
    });
    sleeper.start();
    QTRY_VERIFY(tid != 0);
    QCOMPARE(allowedCores(tid), cores);
    for (int core : {cores[1], cores[0], cores[0], cores.last()}) {
        wakeFrom(core);
        QCOMPARE(allowedCores(tid), QList<int>{core});
    }
    sleeper.quit();
    sleeper.wait();
}

QTEST_GUILESS_MAIN(TestPlatformServices)
#include "tst_platformservices.moc"
