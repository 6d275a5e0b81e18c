// The log upload: the multipart body byte for byte, the upload to the peer, every outcome,
// time-outs on the test clock, and the temporary body file that never stays behind.

#include "AccountPeerProcess.h"

#include <AppPaths.h>
#include <DaxLogin.h>
#include <DiagFile.h>
#include <InfoDictionary.h>
#include <LogReport.h>
#include <TestClock.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

// Registers both types with Qt's meta-type system so the data tables below can carry them as
// columns and QFETCH can read them back.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(LogReport::Source)

namespace {

// The build supplies the fixture root; the trailing slash lets a bare file name be appended, as in
// fixtures + "day-part1.log".
const QString fixtures = QStringLiteral(TAVRIN_FIXTURES_DIR "/account/");
// The test clock starts here, and stamp() and every expected file name are derived from it, so
// changing it changes those names too.
constexpr qint64 clockMs = 1'700'000'000'000; // 2023-11-14 22:13:20 UTC
// The day key whose log initTestCase writes from day-part1.log; collect, uploadsTheDay and
// outcomes all upload this day.
const QString day = QStringLiteral("2023-11-12");

// Returns an empty array when the file cannot be opened, so a missing fixture shows up as empty
// bytes, which bodyLayout_data refuses.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString stamp()
{
    // QDateTime::fromMSecsSinceEpoch gives local time, so the stamp follows the time zone of the
    // machine running the suite.
    return QDateTime::fromMSecsSinceEpoch(clockMs).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QStringList bodyFiles()
{
    // Lists only names matching the body-file pattern in the app's temporary folder; cleanup()
    // requires this list to be empty after every test function.
    return QDir(AppPaths::temporary()).entryList({QStringLiteral("logreport-*.body")}, QDir::Files);
}

// Builds the expected body byte for byte: the log part first, then one part per field in the given
// order, all lines ending in CRLF, closed by the boundary followed by "--". With boundary B and
// one field x=1, the body ends "--B\r\nContent-Disposition: form-data;
// name=\"x\"\r\n\r\n1\r\n--B--\r\n".
QByteArray multipart(const QByteArray &boundary, const QByteArray &logName, const QByteArray &log,
                     const QList<QPair<QByteArray, QByteArray>> &fields)
{
    QByteArray body = "--" + boundary + "\r\n"
        + "Content-Disposition: form-data; name=\"log_file\"; filename=\"" + logName + "\"\r\n"
        + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + log + "\r\n";
    // Field order matters, because the comparisons against this body are exact.
    for (const auto &[name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    return body + "--" + boundary + "--\r\n";
}

} // namespace

// The text of the current day log.
static QString dayLogText()
{
    // Flushes first so that lines still buffered by the logger are in the file; otherwise
    // stalledUploadTimesOut could miss the failure line it looks for.
    DiagFile::shared().flush();
    QFile file(DiagFile::shared().currentFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class TestLogReport : public QObject
{
    Q_OBJECT

private:
    // Installed as the shared clock in initTestCase; stalledUploadTimesOut advances it by hand to
    // cross the upload's idle limit without waiting in real time.
    TestClock m_clock{clockMs};
    // The temporary folder of this suite alone: other uploads on the machine leave theirs elsewhere.
    QTemporaryDir m_tmp;
    // Created in init() and deleted in cleanup(), so each test function and each data row talks to
    // a fresh peer whose request list starts empty.
    AccountPeerProcess *m_peer = nullptr;

    // Submits and waits for the one completion; checks it arrives on this thread.
    std::optional<QString> submit(const QString &base, const QString &token, const QString &description,
                                  const std::optional<QString> &dayKey, const QString &sessionID = QString())
    {
        // The outer optional stays empty until the completion runs; the inner one is nullopt on
        // success and holds the user's message on failure.
        std::optional<std::optional<QString>> result;
        int calls = 0;
        LogReport::submit(base, token, QStringLiteral("wpk"), QStringLiteral("holdem"), description, dayKey, sessionID,
                          [&](const std::optional<QString> &message) {
                              // A failing QCOMPARE returns only from this lambda, but QTest still
                              // records the test as failed.
                              QCOMPARE(QThread::currentThread(), qApp->thread());
                              result = message;
                              ++calls;
                          });
        // qFatal ends the whole run rather than dereferencing a result that never came.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
            qFatal("the upload never completed");
        // Runs any events still queued, so a second completion posted after the first is counted
        // before the check below.
        QCoreApplication::processEvents();
        if (calls != 1)
            qFatal("completion called %d times", calls);
        return *result;
    }

    // A token the peer accepts.
    QString token()
    {
        std::optional<DaxResult<QString>> result;
        // Logs in with the same code the peer was started with in init(); this login is request 0
        // in the peer's log, so the upload that follows is request 1.
        DaxLogin(std::make_shared<NetworkDaxHTTP>(m_peer->base()))
            .login("a@b.co", "907153", [&](const DaxResult<QString> &r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000) || !result->ok())
            qFatal("no token from the peer");
        return result->value();
    }

    // A day log in the documents folder, where the day picker finds it.
    void writeDayLog(const QString &dayKey, const QByteArray &bytes)
    {
        // Truncate makes a rewrite of the same day replace the earlier bytes instead of leaving
        // their tail behind.
        QFile file(AppPaths::documents() + QStringLiteral("/diag-") + dayKey + QStringLiteral(".log"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // TMPDIR must be set before AppPaths::temporary() is first used, so that body files land
        // in this suite's folder; the next line checks that they do.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        QVERIFY(AppPaths::temporary().startsWith(m_tmp.path()));
        Clock::setShared(&m_clock);
        // These values reach the uploads: "1.2.3" becomes the "[1.2.3]" description prefix, and
        // all three appear in the placeholder text of collect_data.
        InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({
            {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2.3")},
            {QStringLiteral("CFBundleVersion"), QStringLiteral("45")},
            {QStringLiteral("TavrinEnvironment"), QStringLiteral("tavrin-test")},
        }));
        writeDayLog(day, readFile(fixtures + QStringLiteral("day-part1.log")));
    }
    void cleanupTestCase()
    {
        // Uninstalls the member clock before the suite object, and the clock with it, goes away.
        Clock::setShared(nullptr);
    }
    void init()
    {
        // Parented to the test object, but deleted by hand in cleanup() so that each test ends
        // with the peer gone.
        m_peer = new AccountPeerProcess({QStringLiteral("--code"), QStringLiteral("907153")}, this);
        QVERIFY(m_peer->start());
    }
    void cleanup()
    {
        delete m_peer;
        m_peer = nullptr;
        // Every test, whatever its outcome, must leave no body file behind in the temporary
        // folder.
        QCOMPARE(bodyFiles(), QStringList());
    }

    void bodyLayout_data()
    {
        const QByteArray part1 = readFile(fixtures + QStringLiteral("day-part1.log"));
        const QByteArray part2 = readFile(fixtures + QStringLiteral("day-part2.log"));
        QVERIFY(!part1.isEmpty() && !part2.isEmpty());
        QTest::addColumn<LogReport::Source>("source");
        QTest::addColumn<QByteArray>("logBytes");
        // The unreadable file in the middle is skipped, and the other two are concatenated in
        // their listed order.
        QTest::newRow("a day of two files, one unreadable between them")
            << LogReport::Source{{fixtures + "day-part1.log", fixtures + "missing.log", fixtures + "day-part2.log"}, {}}
            << part1 + part2;
        // With no files, the given bytes are used as the log part exactly as they are.
        QTest::newRow("placeholder") << LogReport::Source{{}, QByteArray("tavrin 日志上报\nline")}
                                     << QByteArray("tavrin 日志上报\nline");
        // Nothing readable still yields a body, with an empty log part.
        QTest::newRow("no readable file") << LogReport::Source{{fixtures + "missing.log"}, {}} << QByteArray();
    }
    void bodyLayout()
    {
        QFETCH(LogReport::Source, source);
        QFETCH(QByteArray, logBytes);
        const LogReport::Fields fields = {{"platform_name", "wpk"}, {"game_type", "holdem"}, {"description", "[1.2.3]卡顿"}};
        // A fixed boundary makes the output comparable with multipart() byte for byte.
        const std::optional<LogReport::BodyFile> body =
            LogReport::writeBody("Boundary-TEST", "tavrin-x-diag-2023-11-12.log", source, fields);
        QVERIFY(body);
        const QByteArray expected = multipart("Boundary-TEST", "tavrin-x-diag-2023-11-12.log", logBytes,
                                              {{"platform_name", "wpk"}, {"game_type", "holdem"},
                                               {"description", "[1.2.3]卡顿"}});
        QCOMPARE(readFile(body->path), expected);
        // The reported size must equal the length of the written file.
        QCOMPARE(body->size, expected.size());

        // A new file of this user alone, in the app's own temporary folder.
        const QFileInfo info(body->path);
        QCOMPARE(info.absolutePath(), QFileInfo(AppPaths::temporary()).absoluteFilePath());
        // The name is "logreport-", then 36 characters of uppercase hex digits and dashes, then
        // ".body".
        QVERIFY(QRegularExpression(QStringLiteral("^logreport-[0-9A-F-]{36}\\.body$")).match(info.fileName()).hasMatch());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(body->path).constData(), &st), 0);
        // Only the owner may read or write the body file.
        QCOMPARE(st.st_mode & 0777, 0600u);
        // The test removes its own body file, since cleanup() allows none to remain.
        QVERIFY(QFile::remove(body->path));
    }

    void collect_data()
    {
        QTest::addColumn<QString>("dayKey");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<LogReport::Source>("source");
        // The log in the documents folder is used directly, and the file name carries the stamp
        // and the day key.
        QTest::newRow("a day with a log")
            << day << "tavrin-" + stamp() + "-diag-" + day + ".log"
            << LogReport::Source{{AppPaths::documents() + "/diag-" + day + ".log"}, {}};
        // With no log for the day, the source is generated text holding the time, version,
        // environment and the untrimmed description; the file name ends "-empty.log".
        QTest::newRow("a day without a log")
            << "2023-11-01" << "tavrin-" + stamp() + "-empty.log"
            << LogReport::Source{{}, QStringLiteral("tavrin 日志上报 — 本机没有 2023-11-01 的日志\n"
                                                    "time: 2023-11-14 22:13:20 +0000\n"
                                                    "version: 1.2.3 (45)\n"
                                                    "environment: tavrin-test\n"
                                                    "description:\n"
                                                    "卡顿\n第二行").toUtf8()};
    }
    void collect()
    {
        QFETCH(QString, dayKey);
        QFETCH(QString, fileName);
        QFETCH(LogReport::Source, source);
        const LogReport::CollectedLog log = LogReport::collectLog(dayKey, QStringLiteral("卡顿\n第二行"));
        QCOMPARE(log.fileName, fileName);
        QCOMPARE(log.source, source);
    }

    void uploadsTheDay_data()
    {
        QTest::addColumn<QString>("sessionID");
        QTest::addColumn<QByteArray>("description");
        // Only the first 8 characters of the session id reach the description: "abcdefgh1234"
        // gives "abcdefgh". The blank-padded description "  卡顿了 \n" is trimmed before the prefix
        // is added.
        QTest::newRow("12-character session id") << "abcdefgh1234" << QByteArray("[1.2.3]卡顿了 · 会话 abcdefgh");
        QTest::newRow("no session id") << "" << QByteArray("[1.2.3]卡顿了");
    }
    void uploadsTheDay()
    {
        QFETCH(QString, sessionID);
        QFETCH(QByteArray, description);
        const QString bearer = token();
        // The base has a trailing slash, yet the path checked below has no doubled slash; nullopt
        // means success.
        QCOMPARE(submit(m_peer->base() + "/", bearer, "  卡顿了 \n", day, sessionID), std::nullopt);

        // Index 1, because index 0 is the login made by token().
        const QJsonObject request = m_peer->requests().value(1);
        QCOMPARE(request["method"].toString(), "POST");
        QCOMPARE(request["path"].toString(), "/api/v1/user/feedback");
        const QJsonObject headers = request["headers"].toObject();
        QCOMPARE(headers["authorization"].toString(), "Bearer " + bearer);
        // The boundary must be "Boundary-" followed by an uppercase UUID; it is captured so the
        // expected body can be rebuilt around it.
        const QRegularExpressionMatch boundary = QRegularExpression(
            QStringLiteral("^multipart/form-data; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"))
            .match(headers["content-type"].toString());
        QVERIFY2(boundary.hasMatch(), qPrintable(headers["content-type"].toString()));

        const QByteArray expected = multipart(boundary.captured(1).toLatin1(),
                                              ("tavrin-" + stamp() + "-diag-" + day + ".log").toUtf8(),
                                              readFile(fixtures + "day-part1.log"),
                                              {{"platform_name", "wpk"}, {"game_type", "holdem"}, {"description", description}});
        QCOMPARE(AccountPeerProcess::body(request), expected);
        QCOMPARE(headers["content-length"].toString().toLongLong(), expected.size());
        // Waits until the peer has answered request 2 with 200, so it has finished before
        // cleanup() deletes it.
        QVERIFY(m_peer->waitForLine(QStringLiteral("response 2 200")));
    }

    void placeholderForADayWithoutLog()
    {
        QCOMPARE(submit(m_peer->base(), token(), "卡顿", QStringLiteral("2023-11-01")), std::nullopt);
        const QJsonArray parts = m_peer->requests().value(1)["parts"].toArray();
        // Four parts: the placeholder log plus the three fields.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0].toObject()["filename"].toString(), "tavrin-" + stamp() + "-empty.log");
    }

    // What the user is told for every answer; the body file is gone after each (cleanup()).
    void outcomes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::optional<QString>>("message");
        // A default-constructed optional is the success result.
        const std::optional<QString> ok;
        QTest::newRow("accepted") << "ok" << ok;
        QTest::newRow("HTTP 200 without JSON") << "body:200:<html>ok</html>" << ok;
        // The rows fix the precedence: a numeric JSON code decides when present (code 0 succeeds
        // even with HTTP 401, code 401 means an expired login even with HTTP 500), a text code
        // counts as none, HTTP 413 overrides the code, and without JSON the status decides.
        QTest::newRow("HTTP 201 with a text code") << "body:201:{\"code\":\"9\"}" << ok;
        QTest::newRow("HTTP 200 with code 5") << "http-json:200:5" << std::optional<QString>("上报失败(code=5)");
        QTest::newRow("HTTP 401 with code 0") << "http-json:401:0" << ok;
        QTest::newRow("HTTP 401 without JSON") << "http:401" << std::optional<QString>("登录已过期,请重新登录后再上报");
        QTest::newRow("HTTP 500 with code 401") << "http-json:500:401"
                                                << std::optional<QString>("登录已过期,请重新登录后再上报");
        QTest::newRow("HTTP 413 with code 7") << "http-json:413:7"
                                              << std::optional<QString>("日志过大(0 MB),服务器拒收(HTTP 413)");
        QTest::newRow("HTTP 400 with code 7") << "http-json:400:7" << std::optional<QString>("上报失败(code=7)");
        QTest::newRow("HTTP 400 without JSON") << "http:400" << std::optional<QString>("上报失败(HTTP 400)");
        QTest::newRow("HTTP 500 without JSON") << "http:500" << std::optional<QString>("上报失败(HTTP 500)");
        QTest::newRow("HTTP 404 empty") << "http-empty:404" << std::optional<QString>("上报失败(HTTP 404)");
        QTest::newRow("connection reset") << "reset" << std::optional<QString>("网络不可达,请稍后重试");
    }
    void outcomes()
    {
        QFETCH(QString, fault);
        QFETCH(std::optional<QString>, message);
        // "always" makes every feedback request fail this way for the rest of the test; the next
        // test starts with a fresh peer.
        QVERIFY(m_peer->command(QStringLiteral("fail feedback %1 always").arg(fault)));
        QCOMPARE(submit(m_peer->base(), token(), "卡顿", day), message);
    }

    // An answer past the limit is cut off as it comes and fails the upload as a network error,
    // never as a success; the peer gets only a little of it out.
    void oversizedAnswerIsCutOff_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<bool>("cutEarly");
        // 64 MiB, far past the answer limit, so a client that read it all would be visible through
        // bytesBeforeCut.
        const QString huge = QString::number(64 * 1048576);
        const QString answer = QStringLiteral(R"(:{"code":0})");
        const std::optional<QString> failed("网络不可达,请稍后重试");
        QTest::newRow("announced, never sent") << "big:200:" + huge + ":announce" + answer << failed << true;
        QTest::newRow("with a length") << "big:200:" + huge + ":length" + answer << failed << true;
        QTest::newRow("chunked") << "big:200:" + huge + ":chunked" + answer << failed << true;
        QTest::newRow("ended by closing") << "big:200:" + huge + ":close" + answer << failed << true;
        // One byte over fails while exactly at the limit succeeds, so the limit itself is allowed.
        QTest::newRow("one byte over") << "big:200:" + QString::number(LogReport::answerLimit + 1) + ":chunked" + answer
                                       << failed << false;
        QTest::newRow("at the limit") << "big:200:" + QString::number(LogReport::answerLimit) + ":chunked" + answer
                                      << std::optional<QString>() << false;
    }
    void oversizedAnswerIsCutOff()
    {
        QFETCH(QString, fault);
        QFETCH(bool, cutEarly);
        QVERIFY(m_peer->command(QStringLiteral("fail feedback %1").arg(fault)));
        // QTEST compares directly against the "message" column of the current row.
        QTEST(submit(m_peer->base(), token(), "卡顿", day), "message");
        if (cutEarly) {
            const std::optional<qint64> sent = m_peer->bytesBeforeCut();
            QVERIFY(sent);
            // The peer got out less than a quarter of the 64 MiB it offered, so the reply was
            // abandoned early rather than read to the end.
            QCOMPARE_LT(*sent, 16 * 1048576);
        }
    }

    // A stalled platform: the idle limit on the shared clock gives the time-out text with the
    // body size in whole MiB.
    void stalledUploadTimesOut_data()
    {
        QTest::addColumn<qint64>("logBytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("below 1 MiB") << qint64(100) << "上传超时(日志 0 MB),请换 Wi-Fi 后重试";
        QTest::newRow("5 MiB and more") << qint64(5 * 1048576) << "上传超时(日志 5 MB),请换 Wi-Fi 后重试";
    }
    void stalledUploadTimesOut()
    {
        QFETCH(qint64, logBytes);
        QFETCH(QString, message);
        const QString bigDay = QStringLiteral("2023-11-13");
        // 100 bytes report as 0 MB, and 5 × 1048576 bytes plus the multipart framing as 5 MB: the
        // size is counted in whole MiB.
        writeDayLog(bigDay, QByteArray(logBytes, 'x'));
        // Records where the day log ends now, so the check below sees only the lines this upload
        // writes.
        const qsizetype logBefore = dayLogText().size();
        QVERIFY(m_peer->command(QStringLiteral("fail feedback stall")));
        std::optional<std::optional<QString>> result;
        // Called directly rather than through submit(), which would block for up to 20 s while the
        // clock here must be moved with the upload still pending.
        LogReport::submit(m_peer->base(), "tok-1", "wpk", "holdem", "卡顿", bigDay, QString(),
                          [&](const std::optional<QString> &m) { result = m; });
        QVERIFY(m_peer->waitForLine(QStringLiteral("stalled"), 0, 120000)); // 5 MiB packed on a loaded machine
        QCOMPARE(bodyFiles().size(), 1); // the upload is still running from its file
        // The idle limit lies between 59.9 and 60.1 s on the test clock: 59.9 s gives no result,
        // and 0.2 s more crosses it.
        m_clock.advance(59.9);
        QCoreApplication::processEvents();
        QVERIFY(!result);
        m_clock.advance(0.2);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QCOMPARE(*result, std::optional(message));
        // At the default level: no warning mark after the tag.
        QVERIFY(dayLogText().mid(logBefore).contains(
            QStringLiteral("[logreport] 日志上报失败 domain=QNetworkReply code=%1").arg(int(QNetworkReply::TimeoutError))));
        // Removes this day's large log so it does not stay in the documents folder shared by the
        // other tests.
        QVERIFY(QFile::remove(AppPaths::documents() + "/diag-" + bigDay + ".log"));
    }

    void untrustedCertificateRefused()
    {
        QTemporaryDir folder;
        if (!AccountPeerProcess::makeSelfSignedCertificate(folder.path()))
            QSKIP("openssl cannot make a test certificate here");
        AccountPeerProcess tlsPeer(AccountPeerProcess::tlsArguments(folder.path()));
        QVERIFY(tlsPeer.start());
        // The self-signed certificate is refused during the handshake, so the peer never records a
        // request.
        QCOMPARE(submit(QStringLiteral("https://127.0.0.1:%1").arg(tlsPeer.port()), "t", "卡顿", day),
                 std::optional<QString>("网络不可达,请稍后重试"));
        QVERIFY(tlsPeer.requests().isEmpty());
    }

    void inputsCheckedAtOnce_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        // The blank-description row before the no-token row shows that the description is checked
        // first.
        QTest::newRow("blank description") << "http://127.0.0.1:1" << "t" << " \n\t" << "请先填写问题描述";
        QTest::newRow("blank description before no token") << "http://127.0.0.1:1" << "" << " " << "请先填写问题描述";
        QTest::newRow("no token") << "http://127.0.0.1:1" << "" << "卡顿" << "未登录,无法上报";
        QTest::newRow("empty base") << "" << "t" << "卡顿" << "上报地址无效";
        QTest::newRow("base not a URL") << "http://a b" << "t" << "卡顿" << "上报地址无效";
    }
    void inputsCheckedAtOnce()
    {
        QFETCH(QString, base);
        QFETCH(QString, token);
        QFETCH(QString, description);
        QFETCH(QString, message);
        std::optional<std::optional<QString>> result;
        LogReport::submit(base, token, "wpk", "holdem", description, std::nullopt, QString(),
                          [&](const std::optional<QString> &m) { result = m; });
        // The message is already set when submit returns: a rejected input completes before any
        // upload starts.
        QCOMPARE(result, std::optional(std::optional(message))); // synchronously
        // Rejected inputs never write a body file.
        QCOMPARE(bodyFiles(), QStringList());
    }

    // The page that the support line beside the report form links to in local runs.
    void supportPageAnswers()
    {
        QNetworkAccessManager network;
        // The unique_ptr owns the reply and deletes it when the test returns.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(m_peer->base() + "/support"))));
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "text/html; charset=utf-8");
        QVERIFY(QString::fromUtf8(reply->readAll()).contains("<h1>在线客服</h1>"));
    }
};

// Runs the suite under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestLogReport)
#include "tst_logreport.moc"
