// The application root (AppRoot.qml) of a Vex build over the real model and the account peer:
// the Vex login screen while logged out, the Vex root after a login, and the account page's
// logout leading back to a fresh login screen (no note left from the logout).

#include "ModelFixture.h"
#include "ViewHarness.h"

#include <AccountPeerProcess.h>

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
        QHash<QString, QString> settings = buildSettings(QStringLiteral("vexroot"), freePort(), m_account.port(), freePort());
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

private:
    AccountPeerProcess m_account;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<ViewHarness> m_view;
};

QTEST_MAIN(VexRootTest)
#include "tst_vexroot.moc"
