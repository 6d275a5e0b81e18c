// The application root (AppRoot.qml) of a Vex build over the real model, with the account,
// gateway and extension peers: the Vex login screen while logged out, the Vex root after a
// login, the account page's logout leading back to a fresh login screen (no note left from the
// logout), the status banners following their conditions on the lobby and the game page, one
// record tap opening the system broadcast sheet once on every page, and the lobby's games in
// order when the open platforms arrive from the gateway while the lobby shows.

#include "AppRootSuite.h"
#include "SheetCount.h"

#include <BroadcastPicker.h>

#include <AppModel.h>
#include <QmlTypes.h>

#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class VexRootTest final : public AppRootSuite
{
    Q_OBJECT

public:
    VexRootTest() : AppRootSuite({"vexContentView", "vexLobby", "vexGamePage", "vex-banners", "vexLoginView", "accountChip"}) {}

private slots:
    // The gateway opens the build's one platform until a test opens more.
    void initTestCase()
    {
        start(QStringLiteral("vexroot"), QStringLiteral("wpk"), {{QStringLiteral("TavrinBrand"), QStringLiteral("vex")}});
    }
    void cleanupTestCase() { finish(); }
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
        // The fresh login screen's appear refresh keeps the logout's message in its note.
        loginScreenUp();
        QCOMPARE(model.loginMessage(), QStringLiteral("已退出登录"));
        QCOMPARE(ViewHarness::text(m_view->shownItem("loginNote")), QStringLiteral("已退出登录"));
    }

    // Sent back to the login screen, the user sees and hears why: an expired login in the
    // expiry banner, any other message in the note.
    void sentBackWithItsMessage_data() { sentBackRows(); }
    void sentBackWithItsMessage()
    {
        QFETCH(QString, gatewayText);
        QFETCH(QString, message);
        const bool expired = message.contains(QStringLiteral("登录已过期"));
        checkSentBackWith(gatewayText, message, expired ? QStringLiteral("expiredBanner") : QStringLiteral("loginNote"),
                          expired ? QStringLiteral("登录已过期") : message);
    }

    void broadcastSheetShowsItsFocus() { checkSheetShowsItsFocus(); }
    // With the focus on the last row, above the bottom action bar, a banner that comes above it
    // leaves it in view.
    void focusStaysInViewAsBannerComes() { checkFocusStaysInViewAsBannerComes(QStringLiteral("feedbackRow")); }

    void lobbyFocusAfterLogin_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("by clicks") << false;
        QTest::newRow("by keys") << true;
    }
    void lobbyFocusAfterLogin()
    {
        QFETCH(bool, byKeys);
        checkLobbyFocusAfterLogin(byKeys);
    }

    void bannerFollowsItsCondition_data() { bannerOnScreenRows(); }
    void bannerFollowsItsCondition()
    {
        QFETCH(QString, banner);
        QFETCH(QString, screen);
        checkBannerFollows(banner, screen);
    }

    void bannersSitInThePageStack_data() { screenRows(); }
    void bannersSitInThePageStack()
    {
        QFETCH(QString, screen);
        checkBannersInThePageStack(screen);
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
    void logOut()
    {
        QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
        QTRY_VERIFY(m_view->item("vexLoginView"));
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
};

QTEST_MAIN(VexRootTest)
#include "tst_vexroot.moc"
