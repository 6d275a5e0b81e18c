// The account client's pure rules: HTTP base, token expiry, refresh decision, expiry notice,
// e-mail check and the hint of every error.

#include <DaxCredentials.h>
#include <DaxLogin.h>

#include <QTest>

namespace {

QString jwt(const QByteArray &payload)
{
    const auto b64 = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(b64(R"({"alg":"HS256"})") + '.' + b64(payload) + ".c2ln");
}

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(DaxExpiryNotice)
Q_DECLARE_METATYPE(DaxLoginError)

class TestDaxFunctions : public QObject
{
    Q_OBJECT

private slots:
    void httpBase_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<std::optional<QString>>("base");
        QTest::newRow("wss with port and path") << "wss://dax.example:8443/ws/x?q=1#f"
                                                << std::optional<QString>("https://dax.example:8443");
        QTest::newRow("WSS in capitals") << "WSS://Dax.Example/ws" << std::optional<QString>("https://dax.example");
        QTest::newRow("ws") << "ws://127.0.0.1:9000" << std::optional<QString>("http://127.0.0.1:9000");
        QTest::newRow("user info kept") << "ws://u:p@h:1/p" << std::optional<QString>("http://u:p@h:1");
        QTest::newRow("http") << "http://h/ws" << std::optional<QString>();
        QTest::newRow("https") << "https://h/ws" << std::optional<QString>();
        QTest::newRow("no scheme") << "h:80/ws" << std::optional<QString>();
        QTest::newRow("no host") << "wss:///ws" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("blank inside") << "wss://h st/ws" << std::optional<QString>();
    }
    void httpBase()
    {
        QFETCH(QString, endpoint);
        QFETCH(std::optional<QString>, base);
        QCOMPARE(daxHTTPBase(endpoint), base);
    }

    void jwtExpiry_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expiryMs"); // -1: none
        QTest::newRow("integer exp") << jwt(R"({"exp":1800000000})") << qint64(1'800'000'000'000);
        QTest::newRow("fractional exp") << jwt(R"({"exp":1800000000.5})") << qint64(1'800'000'000'500);
        QTest::newRow("url-safe alphabet needing padding")
            << jwt(R"({"exp":1800000000,"sub":"??>>"})") << qint64(1'800'000'000'000);
        QTest::newRow("no dot") << "abcdef" << qint64(-1);
        QTest::newRow("empty parts only") << "..." << qint64(-1);
        QTest::newRow("no exp") << jwt(R"({"sub":"x"})") << qint64(-1);
        QTest::newRow("exp as text") << jwt(R"({"exp":"1800000000"})") << qint64(-1);
        QTest::newRow("payload not an object") << jwt("[1,2]") << qint64(-1);
        QTest::newRow("payload not base64") << "a.%%%%.c" << qint64(-1);
        QTest::newRow("exp beyond any date") << jwt(R"({"exp":1e300})") << qint64(-1);
    }
    void jwtExpiry()
    {
        QFETCH(QString, token);
        QFETCH(qint64, expiryMs);
        const std::optional<QDateTime> expiry = daxJWTExpiry(token);
        QCOMPARE(expiry.has_value(), expiryMs >= 0);
        if (expiry)
            QCOMPARE(expiry->toMSecsSinceEpoch(), expiryMs);
    }

    void shouldRefresh_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("refresh");
        QTest::newRow("no token") << "" << true;
        QTest::newRow("no readable expiry") << "opaque-token" << false;
        QTest::newRow("expired") << jwt(R"({"exp":1799999000})") << true;
        QTest::newRow("599 s left") << jwt(R"({"exp":1800000599})") << true;
        QTest::newRow("600 s left") << jwt(R"({"exp":1800000600})") << false;
        QTest::newRow("a day left") << jwt(R"({"exp":1800086400})") << false;
    }
    void shouldRefresh()
    {
        QFETCH(QString, token);
        QFETCH(bool, refresh);
        QCOMPARE(daxShouldRefresh(token, t0, 600), refresh);
    }

    void expiryNotice_data()
    {
        QTest::addColumn<qint64>("leftMs"); // below -1e12: no expiry
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<DaxExpiryNotice>("notice");
        QTest::newRow("30 s") << qint64(30'000) << true << DaxExpiryNotice::soon(1);
        QTest::newRow("1 ms") << qint64(1) << true << DaxExpiryNotice::soon(1);
        QTest::newRow("61 s") << qint64(61'000) << true << DaxExpiryNotice::soon(2);
        QTest::newRow("599 s") << qint64(599'000) << true << DaxExpiryNotice::soon(10);
        QTest::newRow("600 s") << qint64(600'000) << true << DaxExpiryNotice::none();
        QTest::newRow("0 s") << qint64(0) << true << DaxExpiryNotice::expired();
        QTest::newRow("past") << qint64(-5'000) << true << DaxExpiryNotice::expired();
        QTest::newRow("logged out") << qint64(30'000) << false << DaxExpiryNotice::none();
        QTest::newRow("no expiry") << qint64(-2'000'000'000'000) << true << DaxExpiryNotice::none();
    }
    void expiryNotice()
    {
        QFETCH(qint64, leftMs);
        QFETCH(bool, loggedIn);
        QFETCH(DaxExpiryNotice, notice);
        const std::optional<QDateTime> expiry =
            leftMs < -1'000'000'000'000 ? std::nullopt : std::optional(t0.addMSecs(leftMs));
        QCOMPARE(daxExpiryNotice(expiry, t0, loggedIn, 600), notice);
    }

    void validEmail_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "a@b.co" << true;
        QTest::newRow("blanks and newlines around") << " \n a@b.co \t\n" << true;
        QTest::newRow("domain starting with a dot") << "a@.b" << true;
        QTest::newRow("no dot after @") << "a@bco" << false;
        QTest::newRow("nothing before @") << "@b.co" << false;
        QTest::newRow("domain ending with a dot") << "a@b.co." << false;
        QTest::newRow("two @") << "a@b@c.co" << false;
        QTest::newRow("no @") << "ab.co" << false;
    }
    void validEmail()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(daxIsValidEmail(email), valid);
    }

    void hints_data()
    {
        using K = DaxLoginError::Kind;
        QTest::addColumn<DaxLoginError>("error");
        QTest::addColumn<QString>("hint");
        QTest::newRow("not registered") << DaxLoginError{K::CodeNotRegistered} << "邮箱未注册,请先在平台注册";
        QTest::newRow("too frequent") << DaxLoginError{K::CodeTooFrequent} << "验证码发送过于频繁,稍后再试";
        QTest::newRow("send failed") << DaxLoginError{K::CodeSendFailed} << "验证码发送失败,请联系运营";
        QTest::newRow("code wrong") << DaxLoginError{K::VerifyCodeWrong} << "验证码错误或已过期,请重新获取";
        QTest::newRow("already bound") << DaxLoginError{K::MachineAlreadyBound} << "机器已绑定";
        QTest::newRow("credential store") << DaxLoginError{K::CredentialStore} << "登录凭证无法安全保存，请重试";
        QTest::newRow("transport") << DaxLoginError{K::Transport} << "网络不可达或响应异常";
        QTest::newRow("other business") << DaxLoginError::otherBusiness(502) << "服务端返回业务错误 code=502";
    }
    void hints()
    {
        QFETCH(DaxLoginError, error);
        QFETCH(QString, hint);
        QCOMPARE(error.hint(), hint);
    }
};

QTEST_GUILESS_MAIN(TestDaxFunctions)
#include "tst_daxfunctions.moc"
