// The application root (AppRoot.qml) over the real model, with the account, gateway and
// extension peers: the overlay follows the login state the model reports; the status banners
// follow their conditions on the lobby and the game page; one record tap opens the system
// broadcast sheet once on the lobby and on a game page.

#include "ExtensionPeerProcess.h"
#include "ModelFixture.h"
#include "SheetCount.h"
#include "StatusBannerConditions.h"
#include "ViewHarness.h"

#include <AccountPeerProcess.h>
#include <GatewayPeerProcess.h>

#include <AppModel.h>
#include <AppTermination.h>
#include <BroadcastPicker.h>
#include <GameCatalog.h>
#include <QmlTypes.h>
#include <RemoteHUD.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

using namespace ModelFixture;

class tst_AppRoot final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void overlayFollowsLogin();
    void authRequiredTurnsTheOverlayOff();
    void bannerFollowsItsCondition_data();
    void bannerFollowsItsCondition();
    void bannersSitInThePageStack_data();
    void bannersSitInThePageStack();
    void oneTapOpensTheSystemSheetOnce_data();
    void oneTapOpensTheSystemSheetOnce();
    void closingTheMainWindowEndsTheApp();

private:
    void logIn(const QString &email);
    void logInAfresh();
    QQuickItem *showScreen(const QString &screen);
    void settleStack();

    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
    int m_logins = 0;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<ViewHarness> m_view;
};

void tst_AppRoot::initTestCase()
{
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start());
    m_loopbackPort = freePort();
    install(buildSettings(QStringLiteral("roottest"), m_gateway.port(), m_account.port(), m_loopbackPort));
    reset();
    GameCatalog::setOpenPlatformKeys(GameCatalog::parse(QStringLiteral("wpk,aa,ypk,hh")));
    AppModel::setLaunchArguments({QStringLiteral("tavrin")});
    QmlTypes::createAppModel(services());

    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view = std::make_unique<ViewHarness>(*m_engine);
    QVERIFY(m_view->loadFile(QStringLiteral(TAVRIN_APP_DIR "/AppRoot.qml")));
    m_view->window()->requestActivate();
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QVERIFY(QmlTypes::appModel().loginRequired());
    QVERIFY(!RemoteHUD::shared().desiredActive());
}

void tst_AppRoot::cleanupTestCase()
{
    m_view.reset();
    reset();
}

void tst_AppRoot::cleanup()
{
    BroadcastPicker::setButtonMissingForTesting(false);
}

void tst_AppRoot::logIn(const QString &email)
{
    AppModel &model = QmlTypes::appModel();
    const qsizetype from = m_account.lines().size();
    model.sendVerifyCode(email);
    const std::optional<QString> code = m_account.waitForCode(email, from);
    QVERIFY(code.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(model.verifyCodeSent(), 10000);
    model.login(email, *code);
    QTRY_VERIFY_WITH_TIMEOUT(!model.loginRequired(), 10000);
}

// A fresh lobby: logged out first when still logged in.
void tst_AppRoot::logInAfresh()
{
    AppModel &model = QmlTypes::appModel();
    if (!model.loginRequired())
        model.requireLogin(QStringLiteral("已退出登录"));
    logIn(QStringLiteral("root-banners-%1@example.com").arg(++m_logins));
}

// The lobby ("lobby") or the holdem page ("gamePage"), once the stack has settled on it;
// nullptr when it does not.
QQuickItem *tst_AppRoot::showScreen(const QString &screen)
{
    QQuickItem *content = nullptr;
    if (!QTest::qWaitFor([&] { return (content = m_view->item(QStringLiteral("contentView"))) != nullptr; }))
        return nullptr;
    if (screen == QLatin1String("gamePage"))
        QMetaObject::invokeMethod(content, "enter", Q_ARG(QVariant, QStringLiteral("holdem")));
    else
        content->setProperty("path", QVariantList());
    const auto settled = [&] {
        return ViewHarness::shown(m_view->item(screen))
            && !content->property("stack").value<QObject *>()->property("busy").toBool();
    };
    return QTest::qWaitFor(settled) ? m_view->item(screen) : nullptr;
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
    // The fresh login screen's appear refresh replaces the logout's message.
    QTRY_COMPARE(QmlTypes::appModel().loginMessage(), QStringLiteral("登录你的账号"));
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

void tst_AppRoot::bannerFollowsItsCondition_data()
{
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("screen");
    for (const QString &banner : StatusBannerConditions::banners)
        for (const QString &screen : {QStringLiteral("lobby"), QStringLiteral("gamePage")})
            QTest::addRow("%s on %s", qPrintable(banner), qPrintable(screen)) << banner << screen;
}

// Each banner comes and goes with its condition, as often as it changes, on a screen that is
// already up (the guidance during a broadcast, as the gateway sends it).
void tst_AppRoot::bannerFollowsItsCondition()
{
    QFETCH(QString, banner);
    QFETCH(QString, screen);
    logInAfresh();
    StatusBannerConditions conditions(m_gateway);
    ExtensionPeerProcess extension;
    if (!QTest::currentTestFailed() && StatusBannerConditions::needsBroadcast(banner))
        conditions.startBroadcast(extension, m_loopbackPort);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *page = showScreen(screen);
    QVERIFY(page);
    ViewHarness::failOnQmlWarnings();
    conditions.checkFollows(page, banner);
    QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
}

void tst_AppRoot::bannersSitInThePageStack_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("lobby") << QStringLiteral("lobby");
    QTest::newRow("game page") << QStringLiteral("gamePage");
}

// All three banners at once, in the page's own stack and spacing.
void tst_AppRoot::bannersSitInThePageStack()
{
    QFETCH(QString, screen);
    logInAfresh();
    StatusBannerConditions conditions(m_gateway);
    ExtensionPeerProcess extension;
    if (!QTest::currentTestFailed())
        conditions.startBroadcast(extension, m_loopbackPort);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *page = showScreen(screen);
    QVERIFY(page);
    ViewHarness::failOnQmlWarnings();
    conditions.checkSpacing(page);
    QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
}

void tst_AppRoot::settleStack()
{
    QObject *stack = m_view->item("contentView")->property("stack").value<QObject *>();
    QTRY_VERIFY(!stack->property("busy").toBool());
    m_view->window()->grabWindow();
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
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(m_loopbackPort, {QStringLiteral("--fps"), QStringLiteral("15")}));
    QVERIFY(!m_gateway.waitFor(QStringLiteral("welcome "), 20000).isEmpty());
    QTRY_VERIFY(QmlTypes::appModel().sessionID());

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
