#include "DiagFile.h"
#include "DiagLog.h"

#include <Clock.h>
#include <TestClock.h>

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <memory>

namespace {

// Milliseconds of a local time "yyyy-MM-dd HH:mm:ss.zzz" in the test's time zone.
qint64 localMs(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    time.setTimeZone(QTimeZone::systemTimeZone());
    return time.toMSecsSinceEpoch();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content, qint64 modifiedMs)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(modifiedMs), QFileDevice::FileModificationTime));
}

QByteArray line(const QString &stamp, const QString &text)
{
    return (stamp + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
}

} // namespace

class TestDiagFile final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stampsInLocalTime_data();
    void stampsInLocalTime();
    void dayRollArchivesAndWritesMarker();
    void dayRollAppendsToExistingArchive();
    void failedArchiveRetriesAfterAMinute();
    void startupArchivesEarlierFiles();
    void trimKeepsNewerHalfFromLineBoundary();
    void pruningKeepsSevenDays();
    void listsDayLogsNewestFirst();
    void linesFromManyThreadsKeepCallOrder();
    void lastLinesOfAProcessAreWritten();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestClock> m_clock;
};

void TestDiagFile::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
}

void TestDiagFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_clock = std::make_unique<TestClock>(localMs(QStringLiteral("2026-03-10 12:00:00.000")));
    Clock::setShared(m_clock.get());
}

void TestDiagFile::cleanup()
{
    Clock::setShared(nullptr);
    m_clock.reset();
    m_dir.reset();
}

void TestDiagFile::stampsInLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("day");

    // 2026-03-10 16:30:05.007 UTC
    const qint64 utc = 1'773'160'205'007;
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << utc << "2026-03-11 00:30:05.007" << "2026-03-11";
    QTest::newRow("New York, daylight time") << QByteArray("America/New_York") << utc << "2026-03-10 12:30:05.007"
                                             << "2026-03-10";
    QTest::newRow("UTC") << QByteArray("UTC") << utc << "2026-03-10 16:30:05.007" << "2026-03-10";
    QTest::newRow("before 1970") << QByteArray("UTC") << qint64(-1) << "1969-12-31 23:59:59.999" << "1969-12-31";
}

void TestDiagFile::stampsInLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, utcMs);
    QFETCH(QString, stamp);
    QFETCH(QString, day);

    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    const QString gotStamp = DiagFile::stamp(utcMs);
    const QString gotDay = DiagFile::dayKey(utcMs);
    qputenv("TZ", saved);
    QCOMPARE(gotStamp, stamp);
    QCOMPARE(gotDay, day);
}

void TestDiagFile::dayRollArchivesAndWritesMarker()
{
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 23:59:59.000")));
    DiagFile file(m_dir->path());
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-10 23:59:59.999")));
    file.append(QStringLiteral("[app] last of the day"));
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:00:00.000")));
    file.append(QStringLiteral("[app] first of the next"));
    file.append(QStringLiteral("[app] second of the next"));
    file.flush();

    QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-10.log"))),
             line(QStringLiteral("2026-03-10 23:59:59.999"), QStringLiteral("[app] last of the day")));
    QCOMPARE(QString::fromUtf8(readAll(path(QStringLiteral("diag.log")))),
             QString::fromUtf8(line(QStringLiteral("2026-03-11 00:00:00.000"), QStringLiteral("──── 跨日续写 2026-03-11 ────"))
                               + line(QStringLiteral("2026-03-11 00:00:00.000"), QStringLiteral("[app] first of the next"))
                               + line(QStringLiteral("2026-03-11 00:00:00.000"), QStringLiteral("[app] second of the next"))));
}

void TestDiagFile::dayRollAppendsToExistingArchive()
{
    writeFile(path(QStringLiteral("diag-2026-03-10.log")), "earlier\n", localMs(QStringLiteral("2026-03-10 08:00:00.000")));
    DiagFile file(m_dir->path());
    file.append(QStringLiteral("noon"));
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 09:00:00.000")));
    file.append(QStringLiteral("morning"));
    file.flush();

    QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-10.log"))),
             "earlier\n" + line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("noon")));
    QVERIFY(readAll(path(QStringLiteral("diag.log"))).endsWith(line(QStringLiteral("2026-03-11 09:00:00.000"), QStringLiteral("morning"))));
}

void TestDiagFile::failedArchiveRetriesAfterAMinute()
{
    // A folder in the archive's place makes the archive fail.
    QVERIFY(QDir().mkpath(path(QStringLiteral("diag-2026-03-10.log"))));
    DiagFile file(m_dir->path());
    file.append(QStringLiteral("a"));
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:00:01.000")));
    file.append(QStringLiteral("b"));
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:01:00.999")));
    file.append(QStringLiteral("c"));
    file.flush();
    QCOMPARE(readAll(path(QStringLiteral("diag.log"))),
             line(QStringLiteral("2026-03-10 12:00:00.000"), QStringLiteral("a"))
                 + line(QStringLiteral("2026-03-11 00:00:01.000"), QStringLiteral("b"))
                 + line(QStringLiteral("2026-03-11 00:01:00.999"), QStringLiteral("c")));

    QVERIFY(QDir(path(QStringLiteral("diag-2026-03-10.log"))).removeRecursively());
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:01:01.000")));
    file.append(QStringLiteral("d"));
    file.flush();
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
    writeFile(path(QStringLiteral("diag.log")), "yesterday\n", localMs(QStringLiteral("2026-03-09 22:00:00.000")));
    writeFile(path(QStringLiteral("diag.prev.log")), "old layout\n", localMs(QStringLiteral("2026-03-07 10:00:00.000")));
    {
        DiagFile file(m_dir->path());
        file.flush();
        QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-09.log"))), QByteArray("yesterday\n"));
        QCOMPARE(readAll(path(QStringLiteral("diag-2026-03-07.log"))), QByteArray("old layout\n"));
        QVERIFY(!QFile::exists(path(QStringLiteral("diag.log"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("diag.prev.log"))));
        file.append(QStringLiteral("today"));
    }
    QFile current(path(QStringLiteral("diag.log")));
    QVERIFY(current.open(QIODevice::ReadWrite));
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
    writeFile(path(QStringLiteral("diag.log")), expected, m_clock->wallMs());
    DiagFile file(m_dir->path());

    int trims = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString text = QStringLiteral("%1 ").arg(i) + QString(2900 + i % 7, QLatin1Char('x'));
        file.append(text);
        expected += line(QStringLiteral("2026-03-10 12:00:00.000"), text);
        if (expected.size() > DiagFile::trimThreshold) {
            expected = expected.mid(expected.indexOf('\n', expected.size() / 2) + 1);
            ++trims;
        }
    }
    file.flush();
    QVERIFY(trims >= 2);
    const QByteArray written = readAll(path(QStringLiteral("diag.log")));
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
}

void TestDiagFile::pruningKeepsSevenDays()
{
    const QStringList odd = {
        QStringLiteral("diag-2020-1-1.log"),    // middle part not 10 characters
        QStringLiteral("diag-2020_01_01.log"),  // 10 characters without two "-"
        QStringLiteral("diag-2020-01-01.txt"),
        QStringLiteral("notes.log"),
    };
    for (const QString &name : odd)
        writeFile(path(name), "keep\n", m_clock->wallMs());
    for (int back = 0; back < 10; ++back) {
        const QString day = QStringLiteral("2026-03-%1").arg(10 - back, 2, 10, QLatin1Char('0'));
        writeFile(path(QStringLiteral("diag-%1.log").arg(day)), day.toUtf8() + '\n', m_clock->wallMs());
    }

    DiagFile file(m_dir->path());
    file.flush();
    const auto archives = [this] {
        return QDir(m_dir->path()).entryList({QStringLiteral("diag-2026-*.log")}, QDir::Files, QDir::Name);
    };
    QCOMPARE(archives(), QStringList({"diag-2026-03-04.log", "diag-2026-03-05.log", "diag-2026-03-06.log",
                                      "diag-2026-03-07.log", "diag-2026-03-08.log", "diag-2026-03-09.log",
                                      "diag-2026-03-10.log"}));
    for (const QString &name : odd)
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));

    // The day roll prunes again, at its own moment.
    file.append(QStringLiteral("a"));
    m_clock->setWallMs(localMs(QStringLiteral("2026-03-11 00:00:00.000")));
    file.append(QStringLiteral("b"));
    file.flush();
    QCOMPARE(archives().first(), QStringLiteral("diag-2026-03-05.log"));
    QCOMPARE(archives().size(), 6);
}

void TestDiagFile::listsDayLogsNewestFirst()
{
    writeFile(path(QStringLiteral("diag-2026-03-08.log")), "12345", m_clock->wallMs());
    writeFile(path(QStringLiteral("diag-2026-03-10.log")), "abc", m_clock->wallMs());
    writeFile(path(QStringLiteral("diag-2026-03-09.log")), "", m_clock->wallMs());
    writeFile(path(QStringLiteral("diag-2026-3-7.log")), "not a day", m_clock->wallMs());
    writeFile(path(QStringLiteral("diag.log")), "today!\n", localMs(QStringLiteral("2026-03-10 11:00:00.000")));

    const QString folder = QDir(m_dir->path()).absolutePath();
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
    writeFile(path(QStringLiteral("diag.log")), "x\n", localMs(QStringLiteral("2026-03-09 11:00:00.000")));
    QCOMPARE(DiagFile::availableLogs(folder).at(1),
             DiagFile::DayLog({QStringLiteral("2026-03-09"), {folder + "/diag.log"}, 2}));

    QVERIFY(DiagFile::availableLogs(folder + QStringLiteral("/missing")).isEmpty());
}

void TestDiagFile::linesFromManyThreadsKeepCallOrder()
{
    DiagFile file(m_dir->path());
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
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
    QCOMPARE(lines.size(), threads * perThread + 1);
    std::vector<int> next(threads, 0);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> parts = lines.at(i).split(' ');
        QCOMPARE(parts.size(), 4);
        const int t = parts.at(2).mid(1).toInt();
        QCOMPARE(parts.at(3).toInt(), next[t]++);
    }
}

void TestDiagFile::lastLinesOfAProcessAreWritten()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--log-then-exit")});
    QVERIFY(child.waitForFinished(30'000));
    QCOMPARE(child.exitCode(), 0);

    const QList<QByteArray> lines = readAll(path(QStringLiteral("Tavrin/diag.log"))).split('\n');
    QCOMPARE(lines.size(), 5002);
    QVERIFY(lines.at(4999).endsWith("[exit] line 4999"));
    QVERIFY(lines.at(5000).endsWith("[exit] after the application object"));
}

// The child of lastLinesOfAProcessAreWritten(): logs while its application object lives and
// after it is gone, then exits without waiting for the writer.
static int logThenExit(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        for (int i = 0; i < 5000; ++i)
            DiagLog::app(QStringLiteral("exit")).log(QStringLiteral("line %1").arg(i));
    }
    DiagLog::app(QStringLiteral("exit")).log(QStringLiteral("after the application object"));
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--log-then-exit") == 0)
        return logThenExit(argc, argv);
    QCoreApplication app(argc, argv);
    TestDiagFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_diagfile.moc"
