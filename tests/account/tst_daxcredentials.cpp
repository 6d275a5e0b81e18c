// The account session against the peer and a real Secret Service: the token in the keychain
// and its older items, and the results that must be dropped when the session moved on.

#include "AccountPeerProcess.h"

#include <BuildEnvironment.h>
#include <DaxCredentials.h>
#include <InfoDictionary.h>
#include <Keychain.h>

#include <QJsonDocument>
#include <QProcess>
#include <QTest>

// Lets an optional login error be used as a column type in bindingOutcome's data table.
Q_DECLARE_METATYPE(std::optional<DaxLoginError>)

namespace {

// Every account the token may be stored under; init clears all of them before each test, and
// legacyItems checks which of them remain.
const QStringList allAccounts = {QStringLiteral("v2.shared"), QStringLiteral("v1.wpk"), QStringLiteral("v1"),
                                 QStringLiteral("v1.aa")};

QString service()
{
    // All token items in these tests live under this one service name, which initTestCase fixes
    // through the info dictionary.
    return BuildEnvironment::keychainService(QStringLiteral("wstoken"));
}

// What secret-tool, a separate Secret Service client, finds under the token service.
std::optional<QString> secretToolLookup(const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("service"), service(), QStringLiteral("account"), account});
    // A timeout and a nonzero exit both count as no item, so a missing token and a failed lookup
    // give the same result.
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

std::optional<QString> keychainItem(const QString &account)
{
    // Reads through the program's own Keychain wrapper instead of secret-tool; any status other
    // than Success gives nullopt.
    const Keychain::ReadResult result = Keychain::read(service(), account);
    if (result.status != Keychain::Status::Success)
        return std::nullopt;
    return QString::fromUtf8(result.data);
}

int jti(const QString &token)
{
    // The token is split on dots and its middle part decoded as base64url JSON; jti is the peer's
    // serial number for the token, and a token without one, or an empty token, gives 0.
    const QByteArray payload =
        QByteArray::fromBase64(token.section(QLatin1Char('.'), 1, 1).toLatin1(), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(payload).object().value(QStringLiteral("jti")).toInt();
}

// The real network client, telling the test each time a reply has been handed on.
class ObservedHTTP final : public DaxHTTP
{
public:
    // replies points at the test's counter, which must outlive every request made through this
    // client.
    ObservedHTTP(const QString &base, int *replies)
        : m_inner(base)
        , m_replies(replies)
    {
    }
    void request(const QString &method, const QString &path, const std::optional<QJsonObject> &body,
                 const QString &bearer, Completion completion) override
    {
        // The counter rises only after completion has returned, so once release sees it rise, the
        // session has already handled that reply.
        m_inner.request(method, path, body, bearer, [replies = m_replies, completion](const DaxReply &reply) {
            completion(reply);
            ++*replies;
        });
    }

private:
    NetworkDaxHTTP m_inner;
    int *m_replies;
};

// A token storage whose saves fail; it holds what it was given beforehand.
class RefusingStorage final : public DaxTokenStorage
{
public:
    // The members are public so a test can seed items before the session is built and inspect them
    // afterwards.
    QHash<QString, QString> items;
    QStringList removed;
    std::optional<QString> read(const QString &account) override
    {
        return items.contains(account) ? std::optional(items.value(account)) : std::nullopt;
    }
    // Every save reports failure and stores nothing, which drives the session into its
    // CredentialStore error.
    bool save(const QString &, const QString &) override { return false; }
    void remove(const QString &account) override
    {
        // Each removal is recorded so the test can check which accounts the session cleared.
        removed.append(account);
        items.remove(account);
    }
};

// A token storage whose saves wait, as a keychain's do while the desktop asks the user, until
// the test lets the oldest one land.
class WaitingStorage final : public DaxTokenStorage
{
public:
    QHash<QString, QString> items;
    std::optional<QString> read(const QString &account) override
    {
        return items.contains(account) ? std::optional(items.value(account)) : std::nullopt;
    }
    bool save(const QString &token, const QString &account) override
    {
        items.insert(account, token);
        return true;
    }
    // The save is queued, not run: its completion fires only when landOldest runs it, in the order
    // the saves arrived. The queued call captures this, so the storage must outlive it.
    void saveAsync(const QString &token, const QString &account, std::function<void(bool)> done) override
    {
        m_waiting.append([this, token, account, done] { done(save(token, account)); });
    }
    void remove(const QString &account) override { items.remove(account); }

    qsizetype waiting() const { return m_waiting.size(); }
    void landOldest() { m_waiting.takeFirst()(); }

private:
    QList<std::function<void()>> m_waiting;
};

} // namespace

class TestDaxCredentials : public QObject
{
    Q_OBJECT

private:
    // Created afresh in init for each test function and deleted in cleanup.
    AccountPeerProcess *m_peer = nullptr;
    // Number of network replies handed to a session so far; release waits for it to rise.
    int m_replies = 0;

    // Builds a session with no configured token, machine id "machine-1", the real keychain storage
    // and an ObservedHTTP client for each base, so every reply is counted.
    std::unique_ptr<DaxCredentials> credentials(const QString &platform = QStringLiteral("wpk"))
    {
        return std::make_unique<DaxCredentials>(QString(), QStringLiteral("machine-1"), platform,
                                                std::make_shared<KeychainDaxTokenStorage>(),
                                                [this](const QString &base) {
                                                    return std::make_shared<ObservedHTTP>(base, &m_replies);
                                                });
    }

    std::optional<DaxLoginError> login(DaxCredentials &session, const QString &code = QStringLiteral("907153"))
    {
        // The outer optional records whether the callback ran and the inner one holds its result;
        // a single optional could not tell "not called yet" from "succeeded".
        std::optional<std::optional<DaxLoginError>> result;
        session.login(m_peer->base(), QStringLiteral("a@b.co"), code,
                      [&](const std::optional<DaxLoginError> &e) { result = e; });
        // A login that never completes aborts the whole test run instead of failing one row.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            qFatal("login did not complete");
        return *result;
    }

    bool holdNext(const QString &endpoint)
    {
        // Remembers how many peer lines already exist, so waitHeld only finds "held" lines that
        // come after this command.
        m_lastLine = m_peer->lines().size();
        return m_peer->command(QStringLiteral("fail %1 hold").arg(endpoint));
    }

    // The sequence number of the next request the peer holds.
    QString waitHeld()
    {
        // An empty result means the peer exited or the wait timed out; callers check for it.
        const std::optional<QString> line = m_peer->waitForLine(QStringLiteral("held "), m_lastLine);
        if (!line)
            return {};
        // Moves the start past this line, so the next waitHeld finds the following held request,
        // as secondLoginWins needs for its two logins.
        m_lastLine = m_peer->lines().indexOf(*line) + 1;
        // The sequence is the word after "held", e.g. a line "held 3" gives "3".
        return line->section(QLatin1Char(' '), 1, 1);
    }
    qsizetype m_lastLine = 0;

    bool release(const QString &seq)
    {
        // Waits until one more reply than before has been handed on, so the session has already
        // reacted to the released reply when the test checks.
        const int before = m_replies;
        return m_peer->command(QStringLiteral("release ") + seq)
            && QTest::qWaitFor([&] { return m_replies > before; }, 10000);
    }

private slots:
    void initTestCase()
    {
        // Set before any service() or keychain call, so the service name resolves to the test name
        // checked below.
        InfoDictionary::setMainForTesting(
            InfoDictionary::fromStrings({{QStringLiteral("TavrinEnvironment"), QStringLiteral("tavrin-test")}}));
        QCOMPARE(service(), "com.tavrin.test.wstoken");
    }
    void init()
    {
        // Clears every known account so no test sees a token left by an earlier one; the removal
        // result is ignored because most items do not exist.
        for (const QString &account : allAccounts)
            Keychain::remove(service(), account);
        m_replies = 0;
        m_lastLine = 0;
        // The peer accepts "907153" as the right code; another code such as "000000" gives
        // VerifyCodeWrong in the tests below.
        m_peer = new AccountPeerProcess({QStringLiteral("--code"), QStringLiteral("907153")}, this);
        QVERIFY(m_peer->start());
    }
    void cleanup()
    {
        delete m_peer;
        m_peer = nullptr;
    }

    void tokenKeptInSecretService()
    {
        const auto session = credentials();
        QCOMPARE(session->currentToken(), QString());
        // nullopt from login means the login succeeded.
        QCOMPARE(login(*session), std::nullopt);

        const QString token = session->currentToken();
        // A freshly started peer gives its first token jti 1.
        QCOMPARE(jti(token), 1);
        // Looks the token up with a separate Secret Service client, so it is checked in the store
        // itself and not only in the session.
        QCOMPARE(secretToolLookup(QStringLiteral("v2.shared")), std::optional(token));

        // Invalidation must remove the stored item too, not only the token the session holds.
        session->invalidate();
        QCOMPARE(session->currentToken(), QString());
        QCOMPARE(secretToolLookup(QStringLiteral("v2.shared")), std::nullopt);
    }

    void failedLoginKeepsNothing()
    {
        const auto session = credentials();
        QCOMPARE(login(*session, QStringLiteral("000000")), std::optional(DaxLoginError{DaxLoginError::Kind::VerifyCodeWrong}));
        QCOMPARE(session->currentToken(), QString());
    }

    void legacyItems_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("items"); // account=token
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("left"); // accounts still there afterwards
        // The rows set each platform's search order: with "wpk" and v1.aa, v1.wpk and v1 all
        // present, W is taken; the found token moves to v2.shared, and no legacy item is left. An
        // existing v2.shared wins instead, and the legacy items stay untouched.
        QTest::newRow("only v1.aa, launch platform wpk")
            << "wpk" << QStringList{"v1.aa=A"} << "A" << QStringList{"v2.shared"};
        QTest::newRow("v1.wpk searched first for wpk")
            << "wpk" << QStringList{"v1.aa=A", "v1.wpk=W", "v1=V"} << "W" << QStringList{"v2.shared"};
        QTest::newRow("v1.aa searched first for aa")
            << "aa" << QStringList{"v1.aa=A", "v1.wpk=W"} << "A" << QStringList{"v2.shared"};
        QTest::newRow("v1 before v1.aa for ypk")
            << "ypk" << QStringList{"v1.aa=A", "v1=V"} << "V" << QStringList{"v2.shared"};
        QTest::newRow("the shared item wins and legacy items stay")
            << "wpk" << QStringList{"v2.shared=S", "v1.wpk=W"} << "S" << QStringList{"v2.shared", "v1.wpk"};
        QTest::newRow("nothing stored") << "wpk" << QStringList{} << "" << QStringList{};
    }
    void legacyItems()
    {
        QFETCH(QString, platform);
        QFETCH(QStringList, items);
        QFETCH(QString, token);
        QFETCH(QStringList, left);
        // Each item is written as account=token; section('=', 1) keeps everything after the first
        // '='.
        for (const QString &item : items)
            QCOMPARE(Keychain::add(service(), item.section('=', 0, 0), item.section('=', 1).toUtf8()),
                     Keychain::Status::Success);
        const auto session = credentials(platform);
        // The session picks its token at construction, with no login and no network call.
        QCOMPARE(session->currentToken(), token);
        for (const QString &account : allAccounts)
            QCOMPARE(keychainItem(account).has_value(), left.contains(account));
        // With no expected token there is nothing to look up; the loop above already checked that
        // no account holds an item.
        if (!token.isEmpty())
            QCOMPARE(secretToolLookup(QStringLiteral("v2.shared")), std::optional(token));
    }

    void storageThatCannotSave()
    {
        auto storage = std::make_shared<RefusingStorage>();
        storage->items.insert(QStringLiteral("v1.wpk"), QStringLiteral("OLD"));
        DaxCredentials session(QStringLiteral("CONFIG"), QStringLiteral("m"), QStringLiteral("wpk"), storage);
        // The migration fails: no stored token, the configured one stands in, the item stays.
        QCOMPARE(session.currentToken(), "CONFIG");
        QVERIFY(storage->items.contains(QStringLiteral("v1.wpk")));

        std::optional<std::optional<DaxLoginError>> result;
        session.login(m_peer->base(), "a@b.co", "907153", [&](const std::optional<DaxLoginError> &e) { result = e; });
        // The login gets its token from the peer, and the failure comes only when the storage
        // refuses to save it.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QCOMPARE(*result, std::optional(DaxLoginError{DaxLoginError::Kind::CredentialStore}));
        QCOMPARE(result->value().hint(), "登录凭证无法安全保存，请重试");
        // After the failed save the session removes the shared account and the legacy item,
        // leaving storage empty.
        QVERIFY(storage->removed.contains(QStringLiteral("v2.shared")));
        QVERIFY(storage->items.isEmpty());
        QCOMPARE(session.currentToken(), QString()); // the configured token is gone too
    }

    // What comes while a login's token is being saved: the login is dropped, and the token
    // stays only when a newer login saved its own after it.
    void eventsWhileTheTokenIsSaved_data()
    {
        QTest::addColumn<QStringList>("between"); // "invalidate", "login", "failing login"
        QTest::addColumn<QString>("second");      // what the newer login's caller got: "-", "ok", "failed"
        QTest::newRow("invalidate") << QStringList{"invalidate"} << "-";
        QTest::newRow("a newer login") << QStringList{"login"} << "ok";
        QTest::newRow("invalidate, then a newer login") << QStringList{"invalidate", "login"} << "ok";
        QTest::newRow("a newer login, then invalidate") << QStringList{"login", "invalidate"} << "-";
        QTest::newRow("a newer login that fails") << QStringList{"failing login"} << "failed";
    }
    void eventsWhileTheTokenIsSaved()
    {
        QFETCH(QStringList, between);
        QFETCH(QString, second);
        auto storage = std::make_shared<WaitingStorage>();
        DaxCredentials session(QString(), QStringLiteral("m"), QStringLiteral("wpk"), storage);
        int firstCalls = 0;
        // The first login's callback only counts calls; every row expects a count of zero, because
        // something newer always supersedes it.
        session.login(m_peer->base(), "a@b.co", "907153", [&](const std::optional<DaxLoginError> &) { ++firstCalls; });
        // Waits until the first login's token has come back and its save is queued, so the events
        // below happen while that save is pending.
        QTRY_COMPARE_WITH_TIMEOUT(storage->waiting(), 1, 10000);

        std::optional<std::optional<DaxLoginError>> secondResult;
        for (const QString &event : between) {
            if (event == QLatin1String("invalidate")) {
                session.invalidate();
                QCOMPARE(session.currentToken(), QString());
            } else if (event == QLatin1String("login")) {
                session.login(m_peer->base(), "a@b.co", "907153",
                              [&](const std::optional<DaxLoginError> &e) { secondResult = e; });
                // The newer login's save queues behind the first one, leaving two pending saves.
                QTRY_COMPARE_WITH_TIMEOUT(storage->waiting(), 2, 10000);
            } else {
                session.login(m_peer->base(), "a@b.co", "000000",
                              [&](const std::optional<DaxLoginError> &e) { secondResult = e; });
                // A login with a wrong code never reaches the storage, so the test waits for its
                // callback instead.
                QTRY_VERIFY_WITH_TIMEOUT(secondResult.has_value(), 10000);
            }
        }
        // Saves land oldest first, so in "a newer login" the first token is stored and then
        // overwritten by the second, whose jti is 2.
        while (storage->waiting() > 0)
            storage->landOldest();
        QTest::qWait(50); // the outcomes come back one event-loop turn later

        QCOMPARE(firstCalls, 0);
        if (second == QLatin1String("ok")) {
            // std::in_place builds an outer optional holding an empty inner one: the callback ran
            // and reported no error.
            QCOMPARE(secondResult, std::optional<std::optional<DaxLoginError>>(std::in_place));
            QCOMPARE(jti(session.currentToken()), 2);
        } else {
            if (second == QLatin1String("failed"))
                QCOMPARE(secondResult, std::optional(std::optional(DaxLoginError{DaxLoginError::Kind::VerifyCodeWrong})));
            else
                QCOMPARE(secondResult, std::nullopt);
            // Without a successful newer login, the session ends with no token and the storage
            // with no items, even though the queued saves reported success.
            QCOMPARE(session.currentToken(), QString());
            QVERIFY(storage->items.isEmpty());
        }
    }

    // Two logins one after the other: only the second reaches its caller, whichever reply
    // comes first, and the first never overwrites the stored token.
    void secondLoginWins_data()
    {
        QTest::addColumn<bool>("firstRepliesFirst");
        QTest::newRow("first reply before the second") << true;
        QTest::newRow("first reply after the second") << false;
    }
    void secondLoginWins()
    {
        QFETCH(bool, firstRepliesFirst);
        const auto session = credentials();
        // The peer holds the next two token requests, so both logins are in flight at once and the
        // test decides which reply comes first.
        QVERIFY(m_peer->command(QStringLiteral("fail token hold 2")));
        int firstCalls = 0;
        std::optional<std::optional<DaxLoginError>> second;
        session->login(m_peer->base(), "a@b.co", "907153", [&](const std::optional<DaxLoginError> &) { ++firstCalls; });
        const QString firstSeq = waitHeld();
        session->login(m_peer->base(), "a@b.co", "907153", [&](const std::optional<DaxLoginError> &e) { second = e; });
        const QString secondSeq = waitHeld();
        // An empty sequence means waitHeld found no held request in time.
        QVERIFY(!firstSeq.isEmpty() && !secondSeq.isEmpty());

        // release waits until each reply has been handled, so the order of release is the order in
        // which the session sees the replies.
        QVERIFY(release(firstRepliesFirst ? firstSeq : secondSeq));
        QVERIFY(release(firstRepliesFirst ? secondSeq : firstSeq));
        QTRY_COMPARE(second, std::optional<std::optional<DaxLoginError>>(std::in_place));
        QCOMPARE(firstCalls, 0);
        // The peer numbers its tokens in the order it answered.
        QCOMPARE(jti(session->currentToken()), firstRepliesFirst ? 2 : 1);
    }

    void invalidateDuringFetch()
    {
        const auto session = credentials();
        QCOMPARE(login(*session), std::nullopt);
        // Holds the account-info request so that invalidate happens while it is in flight.
        QVERIFY(holdNext(QStringLiteral("info")));
        bool called = false;
        session->fetchAccount(m_peer->base(), [&](const DaxResult<DaxAccountInfo> &) { called = true; });
        const QString seq = waitHeld();
        session->invalidate();
        QVERIFY(release(seq));
        // The fetch result that arrives after invalidation is dropped, and its callback never
        // runs.
        QVERIFY(!called);
    }

    void codeResultAfterALoginStarted()
    {
        const auto session = credentials();
        QVERIFY(holdNext(QStringLiteral("verify_code")));
        bool called = false;
        // The email has surrounding whitespace so the query check below can show that it is
        // trimmed before sending.
        session->sendCode(m_peer->base(), " a@b.co\n", [&](const std::optional<DaxLoginError> &) { called = true; });
        const QString seq = waitHeld();
        QCOMPARE(m_peer->requests().last()["query"].toString(), "email=a@b.co"); // trimmed
        // This login starts while the code request is still held; the code result that arrives
        // afterwards is dropped.
        QCOMPARE(login(*session), std::nullopt);
        QVERIFY(release(seq));
        QVERIFY(!called);
    }

    void tokenChangeDuringBinding_data()
    {
        QTest::addColumn<bool>("byLogin");
        QTest::newRow("a new login") << true;
        QTest::newRow("another token in the keychain") << false;
    }
    void tokenChangeDuringBinding()
    {
        QFETCH(bool, byLogin);
        const auto session = credentials();
        QCOMPARE(login(*session), std::nullopt);
        QVERIFY(holdNext(QStringLiteral("bind_machine")));
        bool called = false;
        // The binding starts with the first login's token; the token then changes while the bind
        // request is held.
        session->bindPlatform(m_peer->base(), "wpk", "phone", [&](const std::optional<DaxLoginError> &) { called = true; });
        const QString seq = waitHeld();
        if (byLogin)
            QCOMPARE(login(*session), std::nullopt);
        else
            QCOMPARE(Keychain::update(service(), QStringLiteral("v2.shared"), "other"), Keychain::Status::Success);
        QVERIFY(release(seq));
        QVERIFY(!called);
        // The late binding result is dropped: the callback never runs and no platform is recorded
        // as bound.
        QVERIFY(session->boundPlatforms().isEmpty());
    }

    void bindingOutcome_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::optional<DaxLoginError>>("error");
        QTest::addColumn<bool>("bound");
        // The fault text follows "fail bind_machine" in the peer command: "ok" binds normally, and
        // business code 501 counts as already bound, while an HTTP 501 with an empty body is an
        // error.
        QTest::newRow("bound") << "ok" << std::optional<DaxLoginError>() << true;
        QTest::newRow("already bound") << "biz:501" << std::optional<DaxLoginError>() << true;
        QTest::newRow("error page 501 is no binding") << "http-empty:501"
                                                      << std::optional(DaxLoginError::otherBusiness(501)) << false;
        QTest::newRow("expired login") << "http-json:401:401" << std::optional(DaxLoginError::otherBusiness(401))
                                       << false;
        QTest::newRow("refused") << "biz:777" << std::optional(DaxLoginError::otherBusiness(777)) << false;
    }
    void bindingOutcome()
    {
        QFETCH(QString, fault);
        QFETCH(std::optional<DaxLoginError>, error);
        QFETCH(bool, bound);
        const auto session = credentials();
        QCOMPARE(login(*session), std::nullopt);
        QVERIFY(m_peer->command(QStringLiteral("fail bind_machine ") + fault));
        std::optional<std::optional<DaxLoginError>> result;
        session->bindPlatform(m_peer->base(), "wpk", "Li's phone", [&](const std::optional<DaxLoginError> &e) { result = e; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QCOMPARE(*result, error);
        // Bindings are recorded per base and platform joined by "|", e.g. the peer's base followed
        // by "|wpk".
        const QString key = m_peer->base() + QStringLiteral("|wpk");
        QCOMPARE(session->boundPlatforms(), bound ? QSet<QString>{key} : QSet<QString>{});
        const QJsonObject sent = QJsonDocument::fromJson(AccountPeerProcess::body(m_peer->requests().last())).object();
        // The machine id given to the session at construction is sent as bind_machine_id.
        QCOMPARE(sent["bind_machine_id"].toString(), "machine-1");

        // A new login, and an invalidation, start the bindings afresh.
        QCOMPARE(login(*session), std::nullopt);
        QVERIFY(session->boundPlatforms().isEmpty());
    }

    void noTokenFailsAtOnce()
    {
        const auto session = credentials();
        std::optional<DaxResult<DaxAccountInfo>> account;
        session->fetchAccount(m_peer->base(), [&](const DaxResult<DaxAccountInfo> &r) { account = r; });
        QVERIFY(account.has_value()); // synchronously
        // With no token, both calls answer at once with business error 401, before any request is
        // made.
        QCOMPARE(account->error(), DaxLoginError::otherBusiness(401));
        std::optional<std::optional<DaxLoginError>> bind;
        session->bindPlatform(m_peer->base(), "wpk", "phone", [&](const std::optional<DaxLoginError> &e) { bind = e; });
        QCOMPARE(bind, std::optional(std::optional(DaxLoginError::otherBusiness(401))));
        // Lets any queued network work start before checking that the peer received no request.
        QCoreApplication::processEvents();
        QVERIFY(m_peer->requests().isEmpty());
    }

    void fetchAccountDelivers()
    {
        const auto session = credentials();
        QCOMPARE(login(*session), std::nullopt);
        std::optional<DaxResult<DaxAccountInfo>> account;
        session->fetchAccount(m_peer->base(), [&](const DaxResult<DaxAccountInfo> &r) { account = r; });
        QTRY_VERIFY_WITH_TIMEOUT(account.has_value(), 15000);
        QVERIFY(account->ok());
        QCOMPARE(account->value().email, "a@b.co");
        // The request carries the session's current token as a Bearer authorization header.
        QCOMPARE(m_peer->requests().last()["headers"].toObject()["authorization"].toString(),
                 "Bearer " + session->currentToken());
    }
};

QTEST_GUILESS_MAIN(TestDaxCredentials)
#include "tst_daxcredentials.moc"
