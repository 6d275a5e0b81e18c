// The Vex login screen and lobby over the real application model and module "Tavrin", as the
// app runs them: what the user sees after a tap comes from the model itself.

#include "AppModel.h"
#include "QmlTypes.h"
#include "ScreenSuite.h"
#include "VexHarness.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class tst_VexScreensModel final : public ModelScreenSuite<VexHarness>
{
    Q_OBJECT

private:
    QQuickItem *load(const QString &qml) { return ModelScreenSuite::load(qml, 390, 2000).root(); }

private slots:
    // An e-mail of blanks may be sent; the model's verdict marks the field and the button.
    void blankAddressIsRefusedByTheModel()
    {
        QQuickItem *root = load("VexLoginView {}");
        AppModel &model = QmlTypes::appModel();
        QVERIFY(model.loginRequired());
        QVERIFY(!ViewHarness::shown(item("loginNote")));
        root->setProperty("email", "   ");
        QVERIFY(item("sendButton")->isEnabled());
        m_view->tap(item("sendButton"));
        QCOMPARE(model.loginMessage(), QString("请输入有效邮箱"));
        QVERIFY(ViewHarness::shown(item("loginNote")));
        QCOMPARE(item("loginNote")->property("tone").toString(), QString("error"));
        QVERIFY(item("emailField")->property("invalid").toBool());
        QCOMPARE(text("sendButton"), QString("发送失败 · 重试"));
        QCOMPARE(item("sendButton")->property("tone").toString(), QString("error"));
        QVERIFY(!item("loginButton")->isEnabled()); // no code was sent
    }

    // A fresh model: unknown balance, nothing recording, no game entered yet; entering a game
    // through the lobby makes it the current and the last game.
    void lobbyOverTheModel()
    {
        AppModel &model = QmlTypes::appModel();
        load("VexContentView {}");
        QCOMPARE(text("accountChipText"), QString("算力 \u2014"));
        QVERIFY(ViewHarness::shown(item("firstUseCard")));
        QVERIFY(!ViewHarness::shown(item("resumeCard")));
        QVERIFY(model.openPlatforms().size() > 1);
        m_view->tap(item("gameTile_pineapple"));
        QCOMPARE(model.lastGameIDText(), QString("pineapple"));
        QCOMPARE(model.platform(), QString("ypk"));
        QCOMPARE(m_view->root()->property("path").toStringList(), QStringList{"game/pineapple"});
    }
};

QTEST_MAIN(tst_VexScreensModel)
#include "tst_vexscreens_model.moc"
