/*
 * Talks to the account platform over HTTP. NetworkDaxHTTP sends one request per call, enforces
 * time and body-size limits, and turns the finished reply into a DaxReply. Each DaxLogin operation
 * sends one request and passes the reply through unwrap, which yields the envelope's "data" object
 * or a DaxLoginError. The helpers validate JSON numbers, form the request URL, and tell a
 * transport failure apart from an HTTP error status whose body still arrived. daxHTTPBase derives
 * the base that NetworkDaxHTTP is built with from a WebSocket endpoint, and loginAndBind chains
 * login into bindMachine.
 */
#include "DaxLogin.h"

#include "ReplyBodyLimit.h"

#include <EventLog.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// A JSON number that is a whole number within the exact range of a double.
std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    // Strings, null and missing values yield none, so a "code" of "0" sent as text is never read
    // as success.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    constexpr double exact = 9007199254740992.0; // 2^53
    // Above 2^53 a double no longer holds every whole number, so 9007199254740993 may already be
    // rounded; fractions such as 1.5, NaN and infinities are refused too.
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > exact)
        return std::nullopt;
    return qint64(d);
}

std::optional<int> businessCode(const QJsonObject &envelope)
{
    const std::optional<qint64> code = jsonInteger(envelope.value(QStringLiteral("code")));
    // A whole number outside int, such as 3000000000, counts as no code; unwrap then reports
    // Transport.
    if (!code || *code < std::numeric_limits<int>::min() || *code > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*code);
}

// Errors that Qt derives from an HTTP status: the response itself arrived. Qt files 400 and
// 418 under the protocol errors and 407 under the proxy errors, although no proxy is used.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    // The two ranges are Qt's content-error block (4xx statuses) and server-error block (5xx
    // statuses).
    return error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError
        || (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

// "/api/v1/user/verify_code?email=..." -> "/api/v1/user/verify_code"
QString withoutQuery(const QString &path)
{
    // Everything before the first '?', or the whole path when there is none; the logged api label
    // therefore never carries the email.
    return path.section(QLatin1Char('?'), 0, 0);
}

// The URL of base + path, or none when it is not a usable http(s) address.
std::optional<QUrl> requestUrl(const QString &base, const QString &path)
{
    // StrictMode makes a malformed address invalid instead of repairing it; the base has had one
    // trailing '/' removed, so it is followed by exactly the path's own slash.
    const QUrl url(base + path, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

QString text(const QJsonObject &data, const char *key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    // Numbers, null or a missing key give an empty string; login treats an empty token as a
    // failure.
    return value.isString() ? value.toString() : QString();
}

qint64 integer(const QJsonObject &data, const char *key)
{
    // A missing or non-integer value gives 0.
    return jsonInteger(data.value(QLatin1String(key))).value_or(0);
}

} // namespace

DaxLoginError DaxLoginError::fromBusinessCode(int code)
{
    // Only these five codes have kinds of their own; every other code, known or not, becomes
    // OtherBusiness carrying the code.
    switch (code) {
    case 201: return {Kind::VerifyCodeWrong};
    case 301: return {Kind::CodeSendFailed};
    case 302: return {Kind::CodeTooFrequent};
    case 404: return {Kind::CodeNotRegistered};
    case 501: return {Kind::MachineAlreadyBound};
    default: return otherBusiness(code);
    }
}

QString DaxLoginError::hint() const
{
    switch (kind) {
    case Kind::CodeNotRegistered: return QStringLiteral("邮箱未注册,请先在平台注册");
    case Kind::CodeTooFrequent: return QStringLiteral("验证码发送过于频繁,稍后再试");
    case Kind::CodeSendFailed: return QStringLiteral("验证码发送失败,请联系运营");
    case Kind::VerifyCodeWrong: return QStringLiteral("验证码错误或已过期,请重新获取");
    case Kind::MachineAlreadyBound: return QStringLiteral("机器已绑定");
    case Kind::CredentialStore: return QStringLiteral("登录凭证无法安全保存，请重试");
    case Kind::Transport: return QStringLiteral("网络不可达或响应异常");
    case Kind::OtherBusiness: return QStringLiteral("服务端返回业务错误 code=") + QString::number(code);
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

std::optional<QString> daxHTTPBase(const QString &webSocketEndpoint)
{
    // StrictMode rejects a malformed endpoint; the scheme is compared lowercased, so "WSS" is
    // accepted as well.
    QUrl url(webSocketEndpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ws"))
        url.setScheme(QStringLiteral("http"));
    else if (scheme == QLatin1String("wss"))
        url.setScheme(QStringLiteral("https"));
    else
        return std::nullopt;
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    // Checked again because changing the scheme and clearing parts can still leave an unusable
    // URL.
    if (!url.isValid())
        return std::nullopt;
    QString base = url.toString(QUrl::FullyEncoded);
    qsizetype start = 0;
    qsizetype end = base.size();
    // Leading and trailing '/' are trimmed, so a path appended later brings the only separating
    // slash.
    while (start < end && base.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && base.at(end - 1) == QLatin1Char('/'))
        --end;
    return base.mid(start, end - start);
}

// The manager is deleted with deleteLater because its last owner may be a reply's finished
// handler, which runs inside the manager's own signal delivery.
NetworkDaxHTTP::NetworkDaxHTTP(const QString &base, RequestTimeouts timeouts)
    : m_base(base.endsWith(QLatin1Char('/')) ? base.chopped(1) : base)
    , m_timeouts(timeouts)
    , m_log(DiagLog::account(QStringLiteral("login")))
    , m_manager(new QNetworkAccessManager, [](QNetworkAccessManager *manager) { manager->deleteLater(); })
{
    // Any system or application proxy setting is ignored for these requests.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

NetworkDaxHTTP::~NetworkDaxHTTP() = default;

void NetworkDaxHTTP::request(const QString &method, const QString &path, const std::optional<QJsonObject> &body,
                             const QString &bearer, Completion completion)
{
    const std::optional<QUrl> url = requestUrl(m_base, path);
    if (!url) {
        // Completes at once with an empty DaxReply (no envelope, status 0), which unwrap reports
        // as Transport.
        completion({});
        return;
    }
    QNetworkRequest request(*url);
    // 0 turns off Qt's own transfer timeout.
    request.setTransferTimeout(0); // the watchdog keeps the time limits
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    if (!bearer.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + bearer.toUtf8());

    QNetworkReply *reply = body ? m_manager->sendCustomRequest(request, method.toLatin1(), payload)
                                : m_manager->sendCustomRequest(request, method.toLatin1());
    // The watchdog applies m_timeouts and the limit caps the body at replyLimit; the finished
    // handler queries both.
    auto *watchdog = new ReplyWatchdog(reply, m_timeouts);
    auto *limit = new ReplyBodyLimit(reply, replyLimit);
    // The label for the event log, without the query so the email is not recorded.
    const QString api = method + QLatin1Char(' ') + withoutQuery(path);
    // The manager stays alive with the reply; the reply goes once the completion has run.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, watchdog, limit, api, log = m_log, manager = m_manager, completion = std::move(completion)] {
        // Queued first so the reply is freed after the handler returns on every path, including
        // the early returns.
        reply->deleteLater();
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A body past the limit was cut off: no usable reply came.
        const std::optional<QByteArray> body = limit->body();
        // Fails when time ran out, the body was cut off, or the error is not an HTTP status error
        // with a status present. Example: a 404 gives ContentNotFoundError with status 404 and
        // continues to parsing, while a refused connection has no status and fails here.
        if (watchdog->timedOut() || !body
            || (error != QNetworkReply::NoError && !(statusAttribute.isValid() && isHttpStatusError(error)))) {
            // A timeout is logged with TimeoutError's code, whatever error the reply itself holds.
            const int code = watchdog->timedOut() ? int(QNetworkReply::TimeoutError) : int(error);
            log.log(QStringLiteral("登录请求失败 domain=QNetworkReply code=%1").arg(code));
            completion({});
            return;
        }
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : -1;
        const QByteArray &bytes = *body;
        const DaxReply parsed = DaxReply::fromResponse(status, bytes);
        log.log(QStringLiteral("登录响应 status=%1 bytes=%2 json=%3")
                    .arg(status)
                    .arg(bytes.size())
                    .arg(parsed.envelope ? QStringLiteral("true") : QStringLiteral("false")));
        if (const std::optional<QJsonObject> &envelope = parsed.envelope) {
            // -1 is logged for an empty envelope and for a missing or non-integer code.
            const int code = envelope->isEmpty() ? -1 : businessCode(*envelope).value_or(-1);
            log.log(QStringLiteral("登录业务响应 code=%1").arg(code));
            // Only bodies that parsed as a JSON object reach the event log.
            EventLog::shared().log(QStringLiteral("backend_call"),
                                   {{QStringLiteral("api"), api},
                                    {QStringLiteral("http_status"), status},
                                    {QStringLiteral("biz_code"), code}});
        }
        // Non-JSON bodies are passed on too, so unwrap can report their error status.
        completion(parsed);
    });
}

DaxReply DaxReply::fromResponse(int status, const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A JSON object is kept with errorStatus 0 whatever the HTTP status; its business code decides
    // the outcome.
    if (parseError.error == QJsonParseError::NoError && document.isObject())
        return {document.object(), 0};
    // Example: a proxy's HTML 502 gives {none, 502}; a non-JSON 200 gives {none, 0}, which unwrap
    // reports as Transport.
    return {std::nullopt, status > 399 ? status : 0};
}

DaxLogin::DaxLogin(std::shared_ptr<DaxHTTP> http)
    : m_http(std::move(http))
{
}

DaxResult<QJsonObject> DaxLogin::unwrap(const DaxReply &reply)
{
    // An error page carries no business code: its status is reported as it is, so that a
    // proxy's 404 or 501 is never read as "not registered" or "already bound".
    if (reply.errorStatus > 0)
        return DaxLoginError::otherBusiness(reply.errorStatus);
    // Covers a non-JSON body with status at most 399, and an empty "{}" envelope.
    if (!reply.envelope || reply.envelope->isEmpty())
        return DaxLoginError{DaxLoginError::Kind::Transport};
    const std::optional<int> code = businessCode(*reply.envelope);
    if (!code)
        return DaxLoginError{DaxLoginError::Kind::Transport};
    if (*code != 0)
        return DaxLoginError::fromBusinessCode(*code);
    // A missing or non-object "data" gives an empty object, whose fields then read as empty or 0.
    return reply.envelope->value(QStringLiteral("data")).toObject();
}

void DaxLogin::login(const QString &email, const QString &verifyCode,
                     std::function<void(const DaxResult<QString> &)> completion) const
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("verify_code"), verifyCode}};
    m_http->request(QStringLiteral("POST"), QStringLiteral("/api/v1/token"), body, QString(),
                    [http = m_http, completion = std::move(completion)](const DaxReply &reply) {
        const DaxResult<QJsonObject> data = unwrap(reply);
        if (!data.ok()) {
            completion(data.error());
            return;
        }
        const QString token = text(data.value(), "access_token");
        // Business code 0 without a token is reported as OtherBusiness with code 0.
        if (token.isEmpty())
            completion(DaxLoginError::otherBusiness(0));
        else
            completion(token);
    });
}

void DaxLogin::sendVerifyCode(const QString &email,
                              std::function<void(const std::optional<DaxLoginError> &)> completion) const
{
    // Encoded as a query value: "+", "&", "=" and "#" cannot change the request.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(email, QByteArrayLiteral("@")));
    m_http->request(QStringLiteral("GET"), QStringLiteral("/api/v1/user/verify_code?email=") + encoded,
                    std::nullopt, QString(), [http = m_http, completion = std::move(completion)](const DaxReply &reply) {
        const DaxResult<QJsonObject> data = unwrap(reply);
        completion(data.ok() ? std::nullopt : std::optional(data.error()));
    });
}

void DaxLogin::fetchUserInfo(const QString &token,
                             std::function<void(const DaxResult<DaxAccountInfo> &)> completion) const
{
    m_http->request(QStringLiteral("POST"), QStringLiteral("/api/v1/user/info"), std::nullopt, token,
                    [http = m_http, completion = std::move(completion)](const DaxReply &reply) {
        const DaxResult<QJsonObject> data = unwrap(reply);
        if (!data.ok()) {
            completion(data.error());
            return;
        }
        const QJsonObject &d = data.value();
        // Missing fields become empty strings or 0 rather than an error.
        completion(DaxAccountInfo{text(d, "user_id"), text(d, "uid"), text(d, "email"), integer(d, "gas"),
                                  integer(d, "expires")});
    });
}

void DaxLogin::bindMachine(const QString &token, const QString &machineID, const QString &machineName,
                           const QString &platformName,
                           std::function<void(const std::optional<DaxLoginError> &)> completion) const
{
    const QJsonObject body{{QStringLiteral("bind_machine_id"), machineID},
                           {QStringLiteral("bind_machine_name"), machineName},
                           {QStringLiteral("platform_name"), platformName}};
    m_http->request(QStringLiteral("POST"), QStringLiteral("/api/v1/user/bind_machine"), body, token,
                    [http = m_http, completion = std::move(completion)](const DaxReply &reply) {
        const DaxResult<QJsonObject> data = unwrap(reply);
        completion(data.ok() ? std::nullopt : std::optional(data.error()));
    });
}

void DaxLogin::loginAndBind(const QString &email, const QString &verifyCode, const QString &platformName,
                            const QString &machineID, const QString &machineName,
                            std::function<void(const DaxResult<QString> &, const std::optional<DaxLoginError> &)> completion) const
{
    // The copy of this DaxLogin shares its transport, so the binding can be sent after the
    // original object is gone.
    login(email, verifyCode, [self = *this, platformName, machineID, machineName,
                              completion = std::move(completion)](const DaxResult<QString> &token) {
        if (!token.ok()) {
            // A failed login sends no binding request, so its error slot is none.
            completion(token, std::nullopt);
            return;
        }
        // The binding uses the new token; the completion gets that token together with the
        // binding's error.
        self.bindMachine(token.value(), machineID, machineName, platformName,
                         [token, completion](const std::optional<DaxLoginError> &error) { completion(token, error); });
    });
}
