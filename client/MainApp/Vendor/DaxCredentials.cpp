/*
 * Keeps a login token in the keychain and drives the login service's calls around it. The keychain
 * storage notes whether a read met a locked or silent keyring, and a later retry acts on that. The
 * token store reads the shared account first and moves a token found under a legacy account onto
 * it. DaxCredentials stamps each request with a generation and a QPointer, so replies that arrive
 * after a newer login, after invalidate() or after deletion are dropped on its own thread.
 */
#include "DaxCredentials.h"

#include <BuildEnvironment.h>
#include <Keychain.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

#include <cmath>

// ---- KeychainDaxTokenStorage ----

KeychainDaxTokenStorage::KeychainDaxTokenStorage()
    : KeychainDaxTokenStorage(BuildEnvironment::keychainService(QStringLiteral("wstoken")))
{
}

KeychainDaxTokenStorage::KeychainDaxTokenStorage(QString service)
    : m_service(std::move(service))
{
}

std::optional<QString> KeychainDaxTokenStorage::read(const QString &account)
{
    const Keychain::ReadResult result = Keychain::read(m_service, account);
    // The flags only ever turn on, so after one locked or unanswered read, retryUnreadAsync()
    // keeps trying for the life of the object.
    if (result.locked)
        m_foundLocked = true;
    if (result.unanswered)
        m_foundUnanswered = true;
    // A failed read, bytes that are not valid UTF-8 and, below, an empty token all read as no
    // token.
    if (result.status != Keychain::Status::Success || !QUtf8StringView(result.data).isValidUtf8())
        return std::nullopt;
    const QString token = QString::fromUtf8(result.data);
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

bool KeychainDaxTokenStorage::save(const QString &token, const QString &account)
{
    const QByteArray data = token.toUtf8();
    // The code tries an update first and adds only when the item is missing; any other failure of
    // the update returns false.
    const Keychain::Status updated = Keychain::update(m_service, account, data);
    if (updated == Keychain::Status::ItemNotFound)
        return Keychain::add(m_service, account, data) == Keychain::Status::Success;
    return updated == Keychain::Status::Success;
}

void KeychainDaxTokenStorage::saveAsync(const QString &token, const QString &account,
                                        std::function<void(bool saved)> done)
{
    Keychain::storeAsync(m_service, account, token.toUtf8(), [done = std::move(done)](Keychain::Status status) {
        done(status == Keychain::Status::Success);
    });
}

void KeychainDaxTokenStorage::remove(const QString &account)
{
    Keychain::remove(m_service, account);
}

void KeychainDaxTokenStorage::retryUnreadAsync(std::function<void(DaxTokenRetry)> done)
{
    // If no read met a locked or silent keyring, there is nothing to retry, and the answer comes
    // at once on the calling thread.
    if (!m_foundLocked && !m_foundUnanswered) {
        done(DaxTokenRetry::nothingUnread);
        return;
    }
    // Once the keyring answers, the items it holds locked are unlocked; those it keeps unlocked
    // are simply found.
    Keychain::whenAnswering([service = m_service, done = std::move(done)] {
        Keychain::unlockAsync(service, [done](Keychain::Status status) {
            done(status == Keychain::Status::Failure ? DaxTokenRetry::refused : DaxTokenRetry::readable);
        });
    });
}

// ---- DaxTokenStore ----

DaxTokenStore::DaxTokenStore(std::shared_ptr<DaxTokenStorage> storage, const QString &legacyPlatform)
    : m_storage(std::move(storage))
    , m_legacyAccounts(legacyPlatform == QLatin1String("aa")
                           ? QStringList{QStringLiteral("v1.aa"), QStringLiteral("v1.wpk"), QStringLiteral("v1")}
                           : QStringList{QStringLiteral("v1.wpk"), QStringLiteral("v1"), QStringLiteral("v1.aa")})
{
}

std::optional<QString> DaxTokenStore::load()
{
    // The shared account wins. Legacy accounts follow in the order the platform chose; for "aa"
    // that is v1.aa, then v1.wpk, then v1.
    if (std::optional<QString> token = m_storage->read(sharedAccount))
        return token;
    for (const QString &account : m_legacyAccounts) {
        if (std::optional<QString> token = m_storage->read(account))
            return save(*token) ? token : std::nullopt;
    }
    return std::nullopt;
}

namespace {

void removeAll(DaxTokenStorage &storage, const QStringList &accounts)
{
    for (const QString &account : accounts)
        storage.remove(account);
}

} // namespace

bool DaxTokenStore::save(const QString &token)
{
    if (!m_storage->save(token, sharedAccount))
        return false;
    // Legacy accounts are removed only after the shared save succeeds, so a failed save leaves the
    // old token where it was.
    removeAll(*m_storage, m_legacyAccounts);
    return true;
}

void DaxTokenStore::saveAsync(const QString &token, std::function<void(bool saved)> done)
{
    m_storage->saveAsync(token, sharedAccount,
                         [storage = m_storage, legacy = m_legacyAccounts, done = std::move(done)](bool saved) {
                             if (saved)
                                 removeAll(*storage, legacy);
                             done(saved);
                         });
}

void DaxTokenStore::clear()
{
    m_storage->remove(sharedAccount);
    removeAll(*m_storage, m_legacyAccounts);
}

// ---- Free functions ----

std::optional<QDateTime> daxJWTExpiry(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    QString payload = parts[1];
    // The payload is base64url without padding. It is turned into standard base64 and padded to a
    // multiple of 4; for example, 22 characters gain two '='.
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    while (payload.size() % 4 != 0)
        payload.append(QLatin1Char('='));
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(decoded.decoded);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue exp = document.object().value(QStringLiteral("exp"));
    if (!exp.isDouble())
        return std::nullopt;
    const double ms = exp.toDouble() * 1000.0;
    // Beyond what a date can hold: no usable expiry.
    if (!std::isfinite(ms) || std::abs(ms) > 8.64e18)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}

bool daxShouldRefresh(const QString &token, const QDateTime &now, double marginSec)
{
    // An empty token always needs a refresh, while a token without a readable expiry never
    // triggers one.
    if (token.isEmpty())
        return true;
    const std::optional<QDateTime> expiry = daxJWTExpiry(token);
    if (!expiry)
        return false;
    // Fewer seconds left than the margin asks for a refresh. For example, 90 s left against a 300
    // s margin is true, and an expired token gives a negative value, which is also true.
    return double(now.msecsTo(*expiry)) / 1000.0 < marginSec;
}

DaxExpiryNotice daxExpiryNotice(const std::optional<QDateTime> &expiry, const QDateTime &now, bool loggedIn,
                                double marginSec)
{
    if (!loggedIn || !expiry)
        return DaxExpiryNotice::none();
    const double remaining = double(now.msecsTo(*expiry)) / 1000.0;
    if (remaining <= 0)
        return DaxExpiryNotice::expired();
    // Minutes are rounded up, with a minimum of 1. For example, 61 s left shows 2, and 10 s shows
    // 1.
    if (remaining < marginSec)
        return DaxExpiryNotice::soon(std::max(1, int(std::ceil(remaining / 60.0))));
    return DaxExpiryNotice::none();
}

bool daxIsValidEmail(const QString &email)
{
    const QStringList parts = email.trimmed().split(QLatin1Char('@'));
    if (parts.size() != 2 || parts[0].isEmpty())
        return false;
    const QString &domain = parts[1];
    return domain.contains(QLatin1Char('.')) && !domain.endsWith(QLatin1Char('.'));
}

// ---- DaxCredentials ----

DaxCredentials::HTTPFactory DaxCredentials::defaultHTTPFactory()
{
    return [](const QString &base) { return std::make_shared<NetworkDaxHTTP>(base); };
}

DaxCredentials::DaxCredentials(const QString &configToken, const QString &machineID, const QString &platform,
                               std::shared_ptr<DaxTokenStorage> storage, HTTPFactory httpFactory, QObject *parent)
    : QObject(parent)
    , m_log(DiagLog::account(QStringLiteral("login")))
    , m_store(std::move(storage), platform)
    , m_makeHTTP(httpFactory ? std::move(httpFactory) : defaultHTTPFactory())
    , m_fallback(configToken)
    , m_machineID(machineID)
{
}

DaxCredentials::~DaxCredentials() = default;

QString DaxCredentials::currentToken()
{
    // The keychain token wins, and the config token fills in only when none is stored. Login,
    // invalidate() and a failed save all clear the config token.
    return m_store.load().value_or(m_fallback);
}

DaxLogin DaxCredentials::client(const QString &base) const
{
    return DaxLogin(m_makeHTTP(base));
}

void DaxCredentials::deliver(std::function<void()> task)
{
    // The task runs at once when already on this object's thread; otherwise it is queued there.
    // Either way, completions run on the object's thread.
    if (QThread::currentThread() == thread())
        task();
    else
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void DaxCredentials::login(const QString &base, const QString &email, const QString &verifyCode,
                           ErrorCompletion completion)
{
    // Each login takes a new generation. Replies to earlier logins, and to sends and fetches
    // started before this one, then see a mismatch and are dropped.
    const quint64 generation = ++m_generation;
    client(base).login(email, verifyCode, [self = QPointer(this), generation, completion = std::move(completion)](
                                              const DaxResult<QString> &result) {
        if (!self)
            return;
        self->deliver([self, generation, completion, result] {
            if (!self || self->m_generation != generation)
                return;
            if (!result.ok()) {
                completion(result.error());
                return;
            }
            // A successful login is not finished until its token is saved, so completion is called
            // from tokenKept().
            self->keepToken(result.value(), generation, completion);
        });
    });
}

void DaxCredentials::keepToken(const QString &token, quint64 generation, ErrorCompletion completion)
{
    // Counts the saves that have not landed yet, so tokenKept() can tell whether a stale save is
    // the last one.
    ++m_savesInFlight;
    m_store.saveAsync(token, [self = QPointer(this), generation, completion = std::move(completion)](bool saved) {
        // Possibly on the keychain's thread: `self` is read on the main thread only.
        QMetaObject::invokeMethod(qApp, [self, generation, completion, saved] {
            if (self)
                self->tokenKept(saved, generation, completion);
        }, Qt::QueuedConnection);
    });
}

void DaxCredentials::tokenKept(bool saved, quint64 generation, const ErrorCompletion &completion)
{
    --m_savesInFlight;
    if (m_generation != generation) {
        // A newer login or invalidate() came while the token was being saved: the login is
        // dropped, and so is its token. Saves land in call order: one still to land replaces
        // it; else no login that counts stored one since (a newer login that failed, or that
        // is still waiting for its reply, which saves its own token when it succeeds).
        if (m_savesInFlight == 0)
            m_store.clear();
        return;
    }
    if (saved) {
        // With the new token stored, the config token no longer applies, and platform bindings
        // made under the old token are forgotten.
        m_fallback.clear();
        m_boundPlatforms.clear();
        m_log.log(QStringLiteral("账号登录成功，凭证已安全保存"));
        completion(std::nullopt);
    } else {
        // A failed save leaves no token at all: the store and the config token are both cleared
        // before the error is reported.
        m_store.clear();
        m_fallback.clear();
        completion(DaxLoginError{DaxLoginError::Kind::CredentialStore});
    }
}

void DaxCredentials::sendCode(const QString &base, const QString &email, ErrorCompletion completion)
{
    // Sending a code takes no new generation; it reads the current one, so a login or invalidate()
    // started meanwhile drops its reply.
    const quint64 generation = m_generation;
    client(base).sendVerifyCode(email.trimmed(), [self = QPointer(this), generation, completion = std::move(completion)](
                                                     const std::optional<DaxLoginError> &error) {
        if (!self)
            return;
        self->deliver([self, generation, completion, error] {
            if (self && self->m_generation == generation)
                completion(error);
        });
    });
}

void DaxCredentials::fetchAccount(const QString &base, AccountCompletion completion)
{
    const QString token = currentToken();
    if (token.isEmpty()) {
        completion(DaxLoginError::otherBusiness(401));
        return;
    }
    const quint64 generation = m_generation;
    client(base).fetchUserInfo(token, [self = QPointer(this), generation, token, completion = std::move(completion)](
                                          const DaxResult<DaxAccountInfo> &result) {
        if (!self)
            return;
        self->deliver([self, generation, token, completion, result] {
            // The reply is also dropped when the current token changed meanwhile, so account data
            // arrives only for the token still held.
            if (self && self->m_generation == generation && self->currentToken() == token)
                completion(result);
        });
    });
}

void DaxCredentials::bindPlatform(const QString &base, const QString &platformName, const QString &deviceName,
                                  ErrorCompletion completion)
{
    const QString token = currentToken();
    if (token.isEmpty()) {
        completion(DaxLoginError::otherBusiness(401));
        return;
    }
    const quint64 generation = m_generation;
    const QString key = base + QLatin1Char('|') + platformName;
    client(base).bindMachine(token, m_machineID, deviceName, platformName,
                             [self = QPointer(this), generation, token, key, completion = std::move(completion)](
                                 const std::optional<DaxLoginError> &error) {
        if (!self)
            return;
        self->deliver([self, generation, token, key, completion, error] {
            if (!self || self->m_generation != generation || self->currentToken() != token)
                return;
            // A machine that is already bound counts as success and is recorded just like a fresh
            // binding.
            if (!error || error->kind == DaxLoginError::Kind::MachineAlreadyBound) {
                self->m_boundPlatforms.insert(key);
                completion(std::nullopt);
            } else {
                completion(error);
            }
        });
    });
}

void DaxCredentials::invalidate()
{
    // Raising the generation drops every reply still on its way, including a login whose token is
    // being saved; tokenKept() then clears that token too.
    ++m_generation;
    m_store.clear();
    m_fallback.clear();
    m_boundPlatforms.clear();
    m_log.log(QStringLiteral("账号凭证及旧平台槽已清除 → 需要重新登录"));
}
