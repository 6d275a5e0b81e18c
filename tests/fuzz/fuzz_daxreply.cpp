// libFuzzer target: the account platform's replies. The first two input bytes pick the HTTP
// status, the rest is the body. Every operation must complete exactly once, and the four
// operations must read the same envelope the same way.

#include "FuzzCheck.h"

#include <DaxLogin.h>

#include <cstddef>
#include <cstdint>

namespace {

// Answers every request at once with one reply.
class FixedReplyHTTP final : public DaxHTTP
{
public:
    explicit FixedReplyHTTP(DaxReply reply) : m_reply(std::move(reply)) {}

    void request(const QString &, const QString &, const std::optional<QJsonObject> &, const QString &,
                 Completion completion) override
    {
        completion(m_reply);
    }

private:
    DaxReply m_reply;
};

void checkError(const DaxLoginError &error)
{
    const QString hint = error.hint();
    fuzzCheck(!hint.isEmpty() && !hint.contains(QLatin1Char('\n')));
    fuzzCheck(error.kind != DaxLoginError::Kind::CredentialStore);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = (data[0] << 8 | data[1]) % 700 - 1; // -1: not an HTTP response
    const QByteArray body(reinterpret_cast<const char *>(data) + 2, qsizetype(size) - 2);

    const DaxReply reply = DaxReply::fromResponse(status, body);
    fuzzCheck(reply.errorStatus == 0 || (!reply.envelope && reply.errorStatus == status && status > 399));
    const DaxLogin client(std::make_shared<FixedReplyHTTP>(reply));

    int calls = 0;
    std::optional<DaxResult<QString>> token;
    client.login(QStringLiteral("a@b.c"), QStringLiteral("123456"), [&](const DaxResult<QString> &result) {
        ++calls;
        token = result;
    });
    std::optional<std::optional<DaxLoginError>> sent;
    client.sendVerifyCode(QStringLiteral("a@b.c"), [&](const std::optional<DaxLoginError> &error) {
        ++calls;
        sent = error;
    });
    std::optional<DaxResult<DaxAccountInfo>> info;
    client.fetchUserInfo(QStringLiteral("t"), [&](const DaxResult<DaxAccountInfo> &result) {
        ++calls;
        info = result;
    });
    std::optional<std::optional<DaxLoginError>> bound;
    client.bindMachine(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("wpk"),
                       [&](const std::optional<DaxLoginError> &error) {
        ++calls;
        bound = error;
    });
    fuzzCheck(calls == 4 && token && sent && info && bound);

    // One envelope, one reading: the operations without data of their own agree with each other
    // and with the ones that read data.
    fuzzCheck(*sent == *bound);
    fuzzCheck(info->ok() == !sent->has_value());
    if (*sent)
        checkError(**sent);
    if (!info->ok())
        fuzzCheck(info->error() == **sent);
    if (token->ok())
        fuzzCheck(!token->value().isEmpty() && info->ok());
    else if (info->ok())
        fuzzCheck(token->error() == DaxLoginError::otherBusiness(0));
    else
        fuzzCheck(token->error() == info->error());
    if (!token->ok())
        checkError(token->error());
    // No envelope and no error status reads as a transport failure.
    if (!reply.envelope && reply.errorStatus == 0)
        fuzzCheck(sent->has_value() && (*sent)->kind == DaxLoginError::Kind::Transport);
    return 0;
}
