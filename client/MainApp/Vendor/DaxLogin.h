#pragma once

#include "ReplyWatchdog.h"

#include <DiagLog.h>

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;

// An error of the account platform client; hint() is the text the user sees.
struct DaxLoginError
{
    enum class Kind {
        OtherBusiness, // any other business code, carried in `code`
        CodeNotRegistered,
        CodeTooFrequent,
        CodeSendFailed,
        VerifyCodeWrong,
        MachineAlreadyBound,
        CredentialStore,
        Transport,
    };

    Kind kind = Kind::Transport;
    int code = 0; // the platform's code, for OtherBusiness only

    static DaxLoginError otherBusiness(int code) { return {Kind::OtherBusiness, code}; }
    // The error of a business code other than 0.
    static DaxLoginError fromBusinessCode(int code);

    QString hint() const;
    bool operator==(const DaxLoginError &) const = default;
};

// Either the value of a successful operation or its error.
template <typename T>
class DaxResult
{
public:
    DaxResult(T value) : m_value(std::move(value)) {}
    DaxResult(DaxLoginError error) : m_value(error) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    const T &value() const { return std::get<T>(m_value); }
    DaxLoginError error() const { return ok() ? DaxLoginError{} : std::get<DaxLoginError>(m_value); }
    bool operator==(const DaxResult &) const = default;

private:
    std::variant<T, DaxLoginError> m_value;
};

// The account record.
struct DaxAccountInfo
{
    QString userID;
    QString uid;
    QString email;
    qint64 gas = 0;     // the compute balance
    qint64 expires = 0; // the platform's expiry value, passed on unchanged
    bool operator==(const DaxAccountInfo &) const = default;
};

// The HTTP base ("https://host:port") of an account-platform WebSocket endpoint ("wss://host:
// port/path"), or none when the endpoint is unusable (no host, a scheme other than ws/wss).
std::optional<QString> daxHTTPBase(const QString &webSocketEndpoint);

// What one request to the account platform came back with.
struct DaxReply
{
    // The reply's body when it is a JSON object.
    std::optional<QJsonObject> envelope;
    // The HTTP status, when above 399, of a reply whose body is no JSON object; 0 otherwise.
    int errorStatus = 0;
    bool operator==(const DaxReply &) const = default;

    // The reply of a response with HTTP `status` (-1 when it was not HTTP) and `body`.
    static DaxReply fromResponse(int status, const QByteArray &body);
};

// The transport of the account client.
class DaxHTTP
{
public:
    using Completion = std::function<void(const DaxReply &)>;
    virtual ~DaxHTTP() = default;

    // Sends `method` to the base followed by `path` (appended unchanged; it may carry a
    // query), with `body` as JSON when given and "Authorization: Bearer <bearer>" when `bearer`
    // is not empty. `completion` is called exactly once: on the client's thread when the reply
    // has ended, or at once on the calling thread when no URL can be formed (nothing is sent).
    virtual void request(const QString &method, const QString &path, const std::optional<QJsonObject> &body,
                         const QString &bearer, Completion completion) = 0;
};

// DaxHTTP over a QNetworkAccessManager of its own: no proxy, TLS errors never ignored.
// Create and use it on a thread with an event loop; completions arrive on that thread.
class NetworkDaxHTTP final : public DaxHTTP
{
public:
    static constexpr RequestTimeouts defaultTimeouts{std::chrono::seconds(15), std::chrono::seconds(60)};
    // An envelope, or a proxy's error page, is a few KiB at most: a longer reply is cut off
    // and completes as no reply.
    static constexpr qint64 replyLimit = 64 * 1024;

    explicit NetworkDaxHTTP(const QString &base, RequestTimeouts timeouts = defaultTimeouts);
    ~NetworkDaxHTTP() override;

    QString base() const { return m_base; }
    void request(const QString &method, const QString &path, const std::optional<QJsonObject> &body,
                 const QString &bearer, Completion completion) override;

private:
    QString m_base;
    RequestTimeouts m_timeouts;
    DiagLog m_log;
    // Shared with the pending replies, so the manager outlives this object until they end.
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

// The account platform's operations over one transport. Completions run where the
// transport's completions run (see DaxHTTP::request); each pending request keeps the
// transport alive until its completion has run.
class DaxLogin
{
public:
    explicit DaxLogin(std::shared_ptr<DaxHTTP> http);

    // POST /api/v1/token: the access token.
    void login(const QString &email, const QString &verifyCode,
               std::function<void(const DaxResult<QString> &)> completion) const;
    // GET /api/v1/user/verify_code?email=...: nothing on success.
    void sendVerifyCode(const QString &email, std::function<void(const std::optional<DaxLoginError> &)> completion) const;
    // POST /api/v1/user/info with the bearer token.
    void fetchUserInfo(const QString &token, std::function<void(const DaxResult<DaxAccountInfo> &)> completion) const;
    // POST /api/v1/user/bind_machine with the bearer token: nothing on success.
    void bindMachine(const QString &token, const QString &machineID, const QString &machineName,
                     const QString &platformName,
                     std::function<void(const std::optional<DaxLoginError> &)> completion) const;
    // login, then bindMachine with the new token: the login's result and the binding's error
    // (none when the binding succeeded, or when the login failed and nothing was bound).
    void loginAndBind(const QString &email, const QString &verifyCode, const QString &platformName,
                      const QString &machineID, const QString &machineName,
                      std::function<void(const DaxResult<QString> &, const std::optional<DaxLoginError> &)> completion) const;

private:
    // The reply envelope's "data", or the error it stands for.
    static DaxResult<QJsonObject> unwrap(const DaxReply &reply);

    std::shared_ptr<DaxHTTP> m_http;
};
