// The model's rules against the real account, gateway and extension peers: construction
// order, login and its cooldown, the binding fences, the open-platform gate and the expiry
// texts, with the timers on the test clock. Broadcasts are the extension peer's connections.

#include "ExtensionPeerProcess.h"
#include "FreePort.h"
#include "ModelFixture.h"

#include <AccountPeerProcess.h>
#include <GatewayPeerProcess.h>

#include <AppModel.h>
#include <AppSettings.h>
#include <GameCatalog.h>
#include <OpenPlatformSync.h>
#include <TestClock.h>
#include <UserDefaults.h>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ModelFixture;

namespace {
const QString email = QStringLiteral("player@example.com");
const QString peerCode = QStringLiteral("246810");
} // namespace

class tst_AppModel final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginStateFromStoredToken_data();
    void loginStateFromStoredToken();
    void openSetComesFromTheServerBeforeTheOverride();
    void adviceModelFromDefaults_data();
    void adviceModelFromDefaults();
    void loginFlowMessages();
    void verifyCodeCooldown();
    void bindingOnceThenSession();
    void bindingAnswerAfterLogoutIsDropped();
    void loginDuringBindingBindsAgain();
    void bindingFailures_data();
    void bindingFailures();
    void openPlatformGateHoldsBackDuringBroadcast();
    void expiryTexts_data();
    void expiryTexts();
    void loginExpiryTextFormat();
    void cachedExpiryOutOfRangeIsNone_data();
    void cachedExpiryOutOfRangeIsNone();
    void requireLoginKeepsPineappleHandCosts();
    void resultsOfTheLastAccountGoWithIt_data();
    void resultsOfTheLastAccountGoWithIt();

private:
    // A model started as the app starts it (its listener up, its timers on the test clock).
    std::unique_ptr<AppModel> startedModel();
    bool logIn(AppModel &model, const QString &address = email);
    std::unique_ptr<AppModel> loggedInModel();
    // The extension peer connects, or goes away; true once the model saw the edge.
    bool startBroadcast(AppModel &model);
    bool stopBroadcast(AppModel &model);
    // The bind requests of this test case at the account peer (its output outlives the case).
    int bindRequests() { return m_account.countRequests(QStringLiteral("bind_machine"), m_accountFrom); }

    TestClock m_clock{1'767'225'600'000}; // 2026-01-01 00:00:00 UTC, again at each test
    AccountPeerProcess m_account{{QStringLiteral("--code"), peerCode}};
    qsizetype m_accountFrom = 0; // the account peer's first output line of this test case
    GatewayPeerProcess m_gateway;
    QHash<QString, QString> m_settings;
    quint16 m_loopbackPort = 0;
    std::unique_ptr<ExtensionPeerProcess> m_extension;
};

void tst_AppModel::initTestCase()
{
    qputenv("TZ", "UTC");
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start());
    m_loopbackPort = freePort();
    m_settings = buildSettings(QStringLiteral("modeltest"), m_gateway.port(), m_account.port(), m_loopbackPort);
    install(m_settings);
    AppSettings::shared(); // its first construction clears stored addresses: not inside a test
    Clock::setShared(&m_clock);
}

void tst_AppModel::init()
{
    m_clock.setWallMs(1'767'225'600'000);
    reset();
    m_account.command(QStringLiteral("clear"));
    m_accountFrom = m_account.lines().size();
    GameCatalog::setOpenPlatformKeys(GameCatalog::parse(QStringLiteral("wpk,aa,ypk,hh")));
    AppModel::setLaunchArguments({QStringLiteral("tavrin")});
}

void tst_AppModel::cleanup()
{
    m_extension.reset();
    reset();
}

std::unique_ptr<AppModel> tst_AppModel::startedModel()
{
    auto model = std::make_unique<AppModel>(services());
    model->bootstrap();
    return model->receiverError().isEmpty() ? std::move(model) : nullptr;
}

bool tst_AppModel::logIn(AppModel &model, const QString &address)
{
    model.sendVerifyCode(address);
    if (!QTest::qWaitFor([&] { return model.verifyCodeSent(); }, 10000))
        return false;
    model.login(address, peerCode);
    return QTest::qWaitFor([&] { return !model.loginRequired() && !model.loginBusy(); }, 10000);
}

std::unique_ptr<AppModel> tst_AppModel::loggedInModel()
{
    auto model = startedModel();
    return model && logIn(*model) ? std::move(model) : nullptr;
}

bool tst_AppModel::startBroadcast(AppModel &model)
{
    m_extension = std::make_unique<ExtensionPeerProcess>();
    return m_extension->start(m_loopbackPort) && QTest::qWaitFor([&] { return model.broadcasting(); }, 10000);
}

bool tst_AppModel::stopBroadcast(AppModel &model)
{
    m_extension.reset();
    return QTest::qWaitFor([&] { return !model.broadcasting(); }, 10000);
}

void tst_AppModel::loginStateFromStoredToken_data()
{
    QTest::addColumn<qint64>("lifeSeconds"); // 0: no token
    QTest::addColumn<bool>("loginRequired");
    QTest::addColumn<QString>("message");
    QTest::newRow("no token") << qint64(0) << true << "登录你的账号";
    QTest::newRow("599 s left") << qint64(599) << true << "登录你的账号";
    QTest::newRow("601 s left") << qint64(601) << false << "登录凭证有效";
}

void tst_AppModel::loginStateFromStoredToken()
{
    QFETCH(qint64, lifeSeconds);
    QFETCH(bool, loginRequired);
    QFETCH(QString, message);
    if (lifeSeconds > 0)
        QVERIFY(storeToken(token(m_clock.wallMs() / 1000 + lifeSeconds)));
    AppModel model(services());
    QCOMPARE(model.loginRequired(), loginRequired);
    QCOMPARE(model.loginMessage(), message);
}

// The open set is computed before the launch overrides apply: from the list cached for the
// build's server, even when the launch points at another server.
void tst_AppModel::openSetComesFromTheServerBeforeTheOverride()
{
    const QString buildServer = m_settings.value(QStringLiteral("TavrinDefaultServerURL"));
    const QString base = *ClientConfig::httpBase(buildServer);
    UserDefaults::standard().set(OpenPlatformSync::cacheKey(base), QVariantList{"wpk", "zz"});
    const quint16 otherGateway = freePort();
    AppModel::setLaunchArguments({QStringLiteral("tavrin"), QStringLiteral("--server-url"),
                                  QStringLiteral("ws://127.0.0.1:%1").arg(otherGateway)});

    AppModel model(services());
    QCOMPARE(model.openPlatformList(), QStringList{"wpk"}); // "zz" is not supported
    QCOMPARE(model.serverBase(), buildServer);

    model.bootstrap();
    // The override took effect: the new server has no cached list, so the build's default set
    // applies at once; its own fetch fails (nobody listens) and keeps it.
    QCOMPARE(model.serverBase(), QStringLiteral("ws://127.0.0.1:%1").arg(otherGateway));
    QCOMPARE(model.openPlatformList(), (QStringList{"aa", "hh", "wpk", "ypk"}));
    QTRY_COMPARE_WITH_TIMEOUT(countLines(QStringLiteral("开放平台(启动)拉取失败:")), 1, 10000);
}

void tst_AppModel::adviceModelFromDefaults_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("model");
    QTest::newRow("heronx") << QVariant("heronx") << "heronx";
    QTest::newRow("upper case") << QVariant("HERONX") << "heron";
    QTest::newRow("empty") << QVariant("") << "heron";
    QTest::newRow("absent") << QVariant() << "heron";
}

void tst_AppModel::adviceModelFromDefaults()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, model);
    UserDefaults::standard().set(QStringLiteral("tavrin.adviceModel"), stored);
    AppModel app(services());
    QCOMPARE(app.selectedAdviceModelRaw(), model);
    QCOMPARE(app.activeAdviceModelRaw(), model);
    QVERIFY(!app.adviceModelPending());
}

void tst_AppModel::loginFlowMessages()
{
    AppModel model(services());
    model.login(email, peerCode);
    QCOMPARE(model.loginMessage(), QStringLiteral("请先点「发送验证码」并填写收到的验证码"));
    QVERIFY(!model.loginBusy());

    model.sendVerifyCode(QStringLiteral("not-an-address"));
    QCOMPARE(model.loginMessage(), QStringLiteral("请输入有效邮箱"));

    model.sendVerifyCode(QStringLiteral("  ") + email + QStringLiteral("\n"));
    QVERIFY(model.loginBusy());
    QTRY_VERIFY_WITH_TIMEOUT(model.verifyCodeSent(), 10000);
    QCOMPARE(model.loginMessage(), QStringLiteral("验证码已发送至邮箱"));
    QVERIFY(m_account.waitForCode(email).has_value());

    model.login(email, QStringLiteral("   "));
    QCOMPARE(model.loginMessage(), QStringLiteral("请填写邮箱和验证码"));

    QSignalSpy required(&model, &AppModel::loginRequiredChanged);
    model.login(email, QStringLiteral("000000"));
    QTRY_VERIFY_WITH_TIMEOUT(!model.loginBusy(), 10000);
    QVERIFY(model.loginRequired());
    QVERIFY(!model.loginMessage().isEmpty());

    model.login(email, peerCode);
    QTRY_VERIFY_WITH_TIMEOUT(!model.loginRequired(), 10000);
    QCOMPARE(model.loginMessage(), QStringLiteral("登录成功"));
    QCOMPARE(model.accountName(), email);
    QVERIFY(required.count() >= 2); // every assignment is announced
    QTRY_VERIFY_WITH_TIMEOUT(model.gasKnown(), 10000); // the profile fetch that follows a login
}

void tst_AppModel::verifyCodeCooldown()
{
    AppModel model(services());
    model.sendVerifyCode(email);
    QTRY_VERIFY_WITH_TIMEOUT(model.verifyCodeSent(), 10000);
    QCOMPARE(model.verifyCodeCooldown(), 60);

    QList<int> seen;
    for (int i = 0; i < 61; ++i) {
        m_clock.advance(1.0);
        seen << model.verifyCodeCooldown();
    }
    QCOMPARE(seen.first(), 59);
    QCOMPARE(seen.at(58), 1);
    QCOMPARE(seen.at(59), 0);
    QCOMPARE(seen.last(), 0); // stopped at 0

    // A second request restarts at 60 with one timer: one second later it reads 59, not 58.
    model.sendVerifyCode(email);
    QTRY_COMPARE_WITH_TIMEOUT(model.verifyCodeCooldown(), 60, 10000);
    m_clock.advance(10.0);
    model.sendVerifyCode(email);
    QTRY_VERIFY_WITH_TIMEOUT(!model.loginBusy(), 10000);
    QCOMPARE(model.verifyCodeCooldown(), 60);
    m_clock.advance(1.0);
    QCOMPARE(model.verifyCodeCooldown(), 59);

    model.requireLogin(QStringLiteral("已退出登录"));
    QCOMPARE(model.verifyCodeCooldown(), 0);
    m_clock.advance(1.0);
    QCOMPARE(model.verifyCodeCooldown(), 0);
}

// The description of the last log report the account peer received.
static QString reportedDescription(AccountPeerProcess &peer)
{
    QByteArray body;
    for (const QJsonObject &request : peer.requests()) {
        if (request.value(QStringLiteral("path")).toString().endsWith(QStringLiteral("/feedback")))
            body = AccountPeerProcess::body(request);
    }
    const QByteArray head = "name=\"description\"\r\n\r\n";
    const qsizetype start = body.indexOf(head);
    if (start < 0)
        return {};
    const qsizetype from = start + head.size();
    return QString::fromUtf8(body.mid(from, body.indexOf("\r\n--", from) - from));
}

static QString bindingPlatform(const AppModel &model)
{
    return model.property("bindingPlatform").toString();
}

static QString bindingError(const AppModel &model)
{
    return model.property("bindingError").toString();
}

void tst_AppModel::bindingOnceThenSession()
{
    auto model = loggedInModel();
    QVERIFY(model);
    QVERIFY(m_account.command(QStringLiteral("fail bind_machine hold+ok 1")));
    QSignalSpy bindingAnnounced(model.get(), &AppModel::bindingPlatformChanged);

    QVERIFY(startBroadcast(*model));
    // The screens read the binding in flight as a property.
    QCOMPARE(bindingAnnounced.count(), 1);
    QCOMPARE(bindingPlatform(*model), QStringLiteral("wpk"));
    QVERIFY(!model->canChangePlatform());
    QCOMPARE(model->hudFrame().text, QStringLiteral("正在绑定设备…"));
    QTRY_COMPARE_WITH_TIMEOUT(bindRequests(), 1, 10000);

    // While the binding is in flight nothing more is sent: the extension reconnects twice.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(stopBroadcast(*model));
        QVERIFY(startBroadcast(*model));
    }
    QTest::qWait(200);
    QCOMPARE(bindRequests(), 1);
    QVERIFY(!model->sessionID());

    // Its success opens the session without another broadcast edge.
    QVERIFY(m_account.command(QStringLiteral("release bind_machine")));
    QTRY_VERIFY_WITH_TIMEOUT(model->sessionID().has_value(), 10000);
    QCOMPARE(bindingPlatform(*model), QString());
    QCOMPARE(bindingAnnounced.count(), 2);
    QCOMPARE(model->uplinkStateInfo().kind, QStringLiteral("connecting"));
    QCOMPARE(bindRequests(), 1);
    // The session is the one a log report names.
    model->submitLogReport(QStringLiteral("卡顿"));
    QTRY_VERIFY_WITH_TIMEOUT(!model->logReportBusy(), 10000);
    QVERIFY2(model->logReportOK(), qPrintable(model->logReportMessage()));
    QVERIFY2(reportedDescription(m_account).endsWith(QStringLiteral(" · 会话 ") + model->sessionID()->left(8)),
             qPrintable(reportedDescription(m_account)));

    // Bound now: the next session of this platform needs no binding.
    QVERIFY(stopBroadcast(*model));
    QVERIFY(!model->sessionID());
    QVERIFY(startBroadcast(*model));
    QVERIFY(model->sessionID().has_value());
    QCOMPARE(bindRequests(), 1);
}

void tst_AppModel::bindingAnswerAfterLogoutIsDropped()
{
    auto model = loggedInModel();
    QVERIFY(model);
    QVERIFY(m_account.command(QStringLiteral("fail bind_machine hold+ok 1")));
    QVERIFY(startBroadcast(*model));
    QVERIFY(m_account.waitForLine(QStringLiteral("held "), m_accountFrom)); // the answer comes after the logout
    QCOMPARE(bindRequests(), 1);

    model->requireLogin(QStringLiteral("已退出登录"));
    QCOMPARE(bindingPlatform(*model), QString());
    QCOMPARE(bindingError(*model), QString());

    QVERIFY(m_account.command(QStringLiteral("release bind_machine")));
    QTest::qWait(300);
    QVERIFY(!model->sessionID());
    QCOMPARE(model->loginMessage(), QStringLiteral("已退出登录"));
    QCOMPARE(model->uplinkStateInfo().kind, QStringLiteral("idle"));
}

// A new login drops the binding in flight with its answer; the broadcast that is still running
// binds again under the new login and gets its session.
void tst_AppModel::loginDuringBindingBindsAgain()
{
    auto model = loggedInModel();
    QVERIFY(model);
    QVERIFY(m_account.command(QStringLiteral("fail bind_machine hold+ok 1")));
    QVERIFY(startBroadcast(*model));
    QTRY_COMPARE_WITH_TIMEOUT(bindRequests(), 1, 10000);

    QVERIFY(logIn(*model));
    QTRY_VERIFY_WITH_TIMEOUT(model->sessionID().has_value(), 10000);
    QCOMPARE(bindRequests(), 2);
    QCOMPARE(bindingPlatform(*model), QString());

    const QString session = *model->sessionID();
    QVERIFY(m_account.command(QStringLiteral("release bind_machine")));
    QTest::qWait(300);
    QCOMPARE(model->sessionID().value_or(QString()), session);
    QCOMPARE(bindingError(*model), QString());
}

void tst_AppModel::bindingFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("loggedOut");
    QTest::addColumn<QString>("messagePrefix");
    QTest::newRow("expired login") << "biz:401" << true << "登录已过期，请重新登录";
    QTest::newRow("business error") << "biz:5003" << false << "设备绑定失败：";
    QTest::newRow("server error") << "http:500" << false << "设备绑定失败：";
}

void tst_AppModel::bindingFailures()
{
    QFETCH(QString, fault);
    QFETCH(bool, loggedOut);
    QFETCH(QString, messagePrefix);
    auto model = loggedInModel();
    QVERIFY(model);
    QVERIFY(m_account.command(QStringLiteral("fail bind_machine %1 1").arg(fault)));
    QSignalSpy errorAnnounced(model.get(), &AppModel::bindingErrorChanged);
    QVERIFY(startBroadcast(*model));
    QTRY_COMPARE_WITH_TIMEOUT(bindingPlatform(*model), QString(), 10000);

    QVERIFY(!model->sessionID());
    QCOMPARE(model->loginRequired(), loggedOut);
    QVERIFY2(model->loginMessage().startsWith(messagePrefix), qPrintable(model->loginMessage()));
    if (!loggedOut) {
        // The screens read the failure as a property: the hint the message ends with.
        QVERIFY(!bindingError(*model).isEmpty());
        QCOMPARE(model->loginMessage(), messagePrefix + bindingError(*model));
        QVERIFY(!errorAnnounced.isEmpty());
        QCOMPARE(model->uplinkStateInfo().kind, QStringLiteral("failed"));
        QCOMPARE(model->uplinkStateInfo().reason, model->loginMessage());
        QCOMPARE(model->hudFrame().text, QStringLiteral("设备绑定失败"));
        QCOMPARE(model->hudFrame().detail, bindingError(*model));
    }
}

// The gateway refuses the start-up fetch, so the build's set holds; the fetch that follows a
// login made during the broadcast brings the newer set, and the broadcast holds it back.
void tst_AppModel::openPlatformGateHoldsBackDuringBroadcast()
{
    GatewayPeerProcess closingGateway;
    QVERIFY(closingGateway.start({QStringLiteral("--open-platforms"), QStringLiteral("aa,ypk"),
                                  QStringLiteral("--refuse")}));
    UserDefaults::standard().set(QStringLiteral("tavrin.serverBase"),
                                 QStringLiteral("ws://127.0.0.1:%1").arg(closingGateway.port()));
    const QString startFailed = QStringLiteral("开放平台(启动)拉取失败:");
    const QString heldBack = QStringLiteral("开放平台有变化,录屏或会话进行中,停止后再应用");
    const int failedBefore = countLines(startFailed);
    const int heldBefore = countLines(heldBack);
    auto model = startedModel();
    QVERIFY(model);
    QTRY_COMPARE_WITH_TIMEOUT(countLines(startFailed), failedBefore + 1, 10000);
    QCOMPARE(model->platform(), QStringLiteral("wpk"));
    QVERIFY(startBroadcast(*model)); // logged out: a broadcast opens no session but still holds the platform
    QVERIFY(!model->canChangePlatform());

    closingGateway.command(QStringLiteral("refuse off"));
    // The login's session attempt ends at its binding, so only the broadcast holds at the stop.
    QVERIFY(m_account.command(QStringLiteral("fail bind_machine biz:5003 1")));
    QVERIFY(logIn(*model));
    QTRY_COMPARE_WITH_TIMEOUT(countLines(heldBack), heldBefore + 1, 10000);
    QCOMPARE(model->openPlatformList(), (QStringList{"aa", "hh", "wpk", "ypk"}));
    QCOMPARE(model->platform(), QStringLiteral("wpk"));
    QTRY_VERIFY_WITH_TIMEOUT(!bindingError(*model).isEmpty(), 10000);

    // The stop applies the held-back set: "wpk" closed, so the first open platform follows.
    QVERIFY(stopBroadcast(*model));
    QCOMPARE(model->openPlatformList(), (QStringList{"aa", "ypk"}));
    QCOMPARE(model->platform(), QStringLiteral("aa"));
    QCOMPARE(countLines(QStringLiteral("开放平台变化,平台 wpk → aa")), 1);
    QCOMPARE(GameCatalog::openPlatformKeys(), GameCatalog::parse(QStringLiteral("aa,ypk")));
    // Nothing is left held back: the next statistics tick, which applies a held set, changes nothing.
    QSignalSpy openChanged(model.get(), &AppModel::openPlatformsChanged);
    m_clock.advance(1.0);
    QVERIFY(openChanged.isEmpty());
}

void tst_AppModel::expiryTexts_data()
{
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("soon");
    const QString soon = QStringLiteral("登录还有 %1 分钟到期，建议现在重新登录");
    QTest::newRow("601 s") << qint64(601) << "" << false;
    QTest::newRow("600 s") << qint64(600) << "" << false;
    QTest::newRow("599 s") << qint64(599) << soon.arg(10) << true;
    QTest::newRow("61 s") << qint64(61) << soon.arg(2) << true;
    QTest::newRow("1 s") << qint64(1) << soon.arg(1) << true;
    QTest::newRow("at expiry") << qint64(0) << "登录已过期，请重新登录" << true;
    QTest::newRow("after expiry") << qint64(-30) << "登录已过期，请重新登录" << true;
}

// Logged in with the account peer's day-long token, then the test clock runs toward its end;
// the notice follows the clock and the 60-second watch re-derives expiringSoon.
void tst_AppModel::expiryTexts()
{
    QFETCH(qint64, secondsLeft);
    QFETCH(QString, notice);
    QFETCH(bool, soon);
    auto model = loggedInModel();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(model->gasKnown() && !model->profileRefreshing(), 10000); // the profile is in too
    QVERIFY(model->loginExpiry().has_value());
    const qint64 expiry = model->loginExpiry()->toSecsSinceEpoch();
    QCOMPARE(model->expiryNoticeText(), QString());
    QVERIFY(!model->expiringSoon());

    m_clock.setWallMs((expiry - secondsLeft) * 1000);
    QCOMPARE(model->expiryNoticeText(), notice);
    // The watch's first check, one minute after start-up, lands on the same moment.
    m_clock.setWallMs((expiry - secondsLeft - 60) * 1000);
    m_clock.advance(60.0);
    QCOMPARE(model->expiringSoon(), soon);

    model->requireLogin(QStringLiteral("已退出登录"));
    QCOMPARE(model->expiryNoticeText(), QString()); // logged out: no notice
    QCOMPARE(model->loginExpiryText(), QStringLiteral("--"));
}

void tst_AppModel::loginExpiryTextFormat()
{
    // 2026-03-07 09:05 UTC, in a UTC device time zone: month and day without leading zeros.
    const QDateTime expiry(QDate(2026, 3, 7), QTime(9, 5), Qt::UTC);
    QVERIFY(storeToken(token(expiry.toSecsSinceEpoch())));
    AppModel model(services());
    QCOMPARE(model.loginExpiryText(), QStringLiteral("3月7日 09:05"));
}

void tst_AppModel::cachedExpiryOutOfRangeIsNone_data()
{
    QTest::addColumn<QVariant>("cached"); // seconds since 1970, as stored
    QTest::addColumn<QString>("shown");
    QTest::newRow("in range") << QVariant(1772874300.0) << "3月7日 09:05";
    QTest::newRow("beyond 64-bit milliseconds") << QVariant(1e300) << "--";
    QTest::newRow("just beyond") << QVariant(9.3e15) << "--";
    QTest::newRow("infinite text") << QVariant(QStringLiteral("1e400")) << "--";
}

// A token without an expiry falls back to the cached one; a stored value no date can hold
// means no expiry.
void tst_AppModel::cachedExpiryOutOfRangeIsNone()
{
    QFETCH(QVariant, cached);
    QFETCH(QString, shown);
    const auto part = [](const QByteArray &json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    QVERIFY(storeToken(QString::fromLatin1(part(R"({"alg":"HS256"})") + '.' + part(R"({"sub":"t"})") + ".c2ln")));
    UserDefaults::standard().set(QStringLiteral("tavrin.account.shared.expires"), cached);
    AppModel model(services());
    QVERIFY(!model.loginRequired());
    QCOMPARE(model.loginExpiryText(), shown);
}

void tst_AppModel::requireLoginKeepsPineappleHandCosts()
{
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString scope : {"shared", "wpk", "aa", "ypk", "hh"})
        defaults.set(QStringLiteral("tavrin.account.%1.handCost").arg(scope), 3);
    defaults.set(QStringLiteral("tavrin.account.shared.gas"), 10);
    AppModel model(services());
    QCOMPARE(model.handCost(), 3);
    QCOMPARE(model.remainingHandsText(), QStringLiteral("3"));
    model.requireLogin(QStringLiteral("已退出登录"));
    QCOMPARE(model.remainingHandsText(), QStringLiteral("--"));
    QVERIFY(!defaults.contains(QStringLiteral("tavrin.account.wpk.handCost")));
    QVERIFY(!defaults.contains(QStringLiteral("tavrin.account.aa.handCost")));
    QVERIFY(!defaults.contains(QStringLiteral("tavrin.account.shared.gas")));
    QVERIFY(defaults.contains(QStringLiteral("tavrin.account.ypk.handCost")));
    QVERIFY(defaults.contains(QStringLiteral("tavrin.account.hh.handCost")));
}

void tst_AppModel::resultsOfTheLastAccountGoWithIt_data()
{
    QTest::addColumn<bool>("logout");
    QTest::addColumn<bool>("answeredLate"); // the upload's answer comes after the next login
    QTest::newRow("logout, then another login") << true << false;
    QTest::newRow("another login without a logout") << false << false;
    QTest::newRow("answered after the logout and the next login") << true << true;
}

// One account reports a log; then another one logs in (after a logout, or straight over an
// expired login): the lobby it sees holds no result of the first one's report, also when that
// report's answer comes in only then.
void tst_AppModel::resultsOfTheLastAccountGoWithIt()
{
    QFETCH(bool, logout);
    QFETCH(bool, answeredLate);
    auto model = loggedInModel();
    QVERIFY(model);
    const qsizetype from = m_account.lines().size();
    if (answeredLate)
        QVERIFY(m_account.command(QStringLiteral("fail feedback hold+ok 1")));
    model->submitLogReport(QStringLiteral("卡顿"));
    QVERIFY(model->logReportBusy());
    if (answeredLate) {
        QVERIFY(m_account.waitForLine(QStringLiteral("held "), from));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!model->logReportBusy(), 10000);
        QCOMPARE(model->logReportMessage(), QStringLiteral("已上报,感谢反馈"));
    }

    if (logout)
        model->requireLogin(QStringLiteral("已退出登录"));
    QVERIFY(logIn(*model, QStringLiteral("next@example.com")));
    if (answeredLate) {
        const QString reported = QStringLiteral("[app] 日志上报 成功");
        const int reportedBefore = countLines(reported);
        QVERIFY(m_account.command(QStringLiteral("release feedback")));
        QTRY_COMPARE_WITH_TIMEOUT(countLines(reported), reportedBefore + 1, 10000);
    }
    QCOMPARE(model->accountName(), QStringLiteral("next@example.com"));
    QVERIFY(!model->logReportBusy());
    QCOMPARE(model->logReportMessage(), QString());
    QVERIFY(!model->logReportOK());
}

QTEST_MAIN(tst_AppModel)
#include "tst_appmodel.moc"
