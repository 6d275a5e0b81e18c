// The application root (AppRoot.qml) over the real model, with the account, gateway and
// extension peers: the overlay follows the login state the model reports; the status banners
// follow their conditions on the lobby and the game page; one record tap opens the system
// broadcast sheet once on the lobby and on a game page; the system's recording indicator stops
// a broadcast whatever the app shows.

#include "AppRootSuite.h"
#include "ExtensionPeerProcess.h"
#include "ModelFixture.h"
#include "SheetCount.h"

#include <AppModel.h>
#include <AppTermination.h>
#include <BroadcastExtensionProcess.h>
#include <BroadcastIndicator.h>
#include <BroadcastPicker.h>
#include <BroadcastPickerView.h>
#include <BroadcastSheet.h>
#include <QmlTypes.h>
#include <RemoteHUD.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class tst_AppRoot final : public AppRootSuite
{
    Q_OBJECT

public:
    tst_AppRoot() : AppRootSuite({"contentView", "lobby", "gamePage", "root-banners", "loginView", "copyButton"}) {}

private slots:
    void initTestCase();
    void cleanupTestCase() { finish(); }
    void cleanup() { BroadcastPicker::setButtonMissingForTesting(false); }
    void overlayFollowsLogin();
    void authRequiredTurnsTheOverlayOff();
    void sentBackWithItsMessage_data();
    void sentBackWithItsMessage();
    void lobbyFocusAfterLogin_data();
    void lobbyFocusAfterLogin();
    void focusStaysInViewAsBannerComes() { checkFocusStaysInViewAsBannerComes(QStringLiteral("descEditor")); }
    void broadcastSheetShowsItsFocus() { checkSheetShowsItsFocus(); }
    void bannerFollowsItsCondition_data() { bannerOnScreenRows(); }
    void bannerFollowsItsCondition();
    void bannersSitInThePageStack_data() { screenRows(); }
    void bannersSitInThePageStack();
    void oneTapOpensTheSystemSheetOnce_data();
    void oneTapOpensTheSystemSheetOnce();
    void systemStopEndsTheBroadcast_data();
    void systemStopEndsTheBroadcast();
    void closingTheMainWindowEndsTheApp();
};

void tst_AppRoot::initTestCase()
{
    start(QStringLiteral("roottest"), QStringLiteral("wpk,aa,ypk,hh"));
    if (QTest::currentTestFailed())
        return;
    m_view->window()->requestActivate();
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QVERIFY(QmlTypes::appModel().loginRequired());
    QVERIFY(!RemoteHUD::shared().desiredActive());
}

// A login asks for the overlay; the lobby's "退出登录" turns it off.
void tst_AppRoot::overlayFollowsLogin()
{
    logIn(QStringLiteral("root@example.com"));
    QTRY_VERIFY(RemoteHUD::shared().desiredActive());
    QTRY_VERIFY(m_view->item("logoutButton"));

    // The login screen refreshes the login state as it appears, inside the logout's switch.
    ViewHarness::failOnQmlWarnings();
    m_view->tap(m_view->item("logoutButton"));
    QVERIFY(QmlTypes::appModel().loginRequired());
    QTRY_VERIFY(!RemoteHUD::shared().desiredActive());
    QTRY_VERIFY(m_view->item("loginButton"));
    // The fresh login screen's appear refresh keeps the logout's message.
    QCOMPARE(loginScreenUp()->objectName(), QStringLiteral("loginView"));
    QCOMPARE(QmlTypes::appModel().loginMessage(), QStringLiteral("已退出登录"));
}

// Sent back to the login screen, the user sees and hears why: the message line shows the
// message, and an expired login also the subtitle.
void tst_AppRoot::sentBackWithItsMessage_data()
{
    sentBackRows();
}

void tst_AppRoot::sentBackWithItsMessage()
{
    QFETCH(QString, gatewayText);
    QFETCH(QString, message);
    checkSentBackWith(gatewayText, message, QStringLiteral("loginMessage"), message);
    QCOMPARE(ViewHarness::text(m_view->item(QStringLiteral("loginMessage"))), message);
    QCOMPARE(ViewHarness::text(m_view->item(QStringLiteral("subtitle"))),
             message.contains(QStringLiteral("登录已过期")) ? QStringLiteral("登录已过期，请重新登录")
                                                         : QStringLiteral("使用算力平台邮箱验证码登录"));
}

void tst_AppRoot::lobbyFocusAfterLogin_data()
{
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("by clicks") << false;
    QTest::newRow("by keys") << true;
}

void tst_AppRoot::lobbyFocusAfterLogin()
{
    QFETCH(bool, byKeys);
    checkLobbyFocusAfterLogin(byKeys);
}

// The gateway's "auth_required" while streaming logs the user out, and the overlay goes off.
void tst_AppRoot::authRequiredTurnsTheOverlayOff()
{
    logIn(QStringLiteral("root-again@example.com"));
    QTRY_VERIFY(RemoteHUD::shared().desiredActive());
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(m_loopbackPort, {QStringLiteral("--fps"), QStringLiteral("15")}));
    QVERIFY(!m_gateway.waitFor(QStringLiteral("welcome "), 20000).isEmpty());

    m_gateway.command(QStringLiteral(R"(send {"type":"auth_required","message":"账号在别处登录"})"));
    QTRY_VERIFY_WITH_TIMEOUT(QmlTypes::appModel().loginRequired(), 10000);
    QTRY_VERIFY(!RemoteHUD::shared().desiredActive());
}

void tst_AppRoot::bannerFollowsItsCondition()
{
    QFETCH(QString, banner);
    QFETCH(QString, screen);
    checkBannerFollows(banner, screen);
}

void tst_AppRoot::bannersSitInThePageStack()
{
    QFETCH(QString, screen);
    checkBannersInThePageStack(screen);
}

void tst_AppRoot::oneTapOpensTheSystemSheetOnce_data()
{
    QTest::addColumn<bool>("manual");
    QTest::newRow("hidden picker") << false;
    // A press that found no button: from then on the manual rows' pickers press.
    QTest::newRow("manual rows") << true;
}

// The lobby stays under a pushed game page, and a hidden page's picker never presses: each tap
// on a record button opens the system sheet once, on the game page and on the lobby.
void tst_AppRoot::oneTapOpensTheSystemSheetOnce()
{
    QFETCH(bool, manual);
    BroadcastPicker::setButtonMissingForTesting(manual);
    logIn(manual ? QStringLiteral("root-manual@example.com") : QStringLiteral("root-record@example.com"));
    // Only the root's hidden picker, made at the login, has no button.
    BroadcastPicker::setButtonMissingForTesting(false);
    QTRY_VERIFY(m_view->shownItem("gameCell_holdem"));
    QQuickItem *root = m_view->item("contentView");
    QObject *starter = root->property("starter").value<QObject *>();
    m_view->tap(m_view->shownItem("gameCell_holdem"));
    settleStack();
    QVERIFY(m_view->shownItem("gamePage"));

    if (manual) {
        QCOMPARE(sheetsOpenedByTap(*m_view, m_view->shownItem("recordButton")), 0);
        // The manual rows appear once the failure is in.
        QTRY_VERIFY(starter->property("needsManualTap").toBool());
        QTRY_VERIFY(m_view->shownItem("manualPicker"));
    }
    QCOMPARE(sheetsOpenedByTap(*m_view, m_view->shownItem("recordButton")), 1);

    root->setProperty("path", QVariantList{});
    settleStack();
    QVERIFY(m_view->shownItem("resumeCard"));
    QCOMPARE(bool(m_view->shownItem("broadcastManualRow")), manual);
    QCOMPARE(sheetsOpenedByTap(*m_view, m_view->shownItem("resumeRecord")), 1);

    QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
    QTRY_VERIFY(m_view->item("loginButton"));
}

void tst_AppRoot::systemStopEndsTheBroadcast_data()
{
    QTest::addColumn<bool>("logOutFirst");
    QTest::newRow("while streaming") << false;
    QTest::newRow("on the login screen after a logout") << true;
}

// A broadcast started in the system sheet runs the extension program; while it does, the
// system's recording indicator is up, on the login screen too, where the app has no stop of its
// own. Its stop ends the extension as the sheet's stop does: the loopback connection closes,
// the model's broadcast goes off and a running session ends with "停止录屏", telling the gateway.
void tst_AppRoot::systemStopEndsTheBroadcast()
{
    QFETCH(bool, logOutFirst);
    logInAfresh();
    AppModel &model = QmlTypes::appModel();
    BroadcastExtensionProcess &process = BroadcastExtensionProcess::shared();
    BroadcastIndicator *indicator = process.indicator();
    QVERIFY(indicator);
    QVERIFY(!indicator->isVisible());
    BroadcastSheet &sheet = BroadcastSheet::shared();
    sheet.present(BroadcastStarter::configuredExtensionID());
    sheet.startBroadcast();
    QVERIFY2(process.isRunning(), qPrintable(sheet.message()));
    QVERIFY(indicator->isVisible());
    QVERIFY(!m_gateway.waitFor(QStringLiteral("welcome "), 20000).isEmpty());
    QTRY_VERIFY(model.welcome().has_value());
    QVERIFY(model.broadcasting());

    if (logOutFirst) {
        m_view->tap(m_view->item("logoutButton"));
        QTRY_VERIFY(m_view->item("loginButton"));
        QVERIFY(!model.sessionID());
        QTest::qWait(500);
        QVERIFY(process.isRunning()); // the extension records on
        QVERIFY(model.broadcasting());
        QVERIFY(indicator->isVisible());
    }
    const qsizetype from = m_gateway.allLines().size();
    const QString stopEnded = QStringLiteral(" 原因=停止录屏 通知服务器=true");
    const int stopsEnded = ModelFixture::countLines(stopEnded);
    QVERIFY(QTest::qWaitForWindowExposed(indicator));
    QTest::mouseClick(indicator, Qt::LeftButton, {}, indicator->stopRect().center());
    QVERIFY(!process.isRunning());
    QVERIFY(!indicator->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!model.broadcasting(), 10000);
    QVERIFY(!model.sessionID());
    const QStringList sent = m_gateway.allLines().mid(from);
    if (logOutFirst) {
        QCOMPARE(ModelFixture::countLines(stopEnded), stopsEnded);
        QVERIFY2(sent.filter(QStringLiteral("hello ")).isEmpty(), qPrintable(sent.join('\n')));
    } else {
        QTRY_VERIFY(!m_gateway.allLines().mid(from).filter(QStringLiteral("broadcast on=false")).isEmpty());
        QTRY_VERIFY(!m_gateway.allLines().mid(from).filter(QStringLiteral("bye")).isEmpty());
        QTRY_VERIFY(!m_gateway.allLines().mid(from).filter(QStringLiteral("close code=1000")).isEmpty());
        QTRY_COMPARE(ModelFixture::countLines(stopEnded), stopsEnded + 1);
        model.requireLogin(QStringLiteral("已退出登录"));
    }
}

// Runs the event loop until the app exits (its code) or `ms` pass (-1).
static int exitCodeWithin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [&loop] { loop.exit(-1); });
    return loop.exec();
}

static QWindow *overlayWindow(QWindow *mainWindow)
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window != mainWindow && window->isVisible())
            return window;
    return nullptr;
}

// Closing the overlay leaves the app running; closing the main window while the overlay is up
// ends the app as SIGTERM does: the session ends gracefully and the process exits. Last: the
// app has exited afterwards.
void tst_AppRoot::closingTheMainWindowEndsTheApp()
{
    AppTermination termination;
    termination.watch(m_view->window());
    logIn(QStringLiteral("root-close@example.com"));
    QTRY_VERIFY_WITH_TIMEOUT(RemoteHUD::shared().isActive(), 10000);
    QTRY_VERIFY(overlayWindow(m_view->window()));
    overlayWindow(m_view->window())->close();
    QTRY_VERIFY(!RemoteHUD::shared().isActive());
    QCOMPARE(exitCodeWithin(1500), -1);

    RemoteHUD::shared().setDesiredActive(true);
    RemoteHUD::shared().applyDesired(QStringLiteral("打开悬浮窗"));
    QTRY_VERIFY_WITH_TIMEOUT(RemoteHUD::shared().isActive(), 10000);
    // This session's welcome: the gateway told earlier cases' sessions theirs.
    const qsizetype beforeSession = m_gateway.allLines().size();
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(m_loopbackPort, {QStringLiteral("--fps"), QStringLiteral("15")}));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("welcome "), beforeSession, 20000));
    // Streaming once the app has taken the welcome: only then is there a session to say bye to.
    QTRY_VERIFY(QmlTypes::appModel().welcome().has_value());

    const qsizetype from = m_gateway.allLines().size();
    m_view->window()->close();
    QCOMPARE(exitCodeWithin(10000), 0);
    QVERIFY(!RemoteHUD::shared().desiredActive());
    const auto sent = [&](const QString &prefix) { return !m_gateway.allLines().mid(from).filter(prefix).isEmpty(); };
    QTRY_VERIFY(sent(QStringLiteral("bye")));
    QTRY_VERIFY(sent(QStringLiteral("close code=1000")));
}

QTEST_MAIN(tst_AppRoot)
#include "tst_approot.moc"
