// The screens over the real application model and the real module "Tavrin", as the app runs
// them: what the user sees after each tap comes from the model itself.

#include "AppModel.h"
#include "QmlTypes.h"
#include "ScreenSuite.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the real QML screens against the one AppModel that QmlTypes::appModel() returns, so each
// check reads the state the screen itself changed. Both QML plugins are imported statically so
// that the harness can create LoginView, ContentView and GamePageView. Each test loads a screen
// and then acts on it by taps. Asynchronous steps such as a page push are awaited with QTRY or
// settle() before the next tap or check.
Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsModelTest final : public ModelScreenSuite<ViewHarness>
{
    Q_OBJECT

private:
    // Reads the root's "stack" property as a QObject and reports busy while atRest() says it is
    // not at rest. Tests wait on this so that no tap lands during a push or pop transition.
    bool stackBusy() { return !atRest(m_view->root()->property("stack").value<QObject *>()); }

private slots:
    void loginShowsTheModelsVerdict()
    {
        load("LoginView {}");
        AppModel &model = QmlTypes::appModel();
        QVERIFY(model.loginRequired());
        QCOMPARE(model.loginMessage(), QString("登录你的账号"));
        // The model already holds a message, yet the label starts hidden.
        QVERIFY(!ViewHarness::shown(item("loginMessage")));
        item("emailField")->setProperty("text", "not-an-address");
        // Assigning "text" does not emit textEdited, so the signal is emitted by hand to make the
        // view react as it does to typing.
        QMetaObject::invokeMethod(item("emailField"), "textEdited");
        m_view->settle();
        m_view->tap(item("sendButton"));
        // The address has no valid form, so the model's verdict replaces the prompt and the label
        // becomes visible.
        QCOMPARE(text("loginMessage"), QString("请输入有效邮箱"));
        QVERIFY(ViewHarness::shown(item("loginMessage")));
        // rgb() compares 8-bit channels, so float rounding in fromRgbF cannot fail the test.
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
        // The page appears only after an asynchronous push, so the check is retried.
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
        // Entering holdem after a ypk game moves the model's platform from "ypk" to "wpk".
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
        // Two nodes are chosen, and the second one is set to 6. The model's list then reads {2,
        // 6}, with the first node holding 2.
        m_view->tap(ViewHarness::within(item("node_1"), "value_6"));
        m_view->tap(item("doneButton"));
        QTRY_VERIFY(!item("squidMultiplierSheet"));
        QCOMPARE(model.squidManualInfo().multipliers, (QVariantList{2, 6}));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("multiplierRow"), "rowCaption")), QString("仅翻倍 · 2 个节点"));
    }
};

QTEST_MAIN(ViewsModelTest)
#include "tst_views_model.moc"
