/*
 * Drives the component logger and the event logger against a pinned test clock and checks the
 * lines they leave in the shared day-log file. initTestCase fixes the time zone and the wall time
 * and makes that clock the shared one, so every expected line starts with the same stamp. Each row
 * writes once and compares the last non-empty line of the current file. The redact and serialize
 * rows test those two static helpers on their own, and the event rows check that
 * EventLog::shared().log applies both and adds the type.
 */
#include "DiagFile.h"
#include "DiagLog.h"
#include "EventLog.h"

#include <AppPaths.h>
#include <Clock.h>
#include <TestClock.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

using LogCall = std::function<void(const DiagLog &, const QString &)>;
Q_DECLARE_METATYPE(LogCall)

namespace {

// Flushes first so that lines still buffered by the shared writer are on disk. A file that cannot
// be opened gives an empty list, and empty pieces are dropped so the trailing newline leaves no
// blank last line.
QStringList dayLogLines()
{
    DiagFile::shared().flush();
    QFile file(DiagFile::shared().currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Returns an empty string when nothing was written, so the comparison fails instead of taking the
// last element of an empty list.
QString lastLine()
{
    const QStringList lines = dayLogLines();
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

// The component logger and the event logger, through the app's own day log.
class TestEventLog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void dayLogLine_data();
    void dayLogLine();
    void redact_data();
    void redact();
    void serialize_data();
    void serialize();
    void eventLines_data();
    void eventLines();

private:
    TestClock m_clock {0};
};

void TestEventLog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The expected stamps are local times in this zone, and it is set before the start time is
    // converted so that both use it.
    qputenv("TZ", "Asia/Shanghai");
    QDateTime start = QDateTime::fromString(QStringLiteral("2026-03-10 08:05:03.007"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    start.setTimeZone(QTimeZone::systemTimeZone());
    m_clock.setWallMs(start.toMSecsSinceEpoch());
    // Nothing advances this clock afterwards, so every line in the file carries the same stamp,
    // 08:05:03.007.
    Clock::setShared(&m_clock);
    // A fresh day-log folder for the shared writer.
    QDir(AppPaths::documents()).removeRecursively();
}

void TestEventLog::cleanupTestCase()
{
    // Flushes while the test clock is still shared, then clears the shared clock so nothing keeps
    // pointing at m_clock.
    DiagFile::shared().flush();
    Clock::setShared(nullptr);
}

void TestEventLog::dayLogLine_data()
{
    QTest::addColumn<DiagLog>("logger");
    QTest::addColumn<LogCall>("call");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    const LogCall log = [](const DiagLog &l, const QString &m) { l.log(m); };
    const LogCall warning = [](const DiagLog &l, const QString &m) { l.warning(m); };
    const LogCall error = [](const DiagLog &l, const QString &m) { l.error(m); };
    // Lines read stamp, then the component in brackets with /WRN or /ERR added for warnings and
    // errors, then the message; log() adds no suffix.
    QTest::newRow("log") << DiagLog::app("loopback") << log << "listening on 47010"
                         << "2026-03-10 08:05:03.007 [loopback] listening on 47010";
    QTest::newRow("warning") << DiagLog::app("uplink") << warning << "重连 3"
                             << "2026-03-10 08:05:03.007 [uplink/WRN] 重连 3";
    QTest::newRow("error") << DiagLog::account("login") << error << "HTTP 500"
                           << "2026-03-10 08:05:03.007 [login/ERR] HTTP 500";
    // An empty message still yields the prefix with its trailing space.
    QTest::newRow("empty message") << DiagLog::app("app") << log << "" << "2026-03-10 08:05:03.007 [app] ";
    // A peer's text cannot forge a second line.
    QTest::newRow("line feed") << DiagLog::app("uplink") << warning
                               << "bad\n2026-03-10 08:05:03.007 [app] forged"
                               << "2026-03-10 08:05:03.007 [uplink/WRN] bad\\n2026-03-10 08:05:03.007 [app] forged";
    // A CR LF pair collapses into one escaped n while a lone CR becomes an escaped r, so the text
    // is stored on one line as a, backslash n, b, backslash r, c.
    QTest::newRow("carriage return") << DiagLog::app("pip") << log << "a\r\nb\rc"
                                     << "2026-03-10 08:05:03.007 [pip] a\\nb\\rc";
}

void TestEventLog::dayLogLine()
{
    QFETCH(DiagLog, logger);
    QFETCH(LogCall, call);
    QFETCH(QString, message);
    QFETCH(QString, line);

    call(logger, message);
    QCOMPARE(lastLine(), line);
}

void TestEventLog::redact_data()
{
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QVariantMap>("redacted");

    const QVariantList listWithSecret = {QVariantMap{{"token", "abc"}}};
    // Key matching ignores case and finds the secret word inside a longer key. The replacement
    // records the value's length, 12 here.
    QTest::newRow("token in any case") << QVariantMap{{"AccessToken", "abcdefghijkl"}, {"email", "a@b.c"}}
                                       << QVariantMap{{"AccessToken", "<redacted:12>"}, {"email", "a@b.c"}};
    // A non-string value under a secret key gets length 0, not the six digits of 123456.
    QTest::newRow("number under password") << QVariantMap{{"password", 123456}} << QVariantMap{{"password", "<redacted:0>"}};
    QTest::newRow("every word") << QVariantMap{{"Authorization", "Bearer x"}, {"client_secret", "s"}, {"verify_code", "1234"}}
                                << QVariantMap{{"Authorization", "<redacted:8>"}, {"client_secret", "<redacted:1>"},
                                               {"verify_code", "<redacted:4>"}};
    // Length counts code points: two CJK characters and one emoji give 3, where QString::size
    // would give 4 because the emoji takes two UTF-16 units.
    QTest::newRow("characters, not bytes") << QVariantMap{{"token", "密钥🔑"}} << QVariantMap{{"token", "<redacted:3>"}};
    QTest::newRow("nested dictionary") << QVariantMap{{"request", QVariantMap{{"wsToken", "xy"}, {"path", "/a"}}}}
                                       << QVariantMap{{"request", QVariantMap{{"wsToken", "<redacted:2>"}, {"path", "/a"}}}};
    // A map under a secret key is replaced whole, with length 0.
    QTest::newRow("dictionary under a secret key") << QVariantMap{{"secret", QVariantMap{{"a", 1}}}}
                                                   << QVariantMap{{"secret", "<redacted:0>"}};
    // Lists are passed through untouched, so a token inside one stays visible.
    QTest::newRow("arrays not searched") << QVariantMap{{"items", listWithSecret}} << QVariantMap{{"items", listWithSecret}};
}

void TestEventLog::redact()
{
    QFETCH(QVariantMap, fields);
    QFETCH(QVariantMap, redacted);
    QCOMPARE(EventLog::redact(fields), redacted);
}

void TestEventLog::serialize_data()
{
    QTest::addColumn<QVariantMap>("object");
    QTest::addColumn<QByteArray>("json");

    // Keys are sorted at every level, with no whitespace, null and true written as JSON literals,
    // and list order kept.
    QTest::newRow("sorted at every level, compact")
        << QVariantMap{{"b", 1}, {"a", QVariantMap{{"z", true}, {"y", QVariant::fromValue(nullptr)}}}, {"c", QVariantList{2, "x"}}}
        << QByteArray(R"({"a":{"y":null,"z":true},"b":1,"c":[2,"x"]})");
    QTest::newRow("slash escaped") << QVariantMap{{"url", "https://h/p"}} << QByteArray(R"({"url":"https:\/\/h\/p"})");
    QTest::newRow("quotes, backslash, controls") << QVariantMap{{"t", QString::fromUtf8("a\"b\\c\nd\te\x01")}}
                                                 << QByteArray(R"({"t":"a\"b\\c\nd\te\u0001"})");
    QTest::newRow("unicode as UTF-8") << QVariantMap{{"reason", "停止录屏 🎥"}} << QByteArray("{\"reason\":\"停止录屏 🎥\"}");
    // 9007199254740993 is 2^53 + 1, which no double can hold exactly, so the integer must be
    // written from its 64-bit value. 3.0 has no fraction and prints as 3.
    QTest::newRow("numbers") << QVariantMap{{"i", qint64(-9007199254740993)}, {"d", 0.25}, {"w", 3.0}}
                             << QByteArray(R"({"d":0.25,"i":-9007199254740993,"w":3})");
    QTest::newRow("empty containers") << QVariantMap{{"m", QVariantMap()}, {"l", QVariantList()}}
                                      << QByteArray(R"({"l":[],"m":{}})");
    // An empty expected value marks input that serialize must refuse: a date, even inside a list
    // inside a map, NaN, infinity and raw bytes.
    QTest::newRow("date") << QVariantMap{{"at", QDateTime::currentDateTimeUtc()}} << QByteArray();
    QTest::newRow("nested date") << QVariantMap{{"x", QVariantList{QVariantMap{{"at", QDate(2026, 1, 1)}}}}} << QByteArray();
    QTest::newRow("NaN") << QVariantMap{{"x", std::nan("")}} << QByteArray();
    QTest::newRow("infinity") << QVariantMap{{"x", std::numeric_limits<double>::infinity()}} << QByteArray();
    QTest::newRow("binary") << QVariantMap{{"x", QByteArray("\x00\x01", 2)}} << QByteArray();
}

void TestEventLog::serialize()
{
    QFETCH(QVariantMap, object);
    QFETCH(QByteArray, json);

    const auto written = EventLog::serialize(object);
    if (json.isEmpty()) {
        QVERIFY(!written);
        return;
    }
    QVERIFY(written);
    QCOMPARE(*written, json);
    QJsonParseError error;
    QJsonDocument::fromJson(*written, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

void TestEventLog::eventLines_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QString>("message");

    // The message is the redacted fields plus type, serialised with sorted keys and escaped
    // slashes, after the fixed stamp and [event].
    QTest::newRow("redacted and typed") << "login" << QVariantMap{{"token", "abc"}, {"url", "http://h/api"}}
                                        << R"({"token":"<redacted:3>","type":"login","url":"http:\/\/h\/api"})";
    // The type argument overwrites a type field given in the fields.
    QTest::newRow("type replaces a field") << "broadcast" << QVariantMap{{"type", "x"}, {"on", true}}
                                           << R"({"on":true,"type":"broadcast"})";
    // When the fields cannot be serialised they are dropped, and the type is logged with a fixed
    // note.
    QTest::newRow("unserialisable") << "logreport" << QVariantMap{{"at", QDateTime::currentDateTimeUtc()}}
                                    << "logreport(字段不可序列化,已丢弃)";
}

void TestEventLog::eventLines()
{
    QFETCH(QString, type);
    QFETCH(QVariantMap, fields);
    QFETCH(QString, message);

    EventLog::shared().log(type, fields);
    QCOMPARE(lastLine(), QStringLiteral("2026-03-10 08:05:03.007 [event] ") + message);
}

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
