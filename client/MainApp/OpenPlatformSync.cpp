/*
 * Fetches the server's open-platform list: refresh derives the HTTP base, sends one GET through
 * the injected transport, classifies the reply with outcome and hands the result back through a
 * queued call. Only one refresh runs at a time, tracked by m_inFlight. A valid list is cached in
 * the user defaults under its base, where cached reads it; httpBase keys both the request and the
 * cache.
 */
#include "OpenPlatformSync.h"

#include <Clock.h>
#include <ReplyBodyLimit.h>
#include <UserDefaults.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QUrl>

#include <memory>

namespace ClientConfig {

std::optional<QString> httpBase(const QString &serverBase)
{
    const QString text = serverBase.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ws") || scheme == QLatin1String("http"))
        url.setScheme(QStringLiteral("http"));
    else if (scheme == QLatin1String("wss") || scheme == QLatin1String("https"))
        url.setScheme(QStringLiteral("https"));
    else
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    const QString composed = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    if (composed.isEmpty())
        return std::nullopt;
    return composed;
}

std::optional<QStringList> openPlatforms(int status, const QByteArray &body)
{
    if (status != 200)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue schema = object.value(QLatin1String("schema"));
    const QJsonValue list = object.value(QLatin1String("open_platforms"));
    // The schema is an integer: 1.0 is accepted, 1.5 and "1" are not.
    if (!schema.isDouble() || schema.toDouble() != 1.0 || !list.isArray())
        return std::nullopt;
    QStringList keys;
    QSet<QString> seen;
    // A single non-string entry rejects the whole document; trimmed duplicates keep their first
    // position, so [" a", "a", ""] gives ["a"].
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        const QString key = entry.toString().trimmed();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        keys.append(key);
    }
    return keys;
}

} // namespace ClientConfig

OpenPlatformSync::OpenPlatformSync()
    : OpenPlatformSync(UserDefaults::standard(), sessionTransport())
{
}

OpenPlatformSync::OpenPlatformSync(UserDefaults &defaults, Transport transport)
    : m_defaults(defaults)
    , m_transport(std::move(transport))
{
}

OpenPlatformSync::~OpenPlatformSync() = default;

void OpenPlatformSync::refresh(const QString &serverBase, std::function<void(const Outcome &)> completion)
{
    const std::optional<QString> base = ClientConfig::httpBase(serverBase);
    const QUrl url(base.value_or(QString()) + QStringLiteral("/client/config"), QUrl::StrictMode);
    // An unusable address is reported before the busy check, so it answers Unconfigured even while
    // a fetch runs.
    if (!base || !url.isValid()) {
        deliver(std::move(completion), Outcome{Outcome::Kind::Unconfigured, {}, {}});
        return;
    }
    if (m_inFlight) {
        deliver(std::move(completion), Outcome{Outcome::Kind::Busy, {}, {}});
        return;
    }
    // Set only once a request is really sent; it is cleared in the reply handler, which a
    // destroyed object never reaches.
    m_inFlight = true;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Redirects are not followed, so a 3xx answer reaches outcome as its status and fails as "HTTP
    // 301" and the like.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");

    // The guard drops a reply that arrives after this object is gone: no outcome, no cache write,
    // no completion.
    QPointer<OpenPlatformSync> self(this);
    const QString cacheBase = *base;
    m_transport(request, [self, cacheBase, completion = std::move(completion)](const HttpReply &reply) {
        if (!self)
            return;
        const Outcome result = self->outcome(cacheBase, reply);
        self->m_inFlight = false;
        self->deliver(completion, result);
    });
}

void OpenPlatformSync::deliver(std::function<void(const Outcome &)> completion, const Outcome &outcome)
{
    // Queued even for results known at once, so a completion never runs inside refresh itself;
    // with this as context, a call still queued when the object is destroyed is dropped.
    QMetaObject::invokeMethod(
        this, [completion = std::move(completion), outcome] { completion(outcome); }, Qt::QueuedConnection);
}

std::optional<QStringList> OpenPlatformSync::cached(const QString &serverBase) const
{
    const std::optional<QString> base = ClientConfig::httpBase(serverBase);
    if (!base)
        return std::nullopt;
    const std::optional<QVariantList> stored = m_defaults.array(cacheKey(*base));
    if (!stored)
        return std::nullopt;
    QStringList list;
    for (const QVariant &entry : *stored) {
        // Any entry that is not a string makes the whole cache unreadable rather than partial.
        if (entry.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(entry.toString());
    }
    return list;
}

OpenPlatformSync::Outcome OpenPlatformSync::outcome(const QString &base, const HttpReply &reply)
{
    // A timeout wins even though the aborted reply also carries an error.
    if (reply.timedOut)
        return {Outcome::Kind::Failed, {}, QStringLiteral("超时")};
    if (reply.status) {
        if (const auto list = ClientConfig::openPlatforms(*reply.status, reply.body.value_or(QByteArray()))) {
            m_defaults.set(cacheKey(base), QVariant(*list).toList());
            return {Outcome::Kind::Fetched, *list, {}};
        }
        // A 200 with a bad document and any other status are told apart: the latter reports its
        // code, such as "HTTP 404".
        if (*reply.status == 200)
            return {Outcome::Kind::Failed, {}, QStringLiteral("响应不合法")};
        return {Outcome::Kind::Failed, {}, QStringLiteral("HTTP %1").arg(*reply.status)};
    }
    if (reply.error)
        return {Outcome::Kind::Failed, {}, *reply.error};
    return {Outcome::Kind::Failed, {}, QStringLiteral("没有 HTTP 响应")};
}

OpenPlatformSync::Transport OpenPlatformSync::sessionTransport()
{
    return [](const QNetworkRequest &request, Completion completion) {
        // Built once on first use and shared by every later request in the process.
        static QNetworkAccessManager *manager = [] {
            auto *m = new QNetworkAccessManager;
            m->setCookieJar(nullptr);
            m->setCache(nullptr);
            return m;
        }();
        QNetworkReply *reply = manager->get(request);
        auto *bodyLimit = new ReplyBodyLimit(reply, documentLimit);
        // Shared by the timer and the finished handler, so the handler can tell an abort by the
        // limit from other errors.
        auto timedOut = std::make_shared<bool>(false);
        // The limit runs on the Clock, so a test clock decides when it strikes.
        std::shared_ptr<ClockTimer> limit = Clock::shared().after(reply, timeoutSeconds, [reply, timedOut] {
            *timedOut = true;
            // Aborting makes the reply finish, so the finished handler below still runs and
            // completes once.
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, timedOut, limit, bodyLimit, completion] {
            // Stops the limit so it cannot abort a reply that already finished; capturing it keeps
            // the timer alive until then.
            limit->stop();
            HttpReply result;
            result.timedOut = *timedOut;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A timed-out reply never reports a status or body, even if headers had arrived.
            if (!result.timedOut && status.isValid()) {
                // A body cut off past the limit counts as none: the status decides the failure.
                result.status = status.toInt();
                result.body = bodyLimit->body();
            } else if (reply->error() != QNetworkReply::NoError) {
                result.error = reply->errorString();
            }
            // Deleted later, after the handler returns, since the reply is the sender of the
            // running signal.
            reply->deleteLater();
            completion(result);
        });
    };
}
