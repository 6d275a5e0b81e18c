// The application root (AppRoot.qml) of a Vex build over the real model, with the account,
// gateway and extension peers: the Vex login screen while logged out, the Vex root after a
// login, the account page's logout leading back to a fresh login screen (no note left from the
// logout), the status banners following their conditions on the lobby and the game page, one
// record tap opening the system broadcast sheet once on every page, and the lobby's games in
// order when the open platforms arrive from the gateway while the lobby shows.

#include "ModelFixture.h"
#include "SheetCount.h"
#include "StatusBannerConditions.h"
#include "ViewHarness.h"

#include <AccountPeerProcess.h>
#include <GatewayPeerProcess.h>

#include <BroadcastPicker.h>

#include <AppModel.h>
#include <GameCatalog.h>
#include <QmlTypes.h>

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

using namespace ModelFixture;

class VexRootTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_account.start());
        // The gateway opens the build's one platform until a test opens more.
        QVERIFY(m_gateway.start({QStringLiteral("--open-platforms"), QStringLiteral("wpk")}));
        m_loopbackPort = freePort();
        QHash<QString, QString> settings = buildSettings(QStringLiteral("vexroot"), m_gateway.port(), m_account.port(),
                                                         m_loopbackPort);
        settings.insert(QStringLiteral("TavrinBrand"), QStringLiteral("vex"));
        settings.insert(QStringLiteral("TavrinOpenPlatforms"), QStringLiteral("wpk"));
        install(settings);
        reset();
        GameCatalog::setOpenPlatformKeys(GameCatalog::parse(QStringLiteral("wpk")));
        AppModel::setLaunchArguments({QStringLiteral("tavrin")});
        QmlTypes::createAppModel(services());
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->loadFile(QStringLiteral(TAVRIN_APP_DIR "/AppRoot.qml")));
    }
    void cleanupTestCase()
    {
        m_view.reset();
        reset();
    }
    // Each test logs in for itself.
    void cleanup()
    {
        BroadcastPicker::setButtonMissingForTesting(false);
        if (!QmlTypes::appModel().loginRequired())
            logOut();
    }

    void loginLeadsToTheVexRootAndLogoutBack()
    {
        AppModel &model = QmlTypes::appModel();
        QVERIFY(model.loginRequired());
        QVERIFY(m_view->item("vexLoginView"));
        QVERIFY(!m_view->item("loginView"));

        const QString email = QStringLiteral("vex-root@example.com");
        logIn(email);
        QVERIFY(m_view->item("vexContentView"));

        // The account page shows the model's account and logs out through it.
        QQuickItem *root = m_view->item("vexContentView");
        QMetaObject::invokeMethod(root, "push", Q_ARG(QVariant, QStringLiteral("account")));
        QTRY_VERIFY(m_view->item("vexAccountPage"));
        QTRY_COMPARE(ViewHarness::text(m_view->find("accountName")), email);
        QTRY_VERIFY(!root->property("stack").value<QObject *>()->property("busy").toBool());
        // The login screen that replaces the lobby refreshes the login state as it appears,
        // while the logout's own announcement is still switching screens.
        ViewHarness::failOnQmlWarnings();
        m_view->tap(m_view->item("logoutButton"));
        QVERIFY(model.loginRequired());
        QTRY_VERIFY(m_view->item("vexLoginView"));
        QVERIFY(!m_view->item("vexContentView"));
        // A fresh login screen: its appear refresh replaces the logout's message, so no note.
        QTRY_COMPARE(model.loginMessage(), QStringLiteral("登录你的账号"));
        QVERIFY(!ViewHarness::shown(m_view->item("loginNote")));
    }

    void bannerFollowsItsCondition_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("screen");
        for (const QString &banner : StatusBannerConditions::banners)
            for (const QString &screen : {QStringLiteral("vexLobby"), QStringLiteral("vexGamePage")})
                QTest::addRow("%s on %s", qPrintable(banner), qPrintable(screen)) << banner << screen;
    }
    // Each banner comes and goes with its condition, as often as it changes, on a screen that
    // is already up (the guidance during a broadcast, as the gateway sends it).
    void bannerFollowsItsCondition()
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

    void bannersSitInThePageStack_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("lobby") << QStringLiteral("vexLobby");
        QTest::newRow("game page") << QStringLiteral("vexGamePage");
    }
    // All three banners at once, in the page's own stack and spacing.
    void bannersSitInThePageStack()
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

    void oneTapOpensTheSystemSheetOnce_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("hidden picker") << false;
        // A press that found no button: from then on the manual rows' pickers press.
        QTest::newRow("manual rows") << true;
    }
    // The lobby stays under a pushed game page, and a hidden page's picker never presses: each
    // tap on a record button opens the system sheet once, on the game page and on the lobby.
    void oneTapOpensTheSystemSheetOnce()
    {
        QFETCH(bool, manual);
        BroadcastPicker::setButtonMissingForTesting(manual);
        logIn(manual ? QStringLiteral("vex-manual@example.com") : QStringLiteral("vex-record@example.com"));
        // Only the root's hidden picker, made at the login, has no button.
        BroadcastPicker::setButtonMissingForTesting(false);
        QQuickItem *root = m_view->item("vexContentView");
        QObject *starter = root->property("starter").value<QObject *>();
        m_view->tap(shownItem("gameRow_holdem"));
        QTRY_VERIFY(shownItem("vexGamePage"));
        settleStack();

        if (manual) {
            QCOMPARE(sheetsOpenedByTap("recordButton"), 0);
            // The manual rows appear once the failure is in.
            QTRY_VERIFY(starter->property("needsManualTap").toBool());
            QTRY_VERIFY(shownItem("manualPicker"));
        }
        QCOMPARE(sheetsOpenedByTap("recordButton"), 1);

        QMetaObject::invokeMethod(root, "pop");
        settleStack();
        QVERIFY(shownItem("resumeCard"));
        QCOMPARE(bool(shownItem("broadcastManualRow")), manual);
        QCOMPARE(sheetsOpenedByTap("recordButton"), 1);
    }

    // The gateway's open platforms arrive while the lobby shows (the build opens one game,
    // the gateway two): the single row gives way to two tiles inside the games section, and
    // "更多" follows the section 20 below.
    void gamesStayInTheirSectionWhenOpenPlatformsArrive()
    {
        logIn(QStringLiteral("vex-platforms@example.com"));
        m_view->window()->grabWindow();
        QVERIFY(shownItem("gameRow_holdem"));
        QVERIFY(!shownItem("gameTile_holdem"));

        QVERIFY(restartGateway(QStringLiteral("wpk,aa,ypk,hh")));
        // A new login fetches them again; their answer comes once the lobby is up.
        logOut();
        QSignalSpy changed(&QmlTypes::appModel(), &AppModel::openPlatformsChanged);
        logIn(QStringLiteral("vex-platforms-again@example.com"));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
        m_view->window()->grabWindow();

        QVERIFY(!shownItem("gameRow_holdem"));
        QQuickItem *section = shownItem("gamesSection");
        const QRectF sectionRect = rectIn(section, section->parentItem());
        const QRectF intro = rectIn(shownItem("gamesIntro"), section->parentItem());
        QCOMPARE(ViewHarness::text(shownItem("gamesIntro")), QString("四个平台共用当前账号，切换不用重新登录。"));
        for (const char *tile : {"gameTile_holdem", "gameTile_pineapple"}) {
            QQuickItem *item = shownItem(QString::fromLatin1(tile));
            QVERIFY2(item, tile);
            const QRectF rect = rectIn(item, section->parentItem());
            QVERIFY2(sectionRect.contains(rect), tile);
            QVERIFY2(rect.top() >= intro.bottom() + 12, tile);
        }
        const QRectF more = rectIn(shownItem("moreSection"), section->parentItem());
        QCOMPARE(more.top(), sectionRect.bottom() + 20);
        QVERIFY(restartGateway(QStringLiteral("wpk")));
    }

private:
    void logIn(const QString &email)
    {
        AppModel &model = QmlTypes::appModel();
        const qsizetype from = m_account.lines().size();
        model.sendVerifyCode(email);
        const std::optional<QString> code = m_account.waitForCode(email, from);
        QVERIFY(code.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(model.verifyCodeSent(), 10000);
        model.login(email, *code);
        QTRY_VERIFY_WITH_TIMEOUT(!model.loginRequired(), 10000);
        QTRY_VERIFY(shownItem("vexLobby"));
    }
    // A fresh lobby: logged out first when still logged in.
    void logInAfresh()
    {
        AppModel &model = QmlTypes::appModel();
        if (!model.loginRequired())
            model.requireLogin(QStringLiteral("已退出登录"));
        logIn(QStringLiteral("vex-banners-%1@example.com").arg(++m_logins));
    }
    // The lobby ("vexLobby") or the holdem page ("vexGamePage"), once the stack has settled on
    // it; nullptr when it does not.
    QQuickItem *showScreen(const QString &screen)
    {
        QQuickItem *content = nullptr;
        if (!QTest::qWaitFor([&] { return (content = m_view->item(QStringLiteral("vexContentView"))) != nullptr; }))
            return nullptr;
        if (screen == QLatin1String("vexGamePage"))
            QMetaObject::invokeMethod(content, "enterGame", Q_ARG(QVariant, QStringLiteral("holdem")));
        else
            content->setProperty("path", QVariantList());
        const auto settled = [&] {
            return ViewHarness::shown(m_view->item(screen))
                && !content->property("stack").value<QObject *>()->property("busy").toBool();
        };
        return QTest::qWaitFor(settled) ? m_view->item(screen) : nullptr;
    }
    void logOut()
    {
        QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
        QTRY_VERIFY(m_view->item("vexLoginView"));
    }
    QQuickItem *shownItem(const QString &name) const { return m_view->shownItem(name); }
    void settleStack()
    {
        QObject *stack = m_view->item("vexContentView")->property("stack").value<QObject *>();
        QTRY_VERIFY(!stack->property("busy").toBool());
        m_view->window()->grabWindow();
    }
    // The gateway again on its port, serving `openPlatforms`.
    bool restartGateway(const QString &openPlatforms)
    {
        const quint16 port = m_gateway.port();
        m_gateway.stop();
        return m_gateway.start({QStringLiteral("--port"), QString::number(port),
                                QStringLiteral("--open-platforms"), openPlatforms});
    }
    int sheetsOpenedByTap(const QString &name) { return ::sheetsOpenedByTap(*m_view, shownItem(name)); }
    static QRectF rectIn(QQuickItem *item, QQuickItem *frame)
    {
        return item ? item->mapRectToItem(frame, QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
    int m_logins = 0;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<ViewHarness> m_view;
};

QTEST_MAIN(VexRootTest)
#include "tst_vexroot.moc"
