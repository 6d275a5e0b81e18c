/*
 * Tests DiagFile, a day-log writer that stamps each appended line with local time, writes to
 * "diag.log" in a folder, moves that file to a per-day archive when the day changes, trims it to
 * its newer half past a cap, counts repeated lines and lost writes, and prunes old archives. Time
 * comes from a TestClock that init() installs as the shared Clock and cleanup() removes, so
 * setWallMs moves the writer's "now"; TZ is fixed in initTestCase so stamps come out the same
 * everywhere. The binary is also its own helper process: main() checks argv for child modes
 * (killed while trimming, full disk in a mount namespace, a second writer, logging at exit) before
 * running the test slots, which start it with QProcess.
 */
#include "DiagFile.h"
#include "DiagLog.h"

#include <Clock.h>
#include <FileMode.h>
#include <TestClock.h>

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <csignal>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Milliseconds of a local time "yyyy-MM-dd HH:mm:ss.zzz" in the test's time zone.
qint64 localMs(const QString &text)
{
    // fromString gives a time with no zone; setTimeZone reads the same wall time as local in the
    // system zone, which follows TZ, so in Shanghai (UTC+8) a local noon yields the milliseconds
    // of 04:00 UTC.
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    time.setTimeZone(QTimeZone::systemTimeZone());
    return time.toMSecsSinceEpoch();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as a marker text rather than as empty bytes, so it never compares equal
    // to expected content, including an expected empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The modification time matters because DiagFile files a leftover "diag.log" under the day of its
// modification time, both when it starts and when it lists day logs. A failing QVERIFY here only
// returns from this helper, but the failure is still recorded for the test.
void writeFile(const QString &path, const QByteArray &content, qint64 modifiedMs)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // The data is flushed before the time is set, so no buffered write at close can move the
    // modification time afterwards.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(modifiedMs), QFileDevice::FileModificationTime));
}

// Expected bytes of one written line: stamp, one space, text, newline, in UTF-8, the layout every
// assertion below compares against.
QByteArray line(const QString &stamp, const QString &text)
{
    return (stamp + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
}

// The message repeated in the repeat-count tests; it is non-ASCII, so byte counts and stamps are
// checked on multi-byte UTF-8 as well.
const QString binaryFrame = QStringLiteral("[uplink] 忽略下行二进制帧 5 字节");

// Lines a day-log file may hold in the tests below that write real files.
const QRegularExpression wholeLine(QStringLiteral(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (\[\w+\] .*|──── 写入失败,丢失 \d+ 行 ────|──── 跨日续写 [-\d]+ ────)$)"));

} // namespace

// Each slot runs between init() and cleanup(), so every test gets an empty folder and a clock at
// local noon.
class TestDiagFile final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stampsInLocalTime_data();
    void stampsInLocalTime();
    void preparedLineIsStampedAsAnAppendedOne_data();
    void preparedLineIsStampedAsAnAppendedOne();
    void dayRollArchivesAndWritesMarker();
    void dayRollAppendsToExistingArchive();
    void failedArchiveRetriesAfterAMinute();
    void startupArchivesEarlierFiles();
    void trimKeepsNewerHalfFromLineBoundary();
    void trimSurvivesAKillAtAnyMoment();
    void repeatedLinesAreCounted();
    void repeatsThatStoppedAreCountedAfterAWhile();
    void failedWritesLeaveWholeLinesAndACount();
    void fullDisk_data();
    void fullDisk();
    void filesAreTheOwnersAlone();
    void pruningKeepsSevenDays();
    void listsDayLogsNewestFirst();
    void linesFromManyThreadsKeepCallOrder();
    void lastLinesOfAProcessAreWritten();
    void twoProcessesWriteOneDayLog();

private:
    // Every file a test touches lies in that test's own temporary folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Recreated for each test and deleted in cleanup(), so no file from one test reaches the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestClock> m_clock;
};

void TestDiagFile::initTestCase()
{
    // Set once before any test, so localMs() and DiagFile's stamps use the same zone; the per-row
    // tests below switch TZ only around their own calls.
    qputenv("TZ", "Asia/Shanghai");
}

void TestDiagFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Tests that never move the clock stamp their lines "12:00:00.000", and that is what most
    // expected lines carry.
    m_clock = std::make_unique<TestClock>(localMs(QStringLiteral("2026-03-10 12:00:00.000")));
    // Installed before any DiagFile is built, since the writer takes its time from the shared
    // clock.
    Clock::setShared(m_clock.get());
}

void TestDiagFile::cleanup()
{
    // The shared pointer is cleared before the clock is destroyed, so it never points at a deleted
    // clock.
    Clock::setShared(nullptr);
    m_clock.reset();
    // Deletes the folder together with every file a test left in it.
    m_dir.reset();
}

// Each row gives a zone, one UTC instant and the stamp and day key that instant must get in that
// zone.
void TestDiagFile::stampsInLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("day");

    // 2026-03-10 16:30:05.007 UTC
    const qint64 utc = 1'773'160'205'007;
    // UTC+8 carries 16:30 past midnight, so the day key here is a day later than the UTC day.
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << utc << "2026-03-11 00:30:05.007" << "2026-03-11";
    // New York is on daylight time here (UTC-4), so 16:30 UTC becomes 12:30 local.
    QTest::newRow("New York, daylight time") << QByteArray("America/New_York") << utc << "2026-03-10 12:30:05.007"
                                             << "2026-03-10";
    QTest::newRow("UTC") << QByteArray("UTC") << utc << "2026-03-10 16:30:05.007" << "2026-03-10";
    // One millisecond before the epoch must round toward the earlier second, giving .999 of the
    // previous second and the previous day, not a truncation toward zero.
    QTest::newRow("before 1970") << QByteArray("UTC") << qint64(-1) << "1969-12-31 23:59:59.999" << "1969-12-31";
}

void TestDiagFile::stampsInLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, utcMs);
    QFETCH(QString, stamp);
    QFETCH(QString, day);

    // TZ is changed only around the two calls and restored before the QCOMPAREs, because a failing
    // QCOMPARE returns at once and would otherwise leave the zone changed for later rows.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    const QString gotStamp = DiagFile::stamp(utcMs);
    const QString gotDay = DiagFile::dayKey(utcMs);
    qputenv("TZ", saved);
    QCOMPARE(gotStamp, stamp);
    QCOMPARE(gotDay, day);
}

void TestDiagFile::preparedLineIsStampedAsAnAppendedOne_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("stamp");

    // Zones with a positive, a zero and a negative offset from UTC, so the local day can differ
    // from the UTC day in both directions.
    const QByteArray zones[] = {"Asia/Shanghai", "UTC", "America/Sao_Paulo"};
    const char *const stamps[] = {
        "2024-02-28 23:59:59.999", "2024-02-29 00:00:00.000", "2024-02-29 23:59:59.999",
        "2024-03-01 00:00:00.000", "2023-02-28 23:59:59.999", "2023-03-01 00:00:00.000",
        "2024-12-31 23:59:59.999", "2025-01-01 00:00:00.000", "2000-02-29 12:00:00.000",
        "2100-03-01 00:00:00.000",
    };
    // Every zone is crossed with every stamp, 3 × 10 = 30 rows; the stamps sit on the edges of
    // leap and common Februaries, of a year, and on the century years where 2000 has a 29 February
    // and 2100 does not.
    for (const QByteArray &zone : zones) {
        for (const char *stamp : stamps)
            QTest::addRow("%s %s", zone.constData(), stamp) << zone << QString::fromLatin1(stamp);
    }
}

// The line written at the exit deadline stamps the moment as every other line of the day log
// does, on the last days of February, of a year, and where the day in UTC is another.
void TestDiagFile::preparedLineIsStampedAsAnAppendedOne()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, stamp);

    const QByteArray saved = qgetenv("TZ");
    // The scope guard restores TZ even when a QCOMPARE below fails and returns early.
    const auto restore = qScopeGuard([saved] { qputenv("TZ", saved); });
    qputenv("TZ", zone);
    QDateTime local = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The row's zone is named explicitly, so the instant follows from the row alone.
    local.setTimeZone(QTimeZone(zone));
    const qint64 wallMs = local.toMSecsSinceEpoch();
    // The clock is set before the DiagFile is built so that opening happens on the same local day
    // as the stamp.
    m_clock->setWallMs(wallMs);
    DiagFile file(m_dir->path());
    const DiagFile::PreparedLine prepared = file.prepareLine(QStringLiteral("[app/WRN] 退出超时，强制结束"));
    // lineAt writes into a buffer the caller owns and returns its length; the expected line is 24
    // bytes of stamp and space plus 38 bytes of text and newline, 62 in all, well under 128.
    char text[128];
    const size_t length = prepared.lineAt(wallMs, text, sizeof text);

    // stamp() must give the row's text, and the prepared line must begin with that same stamp.
    QCOMPARE(DiagFile::stamp(wallMs), stamp);
    QCOMPARE(QString::fromUtf8(text, qsizetype(length)), stamp + QStringLiteral(" [app/WRN] 退出超时，强制结束\n"));
}

void TestDiagFile::dayRollArchivesAndWritesMarker()
{
    // Built one second before midnight, so the file is opened on the old day.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 23:59:59.000")));
    DiagFile file(m_dir->path());
    // The last millisecond of the day still belongs to that day and must go to its archive.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 23:59:59.999")));
    file.append(QStringLiteral("[app] last of the day"));
    // Exactly midnight is already the next day, so this append rolls the day.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:00:00.000")));
    file.append(QStringLiteral("[app] first of the next"));
    file.append(QStringLiteral("[app] second of the next"));
    // Lines are read only after flush(), since appended lines reach the file later than append()
    // returns, as the waiting test further down shows.
    file.flush();

    // The archive holds only the old day's line; the new "diag.log" starts with the
    // day-continuation marker, stamped with the moment of the first line of the new day.
    QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-10.log"))),
             line(QStringLiteral("2026-03-10 23:59:59.999"), QStringLiteral("[app] last of the day")));
    QCOMPARE(QString::fromUtf8(readAll(path(QStringLiteral("diag.log")))),
             QString::fromUtf8(line(QStringLiteral("2026-03-11 00:00:00.000"), QStringLiteral("──── 跨日续写 2026-03-11 ────"))
                               + line(QStringLiteral("2026-03-11 00:00:00.000"), QStringLiteral("[app] first of the next"))
                               + line(QStringLiteral("2026-03-11 00:00:00.000"), QStringLiteral("[app] second of the next"))));
}

void TestDiagFile::dayRollAppendsToExistingArchive()
{
    // An archive of that day already exists with older content; the roll must append to it, not
    // replace it.
    writeFile(path(QStringLiteral("diag-2026-03-10.log")), "earlier\n", localMs(QStringLiteral("2026-03-10 08:00:00.000")));
    DiagFile file(m_dir->path());
    // Stamped at the clock's starting noon.
    file.append(QStringLiteral("noon"));
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 09:00:00.000")));
    file.append(QStringLiteral("morning"));
    file.flush();

    QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-10.log"))),
             "earlier\n" + line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("noon")));
    // Only the end is compared, because the new "diag.log" starts with the continuation marker.
    QVERIFY(readAll(path(QStringLiteral("diag.log"))).endsWith(line(QStringLiteral("2026-03-11 09:00:00.000"), QStringLiteral("morning"))));
}

void TestDiagFile::failedArchiveRetriesAfterAMinute()
{
    // A folder in the archive's place makes the archive fail.
    QVERIFY(QDir().mkpath(path(QStringLiteral("diag-2026-03-10.log"))));
    // The archive of the old day cannot be written while a folder stands in its place.
    DiagFile file(m_dir->path());
    file.append(QStringLiteral("a"));
    // One second past midnight the archive attempt fails, so "b" stays in "diag.log" after "a",
    // with no marker.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:00:01.000")));
    file.append(QStringLiteral("b"));
    // 00:01:00.999 is 59.999 s after the failed attempt at 00:00:01.000, still under a minute, so
    // no retry yet and "c" joins the same file.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:01:00.999")));
    file.append(QStringLiteral("c"));
    file.flush();
    QCOMPARE(readAll(path(QStringLiteral("diag.log"))),
             line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("a"))
                 + line(QStringLiteral("2026-03-11 00:00:01.000"), QStringLiteral("b"))
                 + line(QStringLiteral("2026-03-11 00:01:00.999"), QStringLiteral("c")));

    QVERIFY(QDir(path(QStringLiteral("diag-2026-03-10.log"))).removeRecursively());
    // Exactly 60 s after the failed attempt, and with the folder gone, the retry runs before "d"
    // is written.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:01:01.000")));
    file.append(QStringLiteral("d"));
    file.flush();
    // The whole file moves to the old day's archive, including "b" and "c" of the new day; the new
    // "diag.log" starts over with the marker stamped at the retry's moment.
    QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-10.log"))),
             line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("a"))
                 + line(QStringLiteral("2026-03-11 00:00:01.000"), QStringLiteral("b"))
                 + line(QStringLiteral("2026-03-11 00:01:00.999"), QStringLiteral("c")));
    QCOMPARE(QString::fromUtf8(readAll(path(QStringLiteral("diag.log")))),
             QString::fromUtf8(line(QStringLiteral("2026-03-11 00:01:01.000"), QStringLiteral("──── 跨日续写 2026-03-11 ────"))
                               + line(QStringLiteral("2026-03-11 00:01:01.000"), QStringLiteral("d"))));
}

void TestDiagFile::startupArchivesEarlierFiles()
{
    // A current file last modified on an earlier day is archived under that day when a DiagFile
    // opens.
    writeFile(path(QStringLiteral("diag.log")), "yesterday\n", localMs(QStringLiteral("2026-03-09 22:00:00.000")));
    // A file of the older "diag.prev.log" name is archived the same way, under its own
    // modification day.
    writeFile(path(QStringLiteral("diag.prev.log")), "old layout\n", localMs(QStringLiteral("2026-03-07 10:00:00.000")));
    {
        DiagFile file(m_dir->path());
        file.flush();
        QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-09.log"))), QByteArray("yesterday\n"));
        QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-07.log"))), QByteArray("old layout\n"));
        QVERIFY(!QFile::exists(path(QStringLiteral("diag.log"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("diag.prev.log"))));
        // Leaving the block destroys the writer, and this line is on disk afterwards, as the later
        // read shows.
        file.append(QStringLiteral("today"));
    }
    QFile current(path(QStringLiteral("diag.log")));
    QVERIFY(current.open(QIODevice::ReadWrite));
    // The real file time would be the host's real now, not the test clock; without setting it, the
    // next DiagFile would take the file for another day's and archive it.
    QVERIFY(current.setFileTime(QDateTime::fromMSecsSinceEpoch(m_clock->wallMs()), QFileDevice::FileModificationTime));
    current.close();
    // A file of today is kept and appended to.
    DiagFile again(m_dir->path());
    again.append(QStringLiteral("still today"));
    again.flush();
    QCOMPARE(readAll(path(QStringLiteral("diag.log"))),
             line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("today"))
                 + line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("still today")));
}

void TestDiagFile::trimKeepsNewerHalfFromLineBoundary()
{
    // Starts from a file of today that is close to the cap, so the size found on opening counts.
    QByteArray expected = QByteArray(DiagFile::trimThreshold - 5000, 'p') + '\n';
    // Given today's time, the file is kept on opening, and its existing size counts toward the
    // cap.
    writeFile(path(QStringLiteral("diag.log")), expected, m_clock->wallMs());
    DiagFile file(m_dir->path());

    // The loop keeps its own model of the file and applies the trim rule to it, so the written
    // file can be compared byte for byte.
    int trims = 0;
    for (int i = 0; i < 3000; ++i) {
        // Text lengths vary from 2900 to 2906 with i % 7, so the cut points do not fall on the
        // same offsets in each trim.
        const QString text = QStringLiteral("%1 ").arg(i) + QString(2900 + i % 7, QLatin1Char('x'));
        file.append(text);
        expected += line(QStringLiteral("2026-03-10 12:00:00.000"), text);
        if (expected.size() > DiagFile::trimThreshold) {
            // The trim rule: keep from just after the first newline at or past half the size; for
            // a 1000-byte file with a newline at byte 503, bytes 504 onward stay.
            expected = expected.mid(expected.indexOf('\n', expected.size() / 2) + 1);
            ++trims;
        }
    }
    file.flush();
    // At least two trims, so a second trim of an already trimmed file is checked too.
    QVERIFY(trims >= 2);
    const QByteArray written = readAll(path(QStringLiteral("diag.log")));
    // Sizes are compared first, so a mismatch reports two numbers rather than a large byte dump.
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
    // No temporary file of the trim is left once it completes.
    QVERIFY(!QFile::exists(path(QStringLiteral("diag.log.trim"))));
}

// A writer killed with SIGKILL at random moments while it trims over and over: "diag.log" is
// always there with at least the kept half, starting at a line, and the next start clears what
// a cut-short trim left behind.
void TestDiagFile::trimSurvivesAKillAtAnyMoment()
{
    QByteArray seed;
    // The seed ends 20,000 bytes under the cap, so the child's lines of about 2 kB push the file
    // past it after a few appends.
    for (int i = 0; seed.size() < DiagFile::trimThreshold - 20'000; ++i)
        seed += line(QStringLiteral("2026-03-10 11:00:00.000"), QStringLiteral("[seed] %1 ").arg(i) + QString(2000, 's'));
    QFile seedFile(path(QStringLiteral("diag.log")));
    QVERIFY(seedFile.open(QIODevice::WriteOnly));
    QCOMPARE(seedFile.write(seed), seed.size());
    seedFile.close();

    // Never less than the newer half of a file just past the cap, less one line.
    const qint64 keptAtLeast = DiagFile::trimThreshold / 2 - 2100;
    int trims = 0;
    QByteArray firstLine = seed.left(seed.indexOf('\n'));
    for (int run = 0; run < 40; ++run) {
        QProcess writer;
        // Runs this binary as trimUntilKilled() on the same folder.
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--trim-until-killed"), m_dir->path()});
        // Waits for the child's "writing", printed after its first 200 lines are flushed, so the
        // kill falls after writing is well under way.
        QVERIFY(writer.waitForReadyRead(10'000));
        // 20 to 199 ms (the upper bound is exclusive), so the kills land at different points of
        // the writes and trims.
        QTest::qWait(QRandomGenerator::global()->bounded(20, 200));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10'000));
        // A crash exit shows the child was killed by the signal rather than having ended by
        // itself.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const QByteArray content = readAll(path(QStringLiteral("diag.log")));
        // However the kill fell, the file keeps at least the newer half of a file just past the
        // cap, less one line.
        QVERIFY2(content.size() >= keptAtLeast, qPrintable(QStringLiteral("run %1: %2 bytes").arg(run).arg(content.size())));
        // The file must start with a whole stamped line from the seed or from a child, so a
        // cut-short trim never leaves a partial line at the front.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(seed|kill)\] \d+ )"))
                     .match(QString::fromLatin1(content.left(60))).hasMatch(),
                 content.left(60).constData());
        const QByteArray first = content.left(content.indexOf('\n'));
        // A changed first line means a trim completed since the run before; at least 10 of the 40
        // runs must show one, so the kills really fell among trims.
        trims += first != firstLine;
        firstLine = first;
    }
    QVERIFY2(trims >= 10, qPrintable(QString::number(trims)));

    // Opening the folder again removes whatever temporary trim file a killed run left behind.
    DiagFile file(m_dir->path());
    file.flush();
    QVERIFY(!QFile::exists(path(QStringLiteral("diag.log.trim"))));
}

void TestDiagFile::repeatedLinesAreCounted()
{
    // Of five identical lines the first is written and the other four become one count line,
    // written before the next different line.
    DiagFile file(m_dir->path());
    for (int i = 0; i < 5; ++i)
        file.append(binaryFrame);
    // A different line ends the run and makes its count be written first.
    file.append(QStringLiteral("[uplink] 连接断开:连接结束"));
    // Repeats that go on are counted every minute of them.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 12:01:00.000")));
    file.append(binaryFrame);
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 12:01:30.000")));
    file.append(binaryFrame);
    // Repeats at 12:01:30 and 12:02:00: at 12:02:00 a minute has passed since the run's start at
    // 12:01:00, so a count of 2 is written, stamped 12:02:00.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 12:02:00.000")));
    file.append(binaryFrame);
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 12:02:10.000")));
    // Two more repeats start a new count, which is still waiting when the day ends.
    file.append(binaryFrame);
    file.append(binaryFrame);
    // The count that waits when the day ends goes to that day.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:00:00.000")));
    // The waiting count of 2 goes to the old day's archive stamped 12:02:10, not midnight; on the
    // new day the frame is written in full again and the next repeat is counted as 1 at flush.
    file.append(binaryFrame);
    file.append(binaryFrame);
    file.flush();

    QCOMPARE(QString::fromUtf8(readAll(path(QStringLiteral("diag-2026-03-10.log")))),
             QString::fromUtf8(line(QStringLiteral("2026-03-10 12:00:00.000"), binaryFrame)
                               + line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("[uplink] 上条消息又重复 4 次"))
                               + line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("[uplink] 连接断开:连接结束"))
                               + line(QStringLiteral("2026-03-10 12:01:00.000"), binaryFrame)
                               + line(QStringLiteral("2026-03-10 12:02:00.000"), QStringLiteral("[uplink] 上条消息又重复 2 次"))
                               + line(QStringLiteral("2026-03-10 12:02:10.000"), QStringLiteral("[uplink] 上条消息又重复 2 次"))));
    QCOMPARE(QString::fromUtf8(readAll(path(QStringLiteral("diag.log")))),
             QString::fromUtf8(line(QStringLiteral("2026-03-11 00:00:00.000"), QStringLiteral("──── 跨日续写 2026-03-11 ────"))
                               + line(QStringLiteral("2026-03-11 00:00:00.000"), binaryFrame)
                               + line(QStringLiteral("2026-03-11 00:00:00.000"), QStringLiteral("[uplink] 上条消息又重复 1 次"))));
}

// Nothing more comes after a run of repeats: once a minute of the clock has passed, their count
// is written all the same.
void TestDiagFile::repeatsThatStoppedAreCountedAfterAWhile()
{
    // The first of the three is written and the other two wait as a count.
    DiagFile file(m_dir->path());
    for (int i = 0; i < 3; ++i)
        file.append(binaryFrame);
    const QByteArray first = line(QStringLiteral("2026-03-10 12:00:00.000"), binaryFrame);
    // Polled without flush(): the first line reaches the file by itself.
    QTRY_COMPARE(readAll(path(QStringLiteral("diag.log"))), first);
    // 59.999 s after the run began and 1.5 s of real waiting: still no count.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 12:00:59.999")));
    QTest::qWait(1500);
    QCOMPARE(readAll(path(QStringLiteral("diag.log"))), first);
    // At a full minute the count line appears without another append or flush, stamped with the
    // moment of the repeats it counts.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 12:01:00.000")));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readAll(path(QStringLiteral("diag.log")))),
                              QString::fromUtf8(first + line(QStringLiteral("2026-03-10 12:00:00.000"),
                                                             QStringLiteral("[uplink] 上条消息又重复 2 次"))),
                              5000);
}

// Writes that fail (a device that is always full) lose their lines, and the first line written
// afterwards says how many; a file that ends inside a line is continued on a new line.
void TestDiagFile::failedWritesLeaveWholeLinesAndACount()
{
    // A current file of today whose last line has no newline, as after a write cut short.
    writeFile(path(QStringLiteral("diag.log")), "cut in the midd", m_clock->wallMs());
    {
        DiagFile file(m_dir->path());
        file.append(QStringLiteral("[app] after the cut"));
        file.flush();
        // A newline is added before the next line, so the cut text stays on its own line.
        QCOMPARE(readAll(path(QStringLiteral("diag.log"))),
                 "cut in the midd\n" + line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("[app] after the cut")));
    }

    QVERIFY(QFile::remove(path(QStringLiteral("diag.log"))));
    DiagFile file(m_dir->path());
    // With the new file created by this first line, the link placed next takes the place of
    // "diag.log".
    file.flush(); // started: "diag.log" is opened by the first line
    // Every write to "/dev/full" fails with "no space", so each of the next lines is lost.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), path(QStringLiteral("diag.log"))));
    for (int i = 0; i < 3; ++i) {
        // Opened again for every line, each time at its end: Qt's seek on a device.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot call seek on a sequential device")));
        file.append(QStringLiteral("[app] lost %1").arg(i));
    }
    file.flush();
    // Removing the link lets the next write create a real file again.
    QVERIFY(QFile::remove(path(QStringLiteral("diag.log"))));
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 12:00:05.000")));
    file.append(QStringLiteral("[app] space is back"));
    file.append(QStringLiteral("[app] and stays"));
    file.flush();
    // The first line written after the failures is preceded by the lost-lines count, 3 here,
    // stamped with that line's moment.
    QCOMPARE(QString::fromUtf8(readAll(path(QStringLiteral("diag.log")))),
             QString::fromUtf8(line(QStringLiteral("2026-03-10 12:00:05.000"), QStringLiteral("──── 写入失败,丢失 3 行 ────"))
                               + line(QStringLiteral("2026-03-10 12:00:05.000"), QStringLiteral("[app] space is back"))
                               + line(QStringLiteral("2026-03-10 12:00:05.000"), QStringLiteral("[app] and stays"))));
}

void TestDiagFile::fullDisk_data()
{
    QTest::addColumn<QString>("scenario");
    // Each row picks one child function of fullDiskChild(), run on its own small tmpfs.
    QTest::newRow("lines at a full disk") << "lines";
    QTest::newRow("trim at a full disk") << "trim";
    QTest::newRow("day roll at a full disk") << "archive";
}

// A writer on a small tmpfs that fills up, in a mount namespace of its own (no root needed
// where user namespaces are allowed).
void TestDiagFile::fullDisk()
{
    QFETCH(QString, scenario);
    const QString out = path(QStringLiteral("out.log"));
    QProcess child;
    // unshare makes a user namespace that maps the caller to root and a mount namespace of its
    // own, so the child can mount a tmpfs that no other process sees.
    child.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                            QCoreApplication::applicationFilePath(), QStringLiteral("--full-disk"), scenario, out});
    // No unshare program on this host means the test cannot run.
    if (!child.waitForStarted(10'000))
        QSKIP("no unshare here for a mount namespace of our own");
    QVERIFY(child.waitForFinished(60'000));
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, errors.constData());
    // 77 is the child's exit code when the mount fails; an "unshare:" message with a failing code
    // means the namespaces were refused; both skip the test rather than fail it.
    if (child.exitCode() == 77 || (child.exitCode() != 0 && errors.startsWith("unshare:")))
        QSKIP(qPrintable("no small tmpfs in a mount namespace of our own here: " + QString::fromLocal8Bit(errors)));
    QVERIFY2(child.exitCode() == 0, errors.constData());

    // Whatever the full disk cut off, the file must be valid UTF-8, end in a newline, and hold
    // only whole lines of the shapes in wholeLine.
    const QByteArray content = readAll(out);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(content);
    QVERIFY2(!utf8.hasError(), "not UTF-8");
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
    for (const QString &l : lines)
        QVERIFY2(wholeLine.match(l).hasMatch(), qPrintable(l));
    // After the space came back, the last line was written.
    QVERIFY(lines.last().endsWith(QStringLiteral("[disk] space is back")));

    if (scenario == QLatin1String("lines")) {
        // Every line before the full disk, then the lines that fitted, then the count of the others.
        const QStringList full = lines.filter(QStringLiteral("[disk] 满 "));
        // Fewer than 200 of the lines written while the disk was full are in the file, so the disk
        // did fill up.
        QVERIFY2(full.size() < 200, "the disk never filled up");
        for (qsizetype i = 0; i < full.size(); ++i)
            QVERIFY(full.at(i).contains(QStringLiteral("[disk] 满 %1 ").arg(i)));
        QCOMPARE(lines.filter(QStringLiteral("[disk] before ")).size(), 10);
        // mid(24) drops the 23-character stamp and its space; if 150 of the 200 fitted, the count
        // line before the last says 50.
        QCOMPARE(lines.at(lines.size() - 2).mid(24), QStringLiteral("──── 写入失败,丢失 %1 行 ────").arg(200 - full.size()));
    } else if (scenario == QLatin1String("archive")) {
        // The archive that failed for lack of room was left as it was, and the retry a minute
        // later appended the day's lines once.
        QByteArray day = "earlier\n";
        for (int i = 0; i < 40; ++i)
            day += line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("[disk] of the day %1 ").arg(i) + QString(300, QLatin1Char('d')));
        // The archive holds "earlier" and the 40 day lines exactly once: the failed append at
        // midnight left nothing, and the retry did not write them twice.
        QCOMPARE(readAll(out + QStringLiteral(".archive")), day);
        // Left in the file: the count of the lost midnight line, the continuation marker and the
        // recovery line, the first two stamped at the retry's moment.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("2026-03-11 00:01:01.000 ──── 写入失败,丢失 1 行 ────"));
        QCOMPARE(lines.at(1), QStringLiteral("2026-03-11 00:01:01.000 ──── 跨日续写 2026-03-11 ────"));
    } else {
        // The kept half, moved to the front of the file that had no room for a second one.
        QVERIFY2(content.size() < DiagFile::trimThreshold / 2 + 20'000, qPrintable(QString::number(content.size())));
        QVERIFY(lines.size() > 1000);
        QCOMPARE(lines.filter(QStringLiteral("[disk] past the cap ")).size(), 40);
        // The folder holds only "diag.log" and the filler: no temporary file of the trim was left.
        QCOMPARE(readAll(out + QStringLiteral(".files")), QByteArray("diag.log\nfiller\n"));
    }
}

void TestDiagFile::filesAreTheOwnersAlone()
{
    // Under umask 022 new files would default to 0644 and folders to 0755, so the stricter modes
    // checked below must come from DiagFile.
    const mode_t saved = ::umask(022);
    // Neither folder exists yet; the writer creates both levels.
    const QString folder = path(QStringLiteral("logs/day"));
    {
        DiagFile file(folder);
        file.append(QStringLiteral("[app] a"));
        m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 09:00:00.000")));
        file.append(QStringLiteral("[app] b"));
        file.flush();
        // The parent folder it creates gets owner-only access as well.
        QCOMPARE(fileMode(path(QStringLiteral("logs"))), 0700u);
        QCOMPARE(fileMode(folder), 0700u);
        QCOMPARE(fileMode(folder + QStringLiteral("/diag-2026-03-10.log")), 0600u);
        QCOMPARE(fileMode(folder + QStringLiteral("/diag.log")), 0600u);
        // The trim's file is made for the owner alone too.
        for (int i = 0; i < 1500; ++i)
            file.append(QStringLiteral("[app] %1 ").arg(i) + QString(3000, QLatin1Char('x')));
        // By now the 1500 lines of about 3 kB have been trimmed at least once.
        file.flush();
        QVERIFY(QFileInfo(folder + QStringLiteral("/diag.log")).size() < DiagFile::trimThreshold);
        // The file that replaced "diag.log" in the trim also has owner-only access.
        QCOMPARE(fileMode(folder + QStringLiteral("/diag.log")), 0600u);
    }
    ::umask(saved);
}

void TestDiagFile::pruningKeepsSevenDays()
{
    // Names that only look like archives are never pruned: only "diag-" + a 10-character day with
    // two "-" + ".log" counts.
    const QStringList odd = {
        QStringLiteral("diag-2020-1-1.log"),    // middle part not 10 characters
        QStringLiteral("diag-2020_01_01.log"),  // 10 characters without two "-"
        QStringLiteral("diag-2020-01-01.txt"),
        QStringLiteral("notes.log"),
    };
    for (const QString &name : odd)
        writeFile(path(name), "keep\n", m_clock->wallMs());
    // Ten archives, of today and the nine days before.
    for (int back = 0; back < 10; ++back) {
        // Days are padded to two digits, so "1" becomes "01".
        const QString day = QStringLiteral("2026-03-%1").arg(10 - back, 2, 10, QLatin1Char('0'));
        writeFile(path(QStringLiteral("diag-%1.log").arg(day)), day.toUtf8() + '\n', m_clock->wallMs());
    }

    DiagFile file(m_dir->path());
    file.flush();
    const auto archives = [this] {
        return QDir(m_dir->path()).entryList({QStringLiteral("diag-2026-*.log")}, QDir::Files, QDir::Name);
    };
    // Seven days are kept, today and the six before; the three oldest are deleted.
    QCOMPARE(archives(), QStringList({"diag-2026-03-04.log", "diag-2026-03-05.log", "diag-2026-03-06.log",
                                      "diag-2026-03-07.log", "diag-2026-03-08.log", "diag-2026-03-09.log",
                                      "diag-2026-03-10.log"}));
    for (const QString &name : odd)
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));

    // The day roll prunes again, at its own moment.
    file.append(QStringLiteral("a"));
    // The roll moves the window by one day: the old day's archive gets "a" appended, the new day
    // lives in "diag.log", so six archive files remain, the oldest being the one six days back.
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:00:00.000")));
    file.append(QStringLiteral("b"));
    file.flush();
    QCOMPARE(archives().first(), QStringLiteral("diag-2026-03-05.log"));
    QCOMPARE(archives().size(), 6);
}

void TestDiagFile::listsDayLogsNewestFirst()
{
    // Sizes differ so that the byte totals in the expected list show which files were counted.
    writeFile(path(QStringLiteral("diag-2026-03-08.log")), "12345", m_clock->wallMs());
    writeFile(path(QStringLiteral("diag-2026-03-10.log")), "abc", m_clock->wallMs());
    // An empty archive is left out of the list.
    writeFile(path(QStringLiteral("diag-2026-03-09.log")), "", m_clock->wallMs());
    // A name not of the 10-character day form is left out.
    writeFile(path(QStringLiteral("diag-2026-3-7.log")), "not a day", m_clock->wallMs());
    // A current file modified today is listed under today's day.
    writeFile(path(QStringLiteral("diag.log")), "today!\n", localMs(QStringLiteral("2026-03-10 11:00:00.000")));

    const QString folder = QDir(m_dir->path()).absolutePath();
    // Newest day first; today's bytes are 3 of the archive plus 7 of "diag.log", 10 in all.
    QList<DiagFile::DayLog> expected = {
        {QStringLiteral("2026-03-10"), {folder + "/diag-2026-03-10.log", folder + "/diag.log"}, 10},
        {QStringLiteral("2026-03-08"), {folder + "/diag-2026-03-08.log"}, 5},
    };
    QCOMPARE(DiagFile::availableLogs(folder), expected);

    // An empty current file is not listed; a current file of another day is listed under it.
    writeFile(path(QStringLiteral("diag.log")), "", m_clock->wallMs());
    expected[0].files.removeLast();
    expected[0].bytes = 3;
    QCOMPARE(DiagFile::availableLogs(folder), expected);
    // Modified on the day before, "diag.log" is that day's only file and sits between the other
    // two days.
    writeFile(path(QStringLiteral("diag.log")), "x\n", localMs(QStringLiteral("2026-03-09 11:00:00.000")));
    QCOMPARE(DiagFile::availableLogs(folder).at(1),
             DiagFile::DayLog({QStringLiteral("2026-03-09"), {folder + "/diag.log"}, 2}));

    // A folder that does not exist gives an empty list, not an error.
    QVERIFY(DiagFile::availableLogs(folder + QStringLiteral("/missing")).isEmpty());
}

void TestDiagFile::linesFromManyThreadsKeepCallOrder()
{
    // 4 threads of 500 appends each go to one writer.
    DiagFile file(m_dir->path());
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // Every thread appends to the same DiagFile at once, by reference.
        workers.emplace_back(QThread::create([&file, t] {
            for (int i = 0; i < perThread; ++i)
                file.append(QStringLiteral("t%1 %2").arg(t).arg(i));
        }));
        workers.back()->start();
    }
    for (auto &worker : workers)
        QVERIFY(worker->wait(10'000));
    file.flush();

    const QList<QByteArray> lines = readAll(path(QStringLiteral("diag.log"))).split('\n');
    // Splitting on '\n' leaves one empty piece after the last newline, hence the + 1.
    QCOMPARE(lines.size(), threads * perThread + 1);
    std::vector<int> next(threads, 0);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // A line reads "date time tN i", four pieces separated by spaces.
        const QList<QByteArray> parts = lines.at(i).split(' ');
        QCOMPARE(parts.size(), 4);
        // Piece 2 is "tN"; mid(1) drops the 't' to give the thread number.
        const int t = parts.at(2).mid(1).toInt();
        // Within each thread the numbers must come in call order 0, 1, 2, …; lines of different
        // threads may interleave.
        QCOMPARE(parts.at(3).toInt(), next[t]++);
    }
}

void TestDiagFile::lastLinesOfAProcessAreWritten()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Moves the default data location into the temporary folder, so the child's DiagLog writes
    // under it.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--log-then-exit")});
    QVERIFY(child.waitForFinished(30'000));
    QCOMPARE(child.exitCode(), 0);

    const QList<QByteArray> lines = readAll(path(QStringLiteral("Tavrin/diag.log"))).split('\n');
    // 5000 loop lines, the first line after the application object, the repeat count of the
    // second, and the empty piece after the last newline make 5003.
    QCOMPARE(lines.size(), 5003);
    QVERIFY(lines.at(4999).endsWith("[exit] line 4999"));
    QVERIFY(lines.at(5000).endsWith("[exit] after the application object"));
    // The second identical line was counted and the count written while the child's statics were
    // being torn down.
    QVERIFY(lines.at(5001).endsWith("[exit] 上条消息又重复 1 次"));
}

// Lines of `bytes` in all from a second process on the same folder, as a second instance of the
// user's writes them.
static void writeFromAnotherProcess(const QString &folder, qint64 bytes)
{
    QProcess other;
    // The child's output appears in this test's output, which helps when it fails.
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write"), folder, QString::number(bytes)});
    QVERIFY(other.waitForFinished(60'000));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 0);
}

// Two instances of one user write one day log. Once the other trimmed "diag.log", the next
// line of this one goes to the new file rather than to the one the trim replaced; and while
// both write to one file, the other's lines count toward this one's cap.
void TestDiagFile::twoProcessesWriteOneDayLog()
{
    DiagFile file(m_dir->path());
    file.append(QStringLiteral("[one] first"));
    file.flush();

    // More than the cap, so the other process trims and "diag.log" is replaced by a new file.
    writeFromAnotherProcess(m_dir->path(), DiagFile::trimThreshold + 100'000);
    // A failed QVERIFY in the helper only returns from the helper, so the test stops here by hand.
    if (QTest::currentTestFailed())
        return;
    // This writer still has the file from before the trim; its next line must go to the new
    // "diag.log".
    file.append(QStringLiteral("[one] after the other's trim"));
    file.flush();
    QByteArray content = readAll(path(QStringLiteral("diag.log")));
    QVERIFY(content.size() < DiagFile::trimThreshold);
    QVERIFY(content.endsWith("[one] after the other's trim\n"));

    // Brings the shared file to about 100,000 bytes under the cap.
    writeFromAnotherProcess(m_dir->path(), DiagFile::trimThreshold - content.size() - 100'000);
    if (QTest::currentTestFailed())
        return;
    // About 200 kB more, which only goes past the cap when the other process's bytes are counted
    // too, so the result below the cap shows this writer counted them.
    for (int i = 0; i < 200; ++i)
        file.append(QStringLiteral("[one] %1 ").arg(i) + QString(1000, QLatin1Char('o')));
    file.flush();
    content = readAll(path(QStringLiteral("diag.log")));
    QVERIFY2(content.size() <= DiagFile::trimThreshold, qPrintable(QString::number(content.size())));
    QVERIFY(content.endsWith("[one] 199 " + QByteArray(1000, 'o') + '\n'));
}

// The child of twoProcessesWriteOneDayLog(): writes lines of about 1 kB until `bytes` are
// written.
static int writeLines(char **argv)
{
    // argv[2] is the folder and argv[3] the number of bytes to write.
    DiagFile file(QString::fromLocal8Bit(argv[2]));
    const qint64 bytes = QByteArray(argv[3]).toLongLong();
    const QString filler(1000, QLatin1Char('t'));
    for (qint64 i = 0, written = 0; written < bytes; ++i) {
        const QString text = QStringLiteral("[two] %1 ").arg(i) + filler;
        file.append(text);
        // 24 is the stamp and its space, and 1 the newline; bytes are counted in UTF-8, and the
        // loop stops at the first total at or above the target, so it may go one line over.
        written += 24 + text.toUtf8().size() + 1;
    }
    file.flush();
    return 0;
}

// The child of lastLinesOfAProcessAreWritten(): logs while its application object lives and
// after it is gone, then exits without waiting for the writer. The repeat is counted while
// the process's statics are being torn down.
static int logThenExit(int argc, char **argv)
{
    {
        // The application object lives only inside this block.
        QCoreApplication app(argc, argv);
        for (int i = 0; i < 5000; ++i)
            DiagLog::app(QStringLiteral("exit")).log(QStringLiteral("line %1").arg(i));
    }
    // Two identical lines after the application object is gone: the first is written, the second
    // waits as a repeat count.
    for (int i = 0; i < 2; ++i)
        DiagLog::app(QStringLiteral("exit")).log(QStringLiteral("after the application object"));
    // Returns without flushing; the last lines must reach the file at exit all the same.
    return 0;
}

// The child of trimSurvivesAKillAtAnyMoment(): writes long lines until it is killed, so that
// the file is trimmed again and again.
static int trimUntilKilled(int argc, char **argv)
{
    // The loop never ends, so only the signal stops this process.
    QCoreApplication app(argc, argv);
    DiagFile file(QString::fromLocal8Bit(argv[2]));
    const QString filler(2000, QLatin1Char('k'));
    for (qint64 i = 0;; ++i) {
        file.append(QStringLiteral("[kill] %1 ").arg(i) + filler);
        // Flushes once every 200 lines, at i = 199, 399, …
        if (i % 200 != 199)
            continue;
        file.flush();
        // "writing" is printed only once, after the first flush, which is what the parent's
        // waitForReadyRead waits for.
        if (i == 199) {
            std::puts("writing");
            // stdout is a pipe here and so fully buffered; without fflush the parent would not see
            // the text in time.
            std::fflush(stdout);
        }
    }
}

// Writes to `file` until the disk is full.
static void fill(const QString &file)
{
    QFile out(file);
    // Unbuffered, so each write reports at once whether its bytes fit.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'f');
    // Whole 4 KiB blocks until one no longer fits, then single bytes until not one more fits.
    while (out.write(block) == block.size()) {
    }
    while (out.write("f", 1) == 1) {
    }
}

// Logs before the disk fills up, while it is full and after space came back.
static void linesAtAFullDisk(const QString &folder)
{
    // Ten lines are written and flushed while the disk still has room.
    DiagFile file(folder);
    for (int i = 0; i < 10; ++i)
        file.append(QStringLiteral("[disk] before %1").arg(i));
    file.flush();
    fill(folder + QStringLiteral("/filler"));
    for (int i = 0; i < 200; ++i)
        file.append(QStringLiteral("[disk] 满 %1 ").arg(i) + QStringLiteral("写入失败的行").repeated(10));
    file.flush();
    // Space comes back before the last line, which is written together with the count of lost
    // lines when the writer is destroyed at the end of this function.
    QFile::remove(folder + QStringLiteral("/filler"));
    file.append(QStringLiteral("[disk] space is back"));
}

// A file just under the cap on a disk with room for a few lines, not for the trim's new file.
static void trimAtAFullDisk(const QString &folder)
{
    QFile seed(folder + QStringLiteral("/diag.log"));
    if (!seed.open(QIODevice::WriteOnly))
        return;
    // Stamps come from Clock::shared(), so the seeded lines match the shape the parent checks.
    for (int i = 0; seed.size() < DiagFile::trimThreshold - 6000; ++i)
        seed.write(line(DiagFile::stamp(Clock::shared().wallMs()), QStringLiteral("[disk] seed %1 ").arg(i) + QString(300, QLatin1Char('s'))));
    seed.close();
    QFile filler(folder + QStringLiteral("/filler"));
    fill(filler.fileName());
    // 64 KiB are freed again: room for a few lines but not for the new file a trim writes.
    filler.resize(filler.size() - 65'536);

    DiagFile file(folder);
    // 40 lines of about 330 bytes take the file from 6000 bytes under the cap to past it, so a
    // trim must happen without room for a second file.
    for (int i = 0; i < 40; ++i)
        file.append(QStringLiteral("[disk] past the cap %1 ").arg(i) + QString(300, QLatin1Char('p')));
    file.append(QStringLiteral("[disk] space is back"));
}

// A day roll whose archive exists already, on a disk without room to append to it.
static void archiveAtAFullDisk(const QString &folder)
{
    // The child has no test fixture, so it installs a clock of its own at local noon.
    TestClock clock(localMs(QStringLiteral("2026-03-10 12:00:00.000")));
    Clock::setShared(&clock);
    {
        QFile archive(folder + QStringLiteral("/diag-2026-03-10.log"));
        if (archive.open(QIODevice::WriteOnly))
            archive.write("earlier\n");
    }
    DiagFile file(folder);
    for (int i = 0; i < 40; ++i)
        file.append(QStringLiteral("[disk] of the day %1 ").arg(i) + QString(300, QLatin1Char('d')));
    // The day's lines are on disk before the filler takes the remaining space.
    file.flush();
    fill(folder + QStringLiteral("/filler"));
    // Midnight: appending the day's lines to the existing archive fails for lack of room.
    clock.setWallMs(localMs(QStringLiteral("2026-03-11 00:00:00.000")));
    // This line is lost as well; the parent expects a lost-lines count of 1.
    file.append(QStringLiteral("[disk] lost at midnight ") + QString(5000, QLatin1Char('l'))); // more than a page
    file.flush();
    QFile::remove(folder + QStringLiteral("/filler"));
    // 61 s after midnight and with the filler gone, more than the minute before the archive is
    // retried.
    clock.setWallMs(localMs(QStringLiteral("2026-03-11 00:01:01.000")));
    file.append(QStringLiteral("[disk] space is back"));
    file.flush();
    // Cleared before the local clock goes out of scope at the end of this function.
    Clock::setShared(nullptr);
}

// The child of fullDisk(), run by unshare in a mount namespace of its own: mounts a small tmpfs,
// runs the scenario and copies what is left there to the given file (and its folder's names to
// that file + ".files", and the archive of 2026-03-10 to that file + ".archive"). Exits with 77 when it cannot mount.
static int fullDiskChild(int argc, char **argv)
{
    // Needed by the code below, as in the parent's test process.
    QCoreApplication app(argc, argv);
    const QByteArray scenario = argv[2];
    const QString out = QString::fromLocal8Bit(argv[3]);
    // A fresh folder used as the mount point; the tmpfs mounted on it is seen only in this
    // namespace.
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    // 256 KiB for the lines scenario; the trim and archive scenarios need a file close to the cap,
    // hence 5 MiB.
    if (::mount("tavrin-test", where.constData(), "tmpfs", 0, scenario == "lines" ? "size=256k" : "size=5m") != 0) {
        std::perror("mount");
        return 77;
    }
    if (scenario == "lines")
        linesAtAFullDisk(mountPoint.path());
    else if (scenario == "trim")
        trimAtAFullDisk(mountPoint.path());
    else
        archiveAtAFullDisk(mountPoint.path());
    // Copied out before the tmpfs is unmounted; a file that is not there just fails to copy and is
    // read as missing by the parent.
    QFile::copy(mountPoint.filePath(QStringLiteral("diag.log")), out);
    QFile::copy(mountPoint.filePath(QStringLiteral("diag-2026-03-10.log")), out + QStringLiteral(".archive"));
    QFile names(out + QStringLiteral(".files"));
    if (names.open(QIODevice::WriteOnly))
        names.write(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name).join('\n').toUtf8() + '\n');
    ::umount2(where.constData(), MNT_DETACH);
    // Exit code 0 tells the parent the scenario ran; what happened is judged from the copied
    // files.
    return 0;
}

int main(int argc, char **argv)
{
    // These child modes create their own application object, and logThenExit must destroy its
    // object before the process ends, so they run before the one below.
    if (argc == 2 && qstrcmp(argv[1], "--log-then-exit") == 0)
        return logThenExit(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--trim-until-killed") == 0)
        return trimUntilKilled(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--full-disk") == 0)
        return fullDiskChild(argc, argv);
    QCoreApplication app(argc, argv);
    // The second writer needs no application of its own and uses this one.
    if (argc == 4 && qstrcmp(argv[1], "--write") == 0)
        return writeLines(argv);
    TestDiagFile test;
    // Any other arguments run the test slots, with the usual QTest options.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_diagfile.moc"
