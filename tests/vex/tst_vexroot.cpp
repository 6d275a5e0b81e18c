// The application root (AppRoot.qml) of a Vex build over the real model, with the account,
// gateway and extension peers: the Vex login screen while logged out, the Vex root after a
// login, the account page's logout leading back to a fresh login screen (no note left from the
// logout), and the status banners following their conditions on the lobby and the game page.

#include "ModelFixture.h"
#include "StatusBannerConditions.h"
#include "ViewHarness.h"

#include <AccountPeerProcess.h>
#include <GatewayPeerProcess.h>

#include <AppModel.h>
#include <GameCatalog.h>
#include <QmlTypes.h>

#include <QQmlEngine>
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
        QVERIFY(m_gateway.start());
        m_loopbackPort = freePort();
        QHash<QString, QString> settings = buildSettings(QStringLiteral("vexroot"), m_gateway.port(), m_account.port(),
                                                         m_loopbackPort);
        settings.insert(QStringLiteral("TavrinBrand"), QStringLiteral("vex"));
        install(settings);
        reset();
        GameCatalog::setOpenPlatformKeys(GameCatalog::parse(QStringLiteral("wpk,aa,ypk,hh")));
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

    void loginLeadsToTheVexRootAndLogoutBack()
    {
        AppModel &model = QmlTypes::appModel();
        QVERIFY(model.loginRequired());
        QVERIFY(m_view->item("vexLoginView"));
        QVERIFY(!m_view->item("loginView"));

        const QString email = QStringLiteral("vex-root@example.com");
        const qsizetype from = m_account.lines().size();
        model.sendVerifyCode(email);
        const std::optional<QString> code = m_account.waitForCode(email, from);
        QVERIFY(code.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(model.verifyCodeSent(), 10000);
        model.login(email, *code);
        QTRY_VERIFY_WITH_TIMEOUT(!model.loginRequired(), 10000);
        QTRY_VERIFY(m_view->item("vexContentView"));
        QVERIFY(m_view->item("vexLobby"));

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

private:
    // A fresh lobby: logged out first when still logged in.
    void logInAfresh()
    {
        AppModel &model = QmlTypes::appModel();
        if (!model.loginRequired())
            model.requireLogin(QStringLiteral("已退出登录"));
        const QString email = QStringLiteral("vex-banners-%1@example.com").arg(++m_logins);
        const qsizetype from = m_account.lines().size();
        model.sendVerifyCode(email);
        const std::optional<QString> code = m_account.waitForCode(email, from);
        QVERIFY(code.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(model.verifyCodeSent(), 10000);
        model.login(email, *code);
        QTRY_VERIFY_WITH_TIMEOUT(!model.loginRequired(), 10000);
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

    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
    int m_logins = 0;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<ViewHarness> m_view;
};

QTEST_MAIN(VexRootTest)
#include "tst_vexroot.moc"
