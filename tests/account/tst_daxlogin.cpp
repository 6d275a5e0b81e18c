// The account client against the account-platform peer over real sockets: the exact requests,
// the reply and error mapping, time-outs on the test clock, and what reaches the day log.

#include "AccountPeerProcess.h"

#include <DaxLogin.h>
#include <DiagFile.h>
#include <TestClock.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

// Lets QFETCH and the test tables carry an optional error. An empty optional stands for success,
// and Qt needs the type declared before it can hold it in test data.
Q_DECLARE_METATYPE(std::optional<DaxLoginError>)

namespace {

using Kind = DaxLoginError::Kind;

// Turns a bare kind into an engaged optional so that a table row can state an expected error in
// one call. Rows that expect success write an empty std::optional<DaxLoginError>() instead.
std::optional<DaxLoginError> error(Kind kind)
{
    return DaxLoginError{kind};
}

// Runs one operation and waits for its completion.
template <typename Result, typename Start>
std::optional<Result> await(Start start, int timeoutMs = 10000)
{
    // Stays empty until the completion fires. qWaitFor's own result is discarded, so an empty
    // return is the only sign that nothing completed within timeoutMs, which is 10 s by default.
    std::optional<Result> result;
    // The completion may also fire inside start itself. In that case result is already set and the
    // wait below returns at once.
    start([&](const Result &r) { result = r; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    return result;
}

// Parses the body the peer recorded for a request. A body that is not a JSON object gives an empty
// QJsonObject, so a comparison against the expected body fails instead of crashing.
QJsonObject jsonBody(const QJsonObject &request)
{
    return QJsonDocument::fromJson(AccountPeerProcess::body(request)).object();
}

// Flushes the shared day log first so that every line the client has written so far is in the
// file. A file that cannot be opened reads as empty text.
QString dayLogText()
{
    DiagFile::shared().flush();
    QFile file(DiagFile::shared().currentFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Every test function, and each of its data rows, runs against its own peer process. That peer is
// started with the fixed verify code 907153, which the login calls below present.
class TestDaxLogin : public QObject
{
    Q_OBJECT

private:
    // Created in init with this as its parent. It is deleted and set to null in cleanup, so
    // connectionRefused can stop and restart it in the middle of a test.
    AccountPeerProcess *m_peer = nullptr;

    // Builds a client over the real network transport, aimed at the current peer. It uses the
    // transport's default time limits unless a test passes its own pair.
    DaxLogin client(RequestTimeouts timeouts = NetworkDaxHTTP::defaultTimeouts) const
    {
        return DaxLogin(std::make_shared<NetworkDaxHTTP>(m_peer->base(), timeouts));
    }

    // Sends a verify code with a fresh client and returns the reply's error, where nullopt means
    // success. The outer optional from await is unwrapped here. An empty one would then look like
    // success, so a missing completion aborts the run instead.
    std::optional<DaxLoginError> sendCode(const QString &email = QStringLiteral("a@b.co"))
    {
        const DaxLogin login = client();
        const auto result = await<std::optional<DaxLoginError>>([&](auto done) { login.sendVerifyCode(email, done); });
        if (!result)
            qFatal("no completion");
        return *result;
    }

    // Logs in with the peer's fixed code and returns the token. Any failure or time-out gives an
    // empty string, so callers test isEmpty before using the result.
    QString issueToken(const QString &email = QStringLiteral("a@b.co"))
    {
        const DaxLogin login = client();
        const auto result = await<DaxResult<QString>>([&](auto done) { login.login(email, QStringLiteral("907153"), done); });
        return result && result->ok() ? result->value() : QString();
    }

private slots:
    // Each row meets a new peer, so requests recorded and faults injected by one row never reach
    // the next.
    void init()
    {
        m_peer = new AccountPeerProcess({QStringLiteral("--code"), QStringLiteral("907153")}, this);
        QVERIFY(m_peer->start());
    }
    // Deleting the peer and nulling the pointer lets the test call cleanup by hand and later call
    // init again without a double delete.
    void cleanup()
    {
        delete m_peer;
        m_peer = nullptr;
    }

    // Pins down the whole login request: method, path, empty query, JSON content type, no
    // credential headers, and a body with exactly the e-mail and the code.
    void loginRequest()
    {
        // A base with a trailing "/" still gives a single "/" before the path.
        const DaxLogin login(std::make_shared<NetworkDaxHTTP>(m_peer->base() + QLatin1Char('/')));
        // The base here ends in "/", yet the path the peer records below is still exactly
        // /api/v1/token.
        const auto result = await<DaxResult<QString>>(
            [&](auto done) { login.login(QStringLiteral("a@b.co"), QStringLiteral("907153"), done); });
        QVERIFY(result && result->ok());
        // A JWT has three parts joined by dots, so two dots show that the token came back in that
        // shape.
        QCOMPARE(result->value().count(QLatin1Char('.')), 2);

        // requests() lists what the peer received, in order. Index 0 is the only request of this
        // test. If nothing arrived, value(0) is an empty object and the checks below fail cleanly.
        const QJsonObject request = m_peer->requests().value(0);
        QCOMPARE(request["method"].toString(), "POST");
        QCOMPARE(request["path"].toString(), "/api/v1/token");
        QCOMPARE(request["query"].toString(), "");
        const QJsonObject headers = request["headers"].toObject();
        QCOMPARE(headers["content-type"].toString(), "application/json");
        // No token exists yet at login, so neither kind of authorization header may be sent.
        QVERIFY(!headers.contains("authorization"));
        QVERIFY(!headers.contains("proxy-authorization"));
        // The extra parentheses keep the comma inside the initializer from splitting the macro's
        // arguments.
        QCOMPARE(jsonBody(request), (QJsonObject{{"email", "a@b.co"}, {"verify_code", "907153"}}));
    }

    // Each row gives the e-mail, the raw query the peer must see, and the value the peer decodes
    // back. In the rows "@" stays literal while "+", "&", "=", blank and "#" become %2B, %26, %3D,
    // %20 and %23.
    void verifyCodeRequest_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("plain") << "a@b.co" << "email=a@b.co" << "a@b.co";
        // "+", "&", "=" and "#" stay inside the one value; nothing else reaches the query.
        QTest::newRow("plus") << "a+tag@b.co" << "email=a%2Btag@b.co" << "a+tag@b.co";
        QTest::newRow("query delimiters") << "a&admin=1@b.co" << "email=a%26admin%3D1@b.co" << "a&admin=1@b.co";
        QTest::newRow("fragment and blank") << "a #x@b.co" << "email=a%20%23x@b.co" << "a #x@b.co";
        // A non-ASCII character is sent as its UTF-8 bytes, here the three bytes E6 9D 8E, each
        // percent-encoded.
        QTest::newRow("non-ASCII") << "李@b.co" << "email=%E6%9D%8E@b.co" << "李@b.co";
    }
    void verifyCodeRequest()
    {
        QFETCH(QString, email);
        QFETCH(QString, query);
        QFETCH(QString, decoded);
        // A GET for the code carries neither a body nor an authorization header, and the reply
        // must count as success.
        QCOMPARE(sendCode(email), std::nullopt);
        const QJsonObject request = m_peer->requests().value(0);
        QCOMPARE(request["method"].toString(), "GET");
        QCOMPARE(request["path"].toString(), "/api/v1/user/verify_code");
        QCOMPARE(request["query"].toString(), query);
        QCOMPARE(AccountPeerProcess::body(request), QByteArray());
        QVERIFY(!request["headers"].toObject().contains("authorization"));
        // The peer's own output line shows it decoded the query back to the original address and
        // paired it with its code. A wrong encoding would print a different address here.
        QVERIFY(m_peer->waitForLine(QStringLiteral("code ") + decoded + QStringLiteral(" 907153")));
    }

    // The info call needs a real token from a login first, so it is the second request the peer
    // records (index 1).
    void userInfoRequest()
    {
        const QString token = issueToken();
        QVERIFY(!token.isEmpty());
        const DaxLogin login = client();
        const auto result = await<DaxResult<DaxAccountInfo>>([&](auto done) { login.fetchUserInfo(token, done); });
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().email, "a@b.co");
        QCOMPARE(result->value().uid, "10001");
        QCOMPARE(result->value().gas, 1000);
        // The expiry must equal the token's exp claim, which the private helper below reads
        // without going through the client's own parser.
        QCOMPARE(result->value().expires, daxJWTExpirySeconds(token));

        const QJsonObject request = m_peer->requests().value(1);
        QCOMPARE(request["method"].toString(), "POST");
        QCOMPARE(request["path"].toString(), "/api/v1/user/info");
        // The token travels only as a bearer header. With no body, no content type is sent.
        QCOMPARE(request["headers"].toObject()["authorization"].toString(), "Bearer " + token);
        QVERIFY(!request["headers"].toObject().contains("content-type"));
        QCOMPARE(AccountPeerProcess::body(request), QByteArray());
    }

    // Each row injects a raw reply for the info endpoint together with the record the client must
    // build from it. A field of the wrong JSON type is dropped to its default rather than
    // converted: uid 7 gives "", gas "42" gives 0 and expires 1.5 gives 0.
    void userInfoFields_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<DaxAccountInfo>("info");
        QTest::newRow("all fields")
            << R"({"code":0,"data":{"user_id":"u1","uid":"7","email":"e@x.y","gas":42,"expires":1800000000}})"
            << DaxAccountInfo{"u1", "7", "e@x.y", 42, 1800000000};
        QTest::newRow("uid as a number, gas as text, fractional expiry")
            << R"({"code":0,"data":{"user_id":"u1","uid":7,"gas":"42","expires":1.5}})"
            << DaxAccountInfo{"u1", "", "", 0, 0};
        // A success without a data object still succeeds, with an all-default record.
        QTest::newRow("no data") << R"({"code":0})" << DaxAccountInfo{};
    }
    void userInfoFields()
    {
        QFETCH(QString, reply);
        QFETCH(DaxAccountInfo, info);
        // The fault is set before the client exists, so the single info call below meets this
        // reply under HTTP 200.
        QVERIFY(m_peer->command(QStringLiteral("fail info body:200:") + reply));
        const DaxLogin login = client();
        const auto result = await<DaxResult<DaxAccountInfo>>([&](auto done) { login.fetchUserInfo("t", done); });
        QVERIFY(result && result->ok());
        QCOMPARE(result->value(), info);
    }

    // Binding also first needs a token, so the bind request is index 1 in the peer's record.
    void bindRequest()
    {
        const QString token = issueToken();
        const DaxLogin login = client();
        const auto result = await<std::optional<DaxLoginError>>([&](auto done) {
            login.bindMachine(token, QStringLiteral("m-1"), QStringLiteral("Li's phone"), QStringLiteral("wpk"), done);
        });
        // std::in_place builds a completed outer optional that holds an empty inner one, meaning
        // the binding finished with no error.
        QCOMPARE(result, std::optional<std::optional<DaxLoginError>>(std::in_place));
        const QJsonObject request = m_peer->requests().value(1);
        QCOMPARE(request["method"].toString(), "POST");
        QCOMPARE(request["path"].toString(), "/api/v1/user/bind_machine");
        const QJsonObject headers = request["headers"].toObject();
        QCOMPARE(headers["authorization"].toString(), "Bearer " + token);
        QCOMPARE(headers["content-type"].toString(), "application/json");
        // The body carries exactly these three keys; the parentheses again shield the comma from
        // the macro.
        QCOMPARE(jsonBody(request), (QJsonObject{{"bind_machine_id", "m-1"},
                                                 {"bind_machine_name", "Li's phone"},
                                                 {"platform_name", "wpk"}}));
    }

    // The rows inject faults into the token call, the bind call, or neither. bindRequests counts
    // the bind calls the peer must see, and 0 proves that a failed login never goes on to bind.
    void loginAndBind_data()
    {
        QTest::addColumn<QString>("tokenFault");   // "" for a normal answer
        QTest::addColumn<QString>("bindFault");
        QTest::addColumn<std::optional<DaxLoginError>>("loginError");
        QTest::addColumn<std::optional<DaxLoginError>>("bindError");
        QTest::addColumn<int>("bindRequests");
        QTest::newRow("both succeed") << "" << "" << std::optional<DaxLoginError>() << std::optional<DaxLoginError>() << 1;
        // biz:201 is the code that errorMapping maps to VerifyCodeWrong.
        QTest::newRow("login fails: nothing bound") << "biz:201" << "" << error(Kind::VerifyCodeWrong)
                                                   << std::optional<DaxLoginError>() << 0;
        // A failed binding still hands back the token, so the caller keeps the login even though
        // the machine is not bound.
        QTest::newRow("binding fails: the token still comes") << "" << "biz:501" << std::optional<DaxLoginError>()
                                                             << error(Kind::MachineAlreadyBound) << 1;
    }
    // The login, then the binding with the new token.
    void loginAndBind()
    {
        QFETCH(QString, tokenFault);
        QFETCH(QString, bindFault);
        QFETCH(std::optional<DaxLoginError>, loginError);
        // Both faults go in before the client starts, so the very first matching call meets them.
        if (!tokenFault.isEmpty())
            QVERIFY(m_peer->command(QStringLiteral("fail token %1").arg(tokenFault)));
        if (!bindFault.isEmpty())
            QVERIFY(m_peer->command(QStringLiteral("fail bind_machine %1").arg(bindFault)));
        const DaxLogin login = client();
        using Outcome = std::pair<DaxResult<QString>, std::optional<DaxLoginError>>;
        // The two completion values are packed into one pair so that the single-result await can
        // wait for them.
        const auto outcome = await<Outcome>([&](auto done) {
            login.loginAndBind(QStringLiteral("a@b.co"), QStringLiteral("907153"), QStringLiteral("wpk"),
                               QStringLiteral("m-1"), QStringLiteral("Li's phone"),
                               [done](const DaxResult<QString> &token, const std::optional<DaxLoginError> &bound) {
                                   done(Outcome(token, bound));
                               });
        });
        QVERIFY(outcome);
        // The token result must fail exactly when the row expects a login error.
        QCOMPARE(outcome->first.ok(), !loginError);
        if (loginError)
            QCOMPARE(outcome->first.error(), *loginError);
        // QTEST reads the bindError column itself, which is why that column is never fetched
        // above.
        QTEST(outcome->second, "bindError");
        // Filters by path because the peer also records the token request.
        QList<QJsonObject> binds;
        for (const QJsonObject &request : m_peer->requests())
            if (request["path"].toString() == "/api/v1/user/bind_machine")
                binds << request;
        QTEST(int(binds.size()), "bindRequests");
        if (!binds.isEmpty()) {
            // The binding must use the token the login just returned, as its bearer header shows.
            QCOMPARE(binds[0]["headers"].toObject()["authorization"].toString(), "Bearer " + outcome->first.value());
            QCOMPARE(jsonBody(binds[0]), (QJsonObject{{"bind_machine_id", "m-1"},
                                                      {"bind_machine_name", "Li's phone"},
                                                      {"platform_name", "wpk"}}));
        }
    }

    // Every reply the platform or a box in front of it can give, and what the user is told.
    void errorMapping_data()
    {
        // Read by their row names, the fault forms are: "biz:N" for a business code,
        // "http-json:S:N" for a JSON code N under HTTP status S, "http:S" for an error page,
        // "http-empty:S" for an empty body, and "body:S:TEXT" for a raw body.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::optional<DaxLoginError>>("expected");
        QTest::addColumn<QString>("hint");
        // The hint of a success row is never checked, because no error comes back.
        QTest::newRow("success") << "body:200:{\"code\":0}" << std::optional<DaxLoginError>() << "";
        QTest::newRow("201") << "biz:201" << error(Kind::VerifyCodeWrong) << "验证码错误或已过期,请重新获取";
        QTest::newRow("301") << "biz:301" << error(Kind::CodeSendFailed) << "验证码发送失败,请联系运营";
        QTest::newRow("302") << "biz:302" << error(Kind::CodeTooFrequent) << "验证码发送过于频繁,稍后再试";
        QTest::newRow("404") << "biz:404" << error(Kind::CodeNotRegistered) << "邮箱未注册,请先在平台注册";
        QTest::newRow("501") << "biz:501" << error(Kind::MachineAlreadyBound) << "机器已绑定";
        // A code with no kind of its own is kept as its number.
        QTest::newRow("other code") << "biz:777" << std::optional(DaxLoginError::otherBusiness(777))
                                    << "服务端返回业务错误 code=777";
        // When the body holds a JSON code, that code decides the error and the HTTP status does
        // not.
        QTest::newRow("JSON 302 under HTTP 500") << "http-json:500:302" << error(Kind::CodeTooFrequent)
                                                 << "验证码发送过于频繁,稍后再试";
        // 401 is not one of the known codes, so it becomes otherBusiness(401) like any unknown
        // code.
        QTest::newRow("JSON 401 under HTTP 401") << "http-json:401:401"
                                                 << std::optional(DaxLoginError::otherBusiness(401))
                                                 << "服务端返回业务错误 code=401";
        // Qt files 400 and 407 apart from the other statuses: still the platform's answer.
        QTest::newRow("JSON 404 under HTTP 400") << "http-json:400:404" << error(Kind::CodeNotRegistered)
                                                 << "邮箱未注册,请先在平台注册";
        QTest::newRow("JSON 302 under HTTP 407") << "http-json:407:302" << error(Kind::CodeTooFrequent)
                                                 << "验证码发送过于频繁,稍后再试";
        // With no JSON code in the body, the HTTP status itself becomes the business number, so
        // 400 gives otherBusiness(400).
        QTest::newRow("HTML 400") << "http:400" << std::optional(DaxLoginError::otherBusiness(400))
                                  << "服务端返回业务错误 code=400";
        QTest::newRow("HTML 502") << "http:502" << std::optional(DaxLoginError::otherBusiness(502))
                                  << "服务端返回业务错误 code=502";
        // A plain 401 page maps like any other status.
        QTest::newRow("HTML 401 is an expired login") << "http:401" << std::optional(DaxLoginError::otherBusiness(401))
                                                      << "服务端返回业务错误 code=401";
        // An error page is no business answer: never "not registered" nor "already bound".
        QTest::newRow("HTML 404") << "http:404" << std::optional(DaxLoginError::otherBusiness(404))
                                  << "服务端返回业务错误 code=404";
        // A 501 status with no body is not read as the business code 501, which would mean already
        // bound. Only a JSON body can say that.
        QTest::newRow("empty 501") << "http-empty:501" << std::optional(DaxLoginError::otherBusiness(501))
                                   << "服务端返回业务错误 code=501";
        // A 200 without a readable JSON code can be read neither as success nor as failure, so it
        // counts as a transport error.
        QTest::newRow("HTML 200") << "body:200:<html>ok</html>" << error(Kind::Transport) << "网络不可达或响应异常";
        QTest::newRow("empty 200") << "http-empty:200" << error(Kind::Transport) << "网络不可达或响应异常";
        // The code must be a JSON integer: text "0", 1.5 and 1e300 all count as having no code.
        QTest::newRow("code as text") << "body:200:{\"code\":\"0\"}" << error(Kind::Transport) << "网络不可达或响应异常";
        QTest::newRow("fractional code") << "body:200:{\"code\":1.5}" << error(Kind::Transport) << "网络不可达或响应异常";
        QTest::newRow("huge code") << "body:200:{\"code\":1e300}" << error(Kind::Transport) << "网络不可达或响应异常";
        QTest::newRow("empty object") << "body:200:{}" << error(Kind::Transport) << "网络不可达或响应异常";
        QTest::newRow("no code") << "body:200:{\"msg\":\"x\"}" << error(Kind::Transport) << "网络不可达或响应异常";
        // A top-level array has no code field at all.
        QTest::newRow("array") << "body:200:[0]" << error(Kind::Transport) << "网络不可达或响应异常";
        // A reset or a close before any reply both map to Transport.
        QTest::newRow("connection reset") << "reset" << error(Kind::Transport) << "网络不可达或响应异常";
        QTest::newRow("closed without answer") << "close" << error(Kind::Transport) << "网络不可达或响应异常";
    }
    void errorMapping()
    {
        QFETCH(QString, fault);
        QFETCH(std::optional<DaxLoginError>, expected);
        QFETCH(QString, hint);
        // The fault is set on the verify-code endpoint, which sendCode then calls once.
        QVERIFY(m_peer->command(QStringLiteral("fail verify_code %1 always").arg(fault)));
        const std::optional<DaxLoginError> result = sendCode();
        QCOMPARE(result, expected);
        // The hint is compared only when an error came back.
        if (result)
            QCOMPARE(result->hint(), hint);
    }

    // Keeps the peer's port, then stops the peer so that connecting to that port is refused. The
    // refusal must map to Transport, and init then restarts a peer so cleanup works as usual.
    void connectionRefused()
    {
        const quint16 port = m_peer->port();
        cleanup(); // nothing listens there any more
        const DaxLogin login(std::make_shared<NetworkDaxHTTP>(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        const auto result = await<std::optional<DaxLoginError>>([&](auto done) { login.sendVerifyCode("a@b.co", done); });
        // The outer optional means the call completed; the inner one holds Transport.
        QCOMPARE(result, std::optional(error(Kind::Transport)));
        init();
    }

    // These bases must be rejected before any network use.
    void unusableBaseCompletesAtOnce_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("empty") << "";
        QTest::newRow("not a URL") << "http://exa mple";
        QTest::newRow("no host") << "http:///";
        QTest::newRow("other scheme") << "ftp://127.0.0.1";
    }
    void unusableBaseCompletesAtOnce()
    {
        QFETCH(QString, base);
        const DaxLogin login(std::make_shared<NetworkDaxHTTP>(base));
        std::optional<std::optional<DaxLoginError>> result;
        login.sendVerifyCode("a@b.co", [&](const std::optional<DaxLoginError> &e) { result = e; });
        // result is read straight after the call with no waiting, so the completion must already
        // have fired inside sendVerifyCode.
        QCOMPARE(result, std::optional(error(Kind::Transport))); // synchronously, on this thread
    }

    // Each reply reports code 0 but gives no usable token.
    void loginToken_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("no data") << R"({"code":0})";
        QTest::newRow("empty token") << R"({"code":0,"data":{"access_token":""}})";
        QTest::newRow("token not text") << R"({"code":0,"data":{"access_token":12}})";
    }
    void loginToken()
    {
        QFETCH(QString, reply);
        QVERIFY(m_peer->command(QStringLiteral("fail token body:200:") + reply));
        const DaxLogin login = client();
        const auto result = await<DaxResult<QString>>([&](auto done) { login.login("a@b.co", "907153", done); });
        QVERIFY(result);
        // A success that carries no usable token comes back as otherBusiness(0), the code it
        // carried.
        QCOMPARE(result->error(), DaxLoginError::otherBusiness(0));
    }

    // A certificate the system does not trust ends the request; once trusted, the same peer
    // answers, so the refusal came from the certificate check.
    void tlsCertificateIsChecked()
    {
        // The folder and the certificate in it are removed when the test ends.
        QTemporaryDir folder;
        if (!AccountPeerProcess::makeSelfSignedCertificate(folder.path()))
            QSKIP("openssl cannot make a test certificate here");
        AccountPeerProcess tlsPeer(AccountPeerProcess::tlsArguments(folder.path()));
        QVERIFY(tlsPeer.start());
        const QString base = QStringLiteral("https://127.0.0.1:%1").arg(tlsPeer.port());
        const auto send = [&] {
            const DaxLogin login(std::make_shared<NetworkDaxHTTP>(base));
            return await<std::optional<DaxLoginError>>([&](auto done) { login.sendVerifyCode("a@b.co", done); });
        };
        // With the default trust the call fails as Transport and the peer records nothing, so the
        // TLS handshake ended it before any request was read.
        QCOMPARE(send(), std::optional(error(Kind::Transport)));
        QVERIFY(tlsPeer.requests().isEmpty());

        // The test certificate is added as a CA to the process-wide default configuration, and
        // only for the second send.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = original;
        QVERIFY(trusting.addCaCertificates(folder.path() + QStringLiteral("/cert.pem")));
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto trusted = send();
        // Restored before any check, so a failing comparison cannot leave later tests trusting
        // this certificate.
        QSslConfiguration::setDefaultConfiguration(original);
        QCOMPARE(trusted, std::optional<std::optional<DaxLoginError>>(std::in_place));
        // Now exactly one request reaches the same peer.
        QCOMPARE(tlsPeer.requests().size(), 1);
    }

    // The idle limit runs on the shared clock: a stalled platform ends as a transport error
    // exactly when the limit has passed.
    void stalledReplyTimesOut()
    {
        // Records the log's length first so that only lines written during this test are searched.
        const qsizetype logBefore = dayLogText().size();
        TestClock clock;
        // With the test clock shared, time moves only through advance below.
        Clock::setShared(&clock);
        QVERIFY(m_peer->command(QStringLiteral("fail verify_code stall")));
        const DaxLogin login = client();
        std::optional<std::optional<DaxLoginError>> result;
        login.sendVerifyCode("a@b.co", [&](const std::optional<DaxLoginError> &e) { result = e; });
        // Waits until the peer reports that it holds the request, so the clock moves only while a
        // request is pending.
        QVERIFY(m_peer->waitForLine(QStringLiteral("stalled")));
        // 14.9 s of test time must leave the call pending, while a further 0.2 s (15.1 in all)
        // must end it. The idle limit therefore lies between those two values.
        clock.advance(14.9);
        QCoreApplication::processEvents();
        QVERIFY(!result);
        clock.advance(0.2);
        // Waits up to 15 s of real time for the completion to be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QCOMPARE(*result, error(Kind::Transport));
        Clock::setShared(nullptr);
        // At the default level: no warning mark after the tag.
        QVERIFY(dayLogText().mid(logBefore).contains(QStringLiteral("[login] 登录请求失败 domain=QNetworkReply code=%1")
                                          .arg(int(QNetworkReply::TimeoutError))));
    }

    // No test clock is installed here, so the peer's slow reply runs on real time against limits
    // of 5 and 10 seconds and must still succeed.
    void slowReplyWithinTheLimitsArrives()
    {
        QVERIFY(m_peer->command(QStringLiteral("fail verify_code slow:300")));
        const DaxLogin login = client({std::chrono::seconds(5), std::chrono::seconds(10)});
        const auto result = await<std::optional<DaxLoginError>>([&](auto done) { login.sendVerifyCode("a@b.co", done); });
        QCOMPARE(result, std::optional<std::optional<DaxLoginError>>(std::in_place));
    }

    // A reply body past the limit is cut off as it comes (announced by its Content-Length or
    // not) and completes as no reply: the peer gets only a little of it out. The test clock
    // stands still, so no time limit ends these requests.
    void oversizedReplyIsCutOff_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::optional<DaxLoginError>>("expected");
        QTest::addColumn<bool>("cutEarly"); // the peer could not get the body out
        // huge is 64 MiB, far past the limit. For cutEarly rows the peer must have sent less than
        // 16 MiB, a quarter of it, before the client stopped.
        const QString huge = QString::number(64 * 1048576);
        // limit and overLimit probe the exact edge: replyLimit bytes still succeed and one byte
        // more fails.
        const QString limit = QString::number(NetworkDaxHTTP::replyLimit);
        const QString overLimit = QString::number(NetworkDaxHTTP::replyLimit + 1);
        const auto transport = error(Kind::Transport);
        QTest::newRow("announced, never sent") << "verify_code" << "big:200:" + huge + ":announce" << transport << true;
        QTest::newRow("with a length") << "verify_code" << "big:200:" + huge + ":length" << transport << true;
        QTest::newRow("chunked") << "verify_code" << "big:200:" + huge + ":chunked" << transport << true;
        QTest::newRow("ended by closing") << "verify_code" << "big:200:" + huge + ":close" << transport << true;
        QTest::newRow("an error status too") << "verify_code" << "big:502:" + huge + ":chunked" << transport << true;
        // The token call sends a body, and its reply must be cut off just the same.
        QTest::newRow("a request with a body") << "token" << "big:200:" + huge + ":chunked" << transport << true;
        QTest::newRow("one byte over, with a length") << "verify_code" << "big:200:" + overLimit + ":length"
                                                      << transport << false;
        QTest::newRow("one byte over, chunked") << "verify_code" << "big:200:" + overLimit + ":chunked"
                                                << transport << false;
        // At exactly the limit the body is accepted, and the call succeeds.
        QTest::newRow("at the limit") << "verify_code" << "big:200:" + limit + ":chunked"
                                      << std::optional<DaxLoginError>() << false;
    }
    void oversizedReplyIsCutOff()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, fault);
        QFETCH(bool, cutEarly);
        TestClock clock;
        Clock::setShared(&clock);
        // The guard clears the shared clock even when a check below returns early.
        const auto restoreClock = qScopeGuard([] { Clock::setShared(nullptr); });
        QVERIFY(m_peer->command(QStringLiteral("fail %1 %2").arg(endpoint, fault)));
        const DaxLogin login = client();
        std::optional<std::optional<DaxLoginError>> result;
        // The login result is reshaped into the same optional as sendVerifyCode, so one comparison
        // serves both endpoints.
        if (endpoint == QLatin1String("token")) {
            login.login("a@b.co", "907153", [&](const DaxResult<QString> &r) {
                result = r.ok() ? std::nullopt : std::optional(r.error());
            });
        } else {
            login.sendVerifyCode("a@b.co", [&](const std::optional<DaxLoginError> &e) { result = e; });
        }
        // Only a cut-off, not a time limit, can end these requests while the clock stands still.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QTEST(*result, "expected");
        if (cutEarly) {
            // Empty if the peer never saw its send cut short.
            const std::optional<qint64> sent = m_peer->bytesBeforeCut();
            QVERIFY(sent);
            QCOMPARE_LT(*sent, 16 * 1048576);
        }
    }

    // The call's event names the path without the query; no token or code reaches the day log.
    void dayLogCarriesNoSecrets()
    {
        // The e-mail and token used from here on must appear nowhere in the log.
        QCOMPARE(sendCode(QStringLiteral("secret.person@b.co")), std::nullopt);
        const QString token = issueToken(QStringLiteral("secret.person@b.co"));
        QVERIFY(!token.isEmpty());
        const DaxLogin login = client();
        QVERIFY(await<DaxResult<DaxAccountInfo>>([&](auto done) { login.fetchUserInfo(token, done); }));

        const QString text = dayLogText();
        // The logged JSON escapes "/" as "\/", and the api field holds only the method and path,
        // with no "?email=" part.
        QVERIFY(text.contains(R"("api":"GET \/api\/v1\/user\/verify_code","biz_code":0,"http_status":200,"type":"backend_call")"));
        QVERIFY(text.contains(R"("api":"POST \/api\/v1\/token","biz_code":0,"http_status":200,"type":"backend_call")"));
        QVERIFY(text.contains(QStringLiteral("登录响应 status=200 bytes=")));
        QVERIFY(text.contains(QStringLiteral("登录业务响应 code=0")));
        QVERIFY(!text.contains(QStringLiteral("secret.person")));
        QVERIFY(!text.contains(token));
        // The token's middle part is also checked on its own, so even a partial token in the log
        // fails the test.
        QVERIFY(!text.contains(token.section(QLatin1Char('.'), 1, 1)));
        // The fixed verify code must not be logged either.
        QVERIFY(!text.contains(QStringLiteral("907153")));
    }

private:
    // Decodes the token's middle part and reads exp as an integer. A missing or fractional claim
    // gives 0.
    static qint64 daxJWTExpirySeconds(const QString &token)
    {
        const QByteArray payload = QByteArray::fromBase64(token.section(QLatin1Char('.'), 1, 1).toLatin1(),
                                                          QByteArray::Base64UrlEncoding);
        return QJsonDocument::fromJson(payload).object()["exp"].toInteger();
    }
};

// Runs with a QCoreApplication event loop, which the asynchronous replies need. The moc include
// below is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestDaxLogin)
#include "tst_daxlogin.moc"
