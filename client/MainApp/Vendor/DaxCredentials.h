#pragma once

#include "DaxLogin.h"

#include <DiagLog.h>

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What became of the tokens that a read could not read (DaxTokenStorage::retryUnreadAsync).
enum class DaxTokenRetry {
    nothingUnread, // every read answered
    readable,      // the keyring answers and keeps them unlocked now
    refused,       // it stays locked: the user said no, or the keyring failed
};

// Where the account token is kept: one item per account name.
class DaxTokenStorage
{
public:
    virtual ~DaxTokenStorage() = default;
    // The token under `account`; none when there is none or it cannot be read.
    virtual std::optional<QString> read(const QString &account) = 0;
    // Never waits for the user: false also when saving would need them (see saveAsync).
    virtual bool save(const QString &token, const QString &account) = 0;
    // Saves where the platform may first ask the user (create or unlock the keyring): `done`
    // gets the outcome later, possibly on another thread. By default save(), at once.
    virtual void saveAsync(const QString &token, const QString &account, std::function<void(bool saved)> done)
    {
        done(save(token, account));
    }
    // Removes the item; the outcome is not reported.
    virtual void remove(const QString &account) = 0;
    // Makes the tokens readable that a read() could not read: a locked keyring is unlocked (the
    // platform may ask the user first), a keyring that did not answer in time is waited for.
    // `done` learns the outcome, possibly on another thread: nothingUnread at once when every
    // read answered, never when the keyring never answers. By default every read answers.
    virtual void retryUnreadAsync(std::function<void(DaxTokenRetry)> done) { done(DaxTokenRetry::nothingUnread); }
    // Whether a read found its item in a keyring that kept it locked (rather than one that only
    // did not answer in time).
    virtual bool foundLocked() const { return false; }
};

// Token items in the keychain (generic passwords: service, account, the token's UTF-8 bytes).
class KeychainDaxTokenStorage final : public DaxTokenStorage
{
public:
    // The build's service for tokens: BuildEnvironment::keychainService("wstoken").
    KeychainDaxTokenStorage();
    explicit KeychainDaxTokenStorage(QString service);

    QString service() const { return m_service; }
    std::optional<QString> read(const QString &account) override;
    bool save(const QString &token, const QString &account) override;
    // Runs on the keychain's own thread and calls `done` there (Keychain::storeAsync).
    void saveAsync(const QString &token, const QString &account, std::function<void(bool saved)> done) override;
    void remove(const QString &account) override;
    // Runs on the keychain's own thread and calls `done` there (Keychain::whenAnswering,
    // Keychain::unlockAsync).
    void retryUnreadAsync(std::function<void(DaxTokenRetry)> done) override;
    bool foundLocked() const override { return m_foundLocked; }

private:
    QString m_service;
    std::atomic_bool m_foundLocked = false;
    std::atomic_bool m_foundUnanswered = false;
};

// The one token under "v2.shared", found also under the account names of older versions and
// moved from there on first read.
class DaxTokenStore
{
public:
    static inline const QString sharedAccount = QStringLiteral("v2.shared");

    DaxTokenStore(std::shared_ptr<DaxTokenStorage> storage, const QString &legacyPlatform);

    std::optional<QString> load();
    // Saves under the shared account and, once that worked, removes every legacy item.
    bool save(const QString &token);
    // The same through DaxTokenStorage::saveAsync: `done` may run on another thread.
    void saveAsync(const QString &token, std::function<void(bool saved)> done);
    void clear();

    QStringList legacyAccounts() const { return m_legacyAccounts; }

private:
    std::shared_ptr<DaxTokenStorage> m_storage;
    QStringList m_legacyAccounts;
};

// The login-expiry notice: none, soon (whole minutes left, at least 1) or expired.
struct DaxExpiryNotice
{
    enum class Kind { None, Soon, Expired };
    Kind kind = Kind::None;
    int minutes = 0; // for Soon

    static DaxExpiryNotice none() { return {}; }
    static DaxExpiryNotice soon(int minutes) { return {Kind::Soon, minutes}; }
    static DaxExpiryNotice expired() { return {Kind::Expired, 0}; }
    bool operator==(const DaxExpiryNotice &) const = default;
};

// The "exp" claim of a JWT (signature not checked); none when the token has none.
std::optional<QDateTime> daxJWTExpiry(const QString &token);
// Whether a new login is needed: no token, or one that ends less than `marginSec` after `now`.
// A token without a readable expiry counts as valid.
bool daxShouldRefresh(const QString &token, const QDateTime &now, double marginSec);
DaxExpiryNotice daxExpiryNotice(const std::optional<QDateTime> &expiry, const QDateTime &now, bool loggedIn,
                                double marginSec);
bool daxIsValidEmail(const QString &email);

// The account session: the stored token, the four account operations, and the platforms the
// device is bound to in this process. Lives on the main thread and is called there; every
// completion runs on that thread too, synchronously for the failures that need no request and
// from the event loop otherwise. A result is dropped, its completion never called, when a
// newer login or invalidate() came in between, and for fetchAccount/bindPlatform also when
// the stored token changed. A login completes once its token is saved, which may wait for the
// user to answer the keyring's prompt; only the newest login's token stays: an invalidate(), or
// a newer login that fails, meanwhile still leaves no token behind.
class DaxCredentials final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DaxCredentials)

public:
    using HTTPFactory = std::function<std::shared_ptr<DaxHTTP>(const QString &base)>;
    using ErrorCompletion = std::function<void(const std::optional<DaxLoginError> &)>;
    using AccountCompletion = std::function<void(const DaxResult<DaxAccountInfo> &)>;

    // A NetworkDaxHTTP per operation, created on the calling thread.
    static HTTPFactory defaultHTTPFactory();

    DaxCredentials(const QString &configToken, const QString &machineID, const QString &platform,
                   std::shared_ptr<DaxTokenStorage> storage, HTTPFactory httpFactory = defaultHTTPFactory(),
                   QObject *parent = nullptr);
    ~DaxCredentials() override;

    // The stored token, else the configured one; read from the keychain on every call.
    QString currentToken();
    QString machineID() const { return m_machineID; }
    // HTTP base + "|" + platform name of every successful binding since the last login.
    const QSet<QString> &boundPlatforms() const { return m_boundPlatforms; }
    quint64 generation() const { return m_generation; }

    // Every `base` is one made by daxHTTPBase().
    void login(const QString &base, const QString &email, const QString &verifyCode, ErrorCompletion completion);
    void sendCode(const QString &base, const QString &email, ErrorCompletion completion);
    // Fails at once with otherBusiness(401) when there is no token.
    void fetchAccount(const QString &base, AccountCompletion completion);
    // Fails at once with otherBusiness(401) when there is no token. "Already bound" counts as bound.
    void bindPlatform(const QString &base, const QString &platformName, const QString &deviceName,
                      ErrorCompletion completion);
    // Ends the account session: removes the tokens and drops every pending result.
    void invalidate();

private:
    // Runs `task` on this object's thread, at once when already there; not when it is gone.
    void deliver(std::function<void()> task);
    DaxLogin client(const QString &base) const;
    // Saves the token of the login of `generation`, then completes it.
    void keepToken(const QString &token, quint64 generation, ErrorCompletion completion);
    void tokenKept(bool saved, quint64 generation, const ErrorCompletion &completion);

    DiagLog m_log;
    DaxTokenStore m_store;
    HTTPFactory m_makeHTTP;
    QString m_fallback;
    QString m_machineID;
    quint64 m_generation = 0;
    QSet<QString> m_boundPlatforms;
    int m_savesInFlight = 0;
};
