// The main road end to end: the real model, started as the app starts it, with the account,
// gateway and extension peers over real sockets on 127.0.0.1. Its timers run on the test
// clock, which starts at the real time (the account peer's tokens are real-time ones).

#include "ExtensionPeerProcess.h"
#include "FreePort.h"
#include "ModelFixture.h"
#include "ThreadCores.h"

#include <AccountPeerProcess.h>
#include <GatewayPeerProcess.h>

#include <AppModel.h>
#include <GameCatalog.h>
#include <HUDFrame.h>
#include <RemoteHUD.h>
#include <TestClock.h>
#include <UserDefaults.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

using namespace ModelFixture;

namespace {
const QString email = QStringLiteral("road@example.com");

// This process's resident memory in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// The number after "<key>=" in a peer's line.
qint64 field(const QString &line, const QString &key)
{
    return line.section(key + QLatin1Char('='), 1).section(QLatin1Char(' '), 0, 0).toLongLong();
}
} // namespace

class tst_SessionFlow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mainRoad();
    void floodsLeaveTheAppResponsive();

private:
    void logIn();
    // `expectBinding`: whether the broadcast binds the device first (none: not checked).
    void startBroadcast(std::optional<bool> expectBinding);
    void expectGracefulEnd();
    int bindRequests();

    TestClock m_clock{QDateTime::currentMSecsSinceEpoch()};
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ExtensionPeerProcess> m_extension;
};

void tst_SessionFlow::initTestCase()
{
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start());
    m_loopbackPort = freePort();
    install(buildSettings(QStringLiteral("flowtest"), m_gateway.port(), m_account.port(), m_loopbackPort));
    reset();
    GameCatalog::setOpenPlatformKeys(GameCatalog::parse(QStringLiteral("wpk,aa,ypk,hh")));
    AppModel::setLaunchArguments({QStringLiteral("tavrin")});
    Clock::setShared(&m_clock);
    m_model = std::make_unique<AppModel>(services());
    m_model->bootstrap();
    QCOMPARE(m_model->receiverError(), QString());
}

void tst_SessionFlow::cleanupTestCase()
{
    m_extension.reset();
    m_model.reset();
    Clock::setShared(nullptr);
    reset();
}

int tst_SessionFlow::bindRequests()
{
    return m_account.countRequests(QStringLiteral("bind_machine"));
}

// With the code the account peer sends.
void tst_SessionFlow::logIn()
{
    QVERIFY(m_model->loginRequired());
    const qsizetype from = m_account.lines().size(); // the code of this login, not an earlier one
    m_model->sendVerifyCode(email);
    const std::optional<QString> code = m_account.waitForCode(email, from);
    QVERIFY(code.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(m_model->verifyCodeSent(), 10000);
    m_model->login(email, *code);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->loginRequired(), 10000);
    QCOMPARE(m_model->loginMessage(), QStringLiteral("登录成功"));
}

// The extension connects; the model binds when told to, opens a session, the gateway
// welcomes it and the encoder is told to run.
void tst_SessionFlow::startBroadcast(std::optional<bool> expectBinding)
{
    const int bindsBefore = bindRequests();
    m_extension = std::make_unique<ExtensionPeerProcess>();
    QVERIFY(m_extension->start(m_loopbackPort, {QStringLiteral("--fps"), QStringLiteral("15")}));
    QTRY_VERIFY_WITH_TIMEOUT(m_model->broadcasting(), 10000);

    // Before the welcome the extension is held stopped; after it, the run control follows.
    const QString stop = m_extension->waitFor(QStringLiteral("recv control"));
    QVERIFY2(stop.contains(QStringLiteral("enabled=0 stop=1")), qPrintable(stop));

    QVERIFY2(!m_gateway.waitFor(QStringLiteral("hello ok"), 10000).isEmpty(), "no valid hello reached the gateway");
    const QString hello = m_gateway.allLines().filter(QStringLiteral("\"type\":\"hello\"")).last();
    const QJsonObject helloJson = QJsonDocument::fromJson(hello.mid(5).toUtf8()).object();
    QCOMPARE(helloJson.value(QStringLiteral("settings")).toObject(),
             (QJsonObject{{QStringLiteral("advice_model"), QStringLiteral("heron")},
                          {QStringLiteral("squid_multipliers"), QJsonArray{2, 3, 4}}}));
    QCOMPARE(helloJson.value(QStringLiteral("platform")).toString(), QStringLiteral("wpk"));
    if (expectBinding)
        QCOMPARE(bindRequests(), bindsBefore + (*expectBinding ? 1 : 0));

    QVERIFY(!m_gateway.waitFor(QStringLiteral("welcome ")).isEmpty());
    const QString run = m_extension->waitFor(QStringLiteral("recv control"));
    QVERIFY2(run.contains(QStringLiteral("keyframeNow=1 enabled=1 stop=0")), qPrintable(run));
    QTRY_COMPARE_WITH_TIMEOUT(m_model->uplinkStateInfo().kind, QStringLiteral("streaming"), 10000);
    QVERIFY(m_model->welcome().has_value());

    // Samples reach the gateway as video frames.
    QVERIFY(!m_gateway.waitFor(QStringLiteral("frame seq="), 10000).isEmpty());
}

void tst_SessionFlow::expectGracefulEnd()
{
    QVERIFY(!m_gateway.waitFor(QStringLiteral("broadcast on=false")).isEmpty());
    QVERIFY(!m_gateway.waitFor(QStringLiteral("bye")).isEmpty());
    const QString close = m_gateway.waitFor(QStringLiteral("close code="));
    QVERIFY2(close.startsWith(QStringLiteral("close code=1000")), qPrintable(close));
}

void tst_SessionFlow::mainRoad()
{
    logIn();
    if (QTest::currentTestFailed())
        return;
    startBroadcast(true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_model->hudFrame().text, QStringLiteral("云识别已连接·等待画面"));

    // A "hud" message becomes the overlay's frame; an older generation is dropped.
    m_gateway.command(QStringLiteral(R"(send {"type":"hud","text":"Raise 3BB","main":"加注 3BB","mode":"翻前",)"
                                     R"("state":"advice","detail":"AK","hand":"AsKd","board":"","at_ms":1767225600123,)"
                                     R"("gen":3,"headline":"h","rows":["r1"]})"));
    HUDFrame expected;
    expected.text = QStringLiteral("Raise 3BB");
    expected.state = PipState::advice;
    expected.detail = QStringLiteral("AK");
    expected.main = QStringLiteral("加注 3BB");
    expected.mode = QStringLiteral("翻前");
    expected.hand = QStringLiteral("AsKd");
    expected.atMs = 1767225600123.0;
    expected.source = HUDFrame::Source::server(3);
    expected.platform = QStringLiteral("wpk"); // not a pineapple platform: no headline or rows
    QTRY_COMPARE_WITH_TIMEOUT(RemoteHUD::shared().contentViewController().current(), expected, 10000);
    QCOMPARE(m_model->hudFrame(), expected);

    m_gateway.command(QStringLiteral(R"(send {"type":"hud","text":"Fold","state":"advice","gen":2})"));
    m_gateway.command(QStringLiteral(R"(send {"type":"advice","text":"after","transport":"ws"})"));
    QTRY_COMPARE_WITH_TIMEOUT(m_model->advice(), QStringLiteral("after"), 10000);
    QCOMPARE(RemoteHUD::shared().contentViewController().current(), expected);
    m_clock.advance(1.0); // the statistics tick
    QCOMPARE(m_model->uplinkStats().staleHUD, 1);
    // A generation beyond 32 bits reaches the overlay whole.
    m_gateway.command(QStringLiteral(R"(send {"type":"hud","text":"Call","state":"advice","gen":8589934595})"));
    QTRY_COMPARE_WITH_TIMEOUT(RemoteHUD::shared().contentViewController().current().source.generation,
                              qint64(8589934595), 10000);
    QVERIFY(RemoteHUD::shared().contentViewController().current().source.isServer());

    // Balance and hand cost reach the model and the user defaults.
    m_gateway.command(QStringLiteral(R"(send {"type":"gas","gas":777})"));
    m_gateway.command(QStringLiteral(R"(send {"type":"hand_cost","cost":7})"));
    QTRY_COMPARE_WITH_TIMEOUT(m_model->handCost(), 7, 10000);
    QCOMPARE(m_model->gas(), 777);
    QCOMPARE(m_model->remainingHandsText(), QStringLiteral("111"));
    QCOMPARE(UserDefaults::standard().integer(QStringLiteral("tavrin.account.shared.gas")), 777);
    QCOMPARE(UserDefaults::standard().integer(QStringLiteral("tavrin.account.wpk.handCost")), 7);

    // The extension goes away: the session ends gracefully and the encoder is left stopped.
    m_extension->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->broadcasting(), 10000);
    QVERIFY(!m_model->sessionID());
    QCOMPARE(m_model->uplinkStateInfo().kind, QStringLiteral("idle"));
    expectGracefulEnd();
    if (QTest::currentTestFailed())
        return;

    // A second broadcast: already bound, so no second binding.
    startBroadcast(false);
    if (QTest::currentTestFailed())
        return;

    // "auth_required" ends the session and sends the user back to the login screen.
    m_gateway.command(QStringLiteral(R"(send {"type":"auth_required","message":"账号在别处登录"})"));
    QTRY_VERIFY_WITH_TIMEOUT(m_model->loginRequired(), 10000);
    QCOMPARE(m_model->loginMessage(), QStringLiteral("账号在别处登录"));
    QVERIFY(!m_model->sessionID());
    expectGracefulEnd();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!UserDefaults::standard().contains(QStringLiteral("tavrin.account.shared.gas")));
    QVERIFY(!UserDefaults::standard().contains(QStringLiteral("tavrin.account.wpk.handCost")));
    QVERIFY(!UserDefaults::standard().contains(QStringLiteral("tavrin.account.shared.accountName")));
    QCOMPARE(m_model->gas(), 0);
    QCOMPARE(m_model->hudFrame().text, QStringLiteral("请先登录"));
    const QString stopAgain = m_extension->waitFor(QStringLiteral("recv control"));
    QVERIFY2(stopAgain.contains(QStringLiteral("enabled=0 stop=1")), qPrintable(stopAgain));
}

// The gateway floods the session at once with 10,000-character HUD messages (50 a second,
// every tenth one stale), balances as fast as the socket takes them and garbage with such
// texts. The main thread keeps turning (a 20 ms timer is never late by much, leaving out the
// time a loaded machine kept the thread waiting for a core), memory stays flat, the overlay
// ends on the newest generation, the model on the last balance, and that balance is the one
// stored once its second is over.
void tst_SessionFlow::floodsLeaveTheAppResponsive()
{
    logIn();
    if (QTest::currentTestFailed())
        return;
    startBroadcast(std::nullopt);
    if (QTest::currentTestFailed())
        return;

    const double memoryBefore = residentMiB();
    double peakMemory = memoryBefore;
    qint64 worstLateMs = 0;
    QElapsedTimer sinceTick;
    qint64 waitedForACoreMs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, this, [&] {
        const qint64 waited = msWaitedForACore();
        worstLateMs = std::max(worstLateMs, sinceTick.restart() - 20 - (waited - waitedForACoreMs));
        waitedForACoreMs = waited;
        peakMemory = std::max(peakMemory, residentMiB());
    });
    sinceTick.start();
    waitedForACoreMs = msWaitedForACore();
    tick.start();

    // The floods end in any order: each end is looked for from their start.
    const qsizetype from = m_gateway.allLines().size();
    m_gateway.command(QStringLiteral("flood hud 200 50 10000"));
    m_gateway.command(QStringLiteral("flood gas 20000 0 5000"));
    m_gateway.command(QStringLiteral("flood garbage 1000 250 10000"));
    const QString gas = m_gateway.waitForLine(QStringLiteral("flood done gas"), from, 30000).value_or(QString());
    const QString hud = m_gateway.waitForLine(QStringLiteral("flood done hud"), from, 30000).value_or(QString());
    QVERIFY(m_gateway.waitForLine(QStringLiteral("flood done garbage"), from, 30000));
    QVERIFY(!gas.isEmpty() && !hud.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->gas(), field(gas, QStringLiteral("last")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(RemoteHUD::shared().contentViewController().current().source.generation,
                              field(hud, QStringLiteral("last")), 10000);
    tick.stop();

    QVERIFY2(worstLateMs < 500,
             qPrintable(QStringLiteral("main thread late by %1 ms besides its waits for a core").arg(worstLateMs)));
    QVERIFY2(peakMemory - memoryBefore < 100,
             qPrintable(QStringLiteral("memory %1 → %2 MiB").arg(memoryBefore).arg(peakMemory)));
    QCOMPARE(RemoteHUD::shared().contentViewController().current().text.size(), 10000 + 5); // "#198 " ahead
    QVERIFY(RemoteHUD::shared().contentViewController().mainText().size() <= HUDFrame::maxShownChars + 1);

    m_clock.advance(1.1); // the balance's second is over; the statistics tick
    QCOMPARE(UserDefaults::standard().integer(QStringLiteral("tavrin.account.shared.gas")), field(gas, QStringLiteral("last")));
    QVERIFY(m_model->uplinkStats().staleHUD >= 20);

    m_extension->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->broadcasting(), 10000);
    expectGracefulEnd();
}

QTEST_MAIN(tst_SessionFlow)
#include "tst_sessionflow.moc"
