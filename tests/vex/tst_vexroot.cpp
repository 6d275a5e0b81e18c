// The application root (AppRoot.qml) of a Vex build over the real model, with the account,
// gateway and extension peers: the Vex login screen while logged out, the Vex root after a
// login, the account page's logout leading back to a fresh login screen (no note left from the
// logout), and the status banners following their conditions on the lobby and the game page.

#include "AppRootSuite.h"

#include <AppModel.h>
#include <QmlTypes.h>

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class VexRootTest final : public AppRootSuite
{
    Q_OBJECT

public:
    VexRootTest() : AppRootSuite({"vexContentView", "vexLobby", "vexGamePage", "enterGame", "vex-banners"}) {}

private slots:
    void initTestCase() { start(QStringLiteral("vexroot"), {{QStringLiteral("TavrinBrand"), QStringLiteral("vex")}}); }
    void cleanupTestCase() { finish(); }

    void loginLeadsToTheVexRootAndLogoutBack()
    {
        AppModel &model = QmlTypes::appModel();
        QVERIFY(model.loginRequired());
        QVERIFY(m_view->item("vexLoginView"));
        QVERIFY(!m_view->item("loginView"));

        const QString email = QStringLiteral("vex-root@example.com");
        logIn(email);
        if (QTest::currentTestFailed())
            return;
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
};

QTEST_MAIN(VexRootTest)
#include "tst_vexroot.moc"
