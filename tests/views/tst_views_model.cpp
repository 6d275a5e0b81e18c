// The screens over the real application model and the real module "Tavrin", as the app runs
// them: what the user sees after each tap comes from the model itself.

#include "AppModel.h"
#include "ModelFixture.h"
#include "QmlTypes.h"
#include "ViewHarness.h"

#include <QDir>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsModelTest final : public QObject
{
    Q_OBJECT

private:
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<ViewHarness> m_view;

    ViewHarness &load(const QString &qml)
    {
        m_view = std::make_unique<ViewHarness>(*m_engine);
        if (!m_view->load(qml))
            qFatal("screen did not load");
        return *m_view;
    }
    QQuickItem *item(const QString &name) { return m_view->item(name); }
    QString text(const QString &name) { return ViewHarness::text(m_view->find(name)); }
    bool stackBusy() { return m_view->root()->property("stack").value<QObject *>()->property("busy").toBool(); }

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

    void loginShowsTheModelsVerdict()
    {
        load("LoginView {}");
        AppModel &model = QmlTypes::appModel();
        QVERIFY(model.loginRequired());
        QCOMPARE(model.loginMessage(), QString("登录你的账号"));
        QVERIFY(!ViewHarness::shown(item("loginMessage")));
        item("emailField")->setProperty("text", "not-an-address");
        QMetaObject::invokeMethod(item("emailField"), "textEdited");
        m_view->settle();
        m_view->tap(item("sendButton"));
        QCOMPARE(text("loginMessage"), QString("请输入有效邮箱"));
        QVERIFY(ViewHarness::shown(item("loginMessage")));
        QCOMPARE(item("loginMessage")->property("color").value<QColor>().rgb(), QColor::fromRgbF(0.85, 0.28, 0.28).rgb());
        QVERIFY(!item("loginButton")->isEnabled()); // no code was sent
    }

    void lobbyEntersAGameThroughTheModel()
    {
        AppModel &model = QmlTypes::appModel();
        load("ContentView {}");
        QCOMPARE(text("gamesIntro"), QString("四个平台共用当前账号,切换不用重新登录。"));
        QVERIFY(!ViewHarness::shown(item("serverBanner")));
        m_view->tap(item("gameCell_pineapple"));
        QTRY_VERIFY(item("gamePage"));
        QCOMPARE(model.platform(), QString("ypk"));
        QCOMPARE(model.lastGameIDText(), QString("pineapple"));
        QVERIFY(!ViewHarness::shown(item("squidSettingsCard")));
        QTRY_VERIFY(!stackBusy()); // taps wait for the push transition, as a finger does
        m_view->tap(item("backButton"));
        QTRY_VERIFY(!item("gamePage"));
        // Back in the lobby the pineapple game is the one to resume.
        QVERIFY(ViewHarness::shown(item("resumeCard")));
        QCOMPARE(text("resumeTitle"), QString("大菠萝 · 鱼扑克"));
        QTRY_VERIFY(!stackBusy());
        m_view->tap(item("gameCell_holdem"));
        QTRY_VERIFY(item("gamePage"));
        QCOMPARE(model.platform(), QString("wpk"));
    }

    void adviceAndSquidChoicesReachTheModel()
    {
        AppModel &model = QmlTypes::appModel();
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        m_view->tap(item("adviceOption_heronx"));
        QCOMPARE(model.selectedAdviceModelRaw(), QString("heronx"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("adviceOption_heronx"), "optionBadge")), QString("已选择"));
        QVERIFY(!ViewHarness::shown(item("adviceModelPending")));

        m_view->tap(item("multiplierRow"));
        QTRY_VERIFY(item("squidMultiplierSheet"));
        m_view->tap(item("count_2"));
        m_view->tap(ViewHarness::within(item("node_1"), "value_6"));
        m_view->tap(item("doneButton"));
        QTRY_VERIFY(!item("squidMultiplierSheet"));
        QCOMPARE(model.squidManualInfo().multipliers, (QVariantList{2, 6}));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("multiplierRow"), "rowCaption")), QString("仅翻倍 · 2 个节点"));
    }
};

QTEST_MAIN(ViewsModelTest)
#include "tst_views_model.moc"
