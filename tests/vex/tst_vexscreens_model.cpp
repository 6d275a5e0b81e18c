// The Vex login screen and lobby over the real application model and module "Tavrin", as the
// app runs them: what the user sees after a tap comes from the model itself.

#include "AppModel.h"
#include "ModelFixture.h"
#include "QmlTypes.h"
#include "VexHarness.h"

#include <QDir>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class tst_VexScreensModel final : public QObject
{
    Q_OBJECT

private:
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<VexHarness> m_view;

    QQuickItem *load(const QString &qml)
    {
        m_view = std::make_unique<VexHarness>(*m_engine);
        QQuickItem *root = m_view->load(qml, 390, 2000);
        if (!root)
            qFatal("screen did not load");
        return root;
    }
    QQuickItem *item(const QString &name) { return m_view->item(name); }
    QString text(const QString &name) { return ViewHarness::text(item(name)); }

private slots:
    void initTestCase()
    {
        // A fresh device: no settings of an earlier run.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tavrin").removeRecursively();
        QmlTypes::createAppModel(ModelFixture::services());
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void cleanup() { m_view.reset(); }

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
