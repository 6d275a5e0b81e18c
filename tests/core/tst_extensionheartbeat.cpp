/*
 * Checks how ExtensionHeartbeat turns a status record into an optional value holding an age in
 * whole seconds, the last event, two flags and a counter summary. fromRecord takes the record and
 * a time in milliseconds and is fed JSON fixtures here. read takes the record stored under
 * ext.status in the app-group UserDefaults suite, with the time from the shared Clock. main also
 * runs a child mode that one test uses.
 */
#include "ExtensionHeartbeat.h"

#include <AppGroup.h>
#include <Clock.h>
#include <InfoDictionary.h>
#include <TestClock.h>
#include <UserDefaults.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <limits>

using OptionalHeartbeat = std::optional<ExtensionHeartbeat>;
Q_DECLARE_METATYPE(OptionalHeartbeat)

namespace {

constexpr qint64 stampMs = 1'773'160'200'000; // "at_ms" of the fixtures

// Aborts the run on a missing fixture rather than testing an empty record; JSON that is not an
// object reads as an empty map.
QVariantMap fixture(const QString &name)
{
    QFile file(QStringLiteral(TAVRIN_FIXTURES_DIR "/core/ext-status/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

ExtensionHeartbeat heartbeat(qint64 age, const QString &event, bool connected, bool encoding, const QString &summary)
{
    return {age, event, connected, encoding, summary};
}

// The summary for a record without counters: all counts 0 and the buffer shown as a dash.
const QString zeroSummary = QStringLiteral("抓帧 0 · 编码 0 · 关键帧 0 · 节拍跳过 0 · 拥塞跳过 0 · 发送失败 0 · buffer -");

} // namespace

class TestExtensionHeartbeat final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void fixtures_data();
    void fixtures();
    void unusableStamps_data();
    void unusableStamps();
    void readsSharedContainer();
    void noSharedContainerNoRecord();
};

void TestExtensionHeartbeat::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<OptionalHeartbeat>("expected");

    // Now is 2900 ms after the stamp, and the age is truncated to whole seconds, giving 2.
    QTest::newRow("full record") << "full.json" << stampMs + 2'900
                                 << OptionalHeartbeat(heartbeat(
                                        2, "encoder.run", true, true,
                                        "抓帧 1800 · 编码 1750 · 关键帧 30 · 节拍跳过 40 · 拥塞跳过 10 · 发送失败 2 · buffer 3/24"));
    QTest::newRow("only at_ms, now") << "only-at.json" << stampMs << OptionalHeartbeat(heartbeat(0, "", false, false, zeroSummary));
    // A stamp 10 s ahead of now gives age 0, never a negative age.
    QTest::newRow("stamped in the future") << "only-at.json" << stampMs - 10'000
                                           << OptionalHeartbeat(heartbeat(0, "", false, false, zeroSummary));
    // 3 600 999 ms truncates to 3600 s.
    QTest::newRow("an hour old") << "only-at.json" << stampMs + 3'600'999
                                 << OptionalHeartbeat(heartbeat(3600, "", false, false, zeroSummary));
    // Wrongly typed fields read as defaults, while the counters the fixture does give, -3 and 7,
    // pass through.
    QTest::newRow("wrong types read as defaults")
        << "wrong-types.json" << stampMs + 1'000
        << OptionalHeartbeat(heartbeat(0, "", false, false,
                                       "抓帧 0 · 编码 0 · 关键帧 0 · 节拍跳过 0 · 拥塞跳过 -3 · 发送失败 7 · buffer -"));
    // Without a usable at_ms there is no heartbeat, whatever else the record holds.
    QTest::newRow("no at_ms") << "no-at.json" << stampMs << OptionalHeartbeat();
    QTest::newRow("at_ms as text") << "at-as-text.json" << stampMs << OptionalHeartbeat();
    QTest::newRow("empty record") << "empty.json" << stampMs << OptionalHeartbeat();
    QTest::newRow("at_ms beyond 64 bits") << "at-too-large.json" << stampMs << OptionalHeartbeat();
}

void TestExtensionHeartbeat::fixtures()
{
    QFETCH(QString, file);
    QFETCH(qint64, nowMs);
    QFETCH(OptionalHeartbeat, expected);
    QCOMPARE(ExtensionHeartbeat::fromRecord(fixture(file), nowMs), expected);
}

void TestExtensionHeartbeat::unusableStamps_data()
{
    QTest::addColumn<QVariant>("atMs");
    // Each stamp may convert to a number but is not a valid 64-bit millisecond time. The record
    // also holds frames, so only the stamp decides the result.
    QTest::newRow("NaN") << QVariant(std::nan(""));
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("minus infinity") << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("far past") << QVariant(-1e25);
    // 9.3e18 lies just above the qint64 maximum of about 9.22e18.
    QTest::newRow("far future") << QVariant(9.3e18);
    // A Boolean is refused even though it could convert to 1.
    QTest::newRow("Boolean") << QVariant(true);
}

void TestExtensionHeartbeat::unusableStamps()
{
    QFETCH(QVariant, atMs);
    QCOMPARE(ExtensionHeartbeat::fromRecord({{"at_ms", atMs}, {"frames", 1}}, stampMs), OptionalHeartbeat());
}

void TestExtensionHeartbeat::readsSharedContainer()
{
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"TavrinAppGroupID", "group.test.heartbeat"}}));
    QCOMPARE(AppGroup::identifier(), QStringLiteral("group.test.heartbeat"));
    // Now is 5.5 s past the stamp, so the first read below reports 5.
    TestClock clock(stampMs + 5'500);
    Clock::setShared(&clock);

    UserDefaults *suite = UserDefaults::suite(AppGroup::identifier());
    QVERIFY(suite);
    // Clears any record left by an earlier run.
    suite->remove(QStringLiteral("ext.status"));
    QCOMPARE(ExtensionHeartbeat::read(), OptionalHeartbeat());

    // The extension writes from its own process: another store over the same file.
    UserDefaults extension(suite->filePath());
    extension.set(QStringLiteral("ext.status"), fixture(QStringLiteral("full.json")));
    const auto read = ExtensionHeartbeat::read();
    QVERIFY(read);
    QCOMPARE(read->ageSec, qint64(5));
    QCOMPARE(read->event, QStringLiteral("encoder.run"));

    // advance takes seconds: 2.0 moves now to 7.5 s past the stamp, which reads as 7.
    clock.advance(2.0);
    QCOMPARE(ExtensionHeartbeat::read()->ageSec, qint64(7));
    // An empty map has no at_ms, so nothing is read.
    extension.set(QStringLiteral("ext.status"), QVariantMap());
    QCOMPARE(ExtensionHeartbeat::read(), OptionalHeartbeat());

    // Restores the globals so later tests see neither this local clock, which dies here, nor the
    // test dictionary.
    Clock::setShared(nullptr);
    InfoDictionary::setMainForTesting(std::nullopt);
}

void TestExtensionHeartbeat::noSharedContainerNoRecord()
{
    // The shared-container name is read once per process: ask a child without one.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-without-app-group")});
    // Exit code 0 means the child saw an empty identifier and no heartbeat.
    QVERIFY(child.waitForFinished(30'000));
    QCOMPARE(child.exitCode(), 0);
}

// The child of noSharedContainerNoRecord(): a record under the suite "" must not be found.
static int readWithoutAppGroup()
{
    // Set here because the child returns before QTest would run initTestCase.
    QStandardPaths::setTestModeEnabled(true);
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{"TavrinAppGroupID", ""}}));
    // Plants a record in the named suite, so a read that reached that suite would make the child
    // fail.
    if (UserDefaults *suite = UserDefaults::suite(QStringLiteral("group.test.heartbeat")))
        suite->set(QStringLiteral("ext.status"), QVariantMap{{"at_ms", 1.0}});
    return AppGroup::identifier().isEmpty() && !ExtensionHeartbeat::read() ? 0 : 1;
}

int main(int argc, char **argv)
{
    // Child mode is chosen before QCoreApplication is built, and it needs exactly this one
    // argument.
    if (argc == 2 && qstrcmp(argv[1], "--read-without-app-group") == 0)
        return readWithoutAppGroup();
    QCoreApplication app(argc, argv);
    TestExtensionHeartbeat test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_extensionheartbeat.moc"
