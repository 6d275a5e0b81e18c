// The login screen of the default edition against the model's test doubles: its buttons in every
// state, what a tap or a key passes on, and how it shows each login message.

#include "InfoDictionary.h"
#include "ViewsSuite.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsLoginTest final : public ViewsSuite
{
    Q_OBJECT

private slots:
    void loginButtons_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("cooldown");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("sendEnabled");
        QTest::addColumn<bool>("loginEnabled");
        QTest::addColumn<QString>("sendTitle");
        QTest::newRow("empty") << false << false << 0 << "" << "" << false << false << "发送验证码";
        QTest::newRow("email only") << false << false << 0 << "a@b.cn" << "" << true << false << "发送验证码";
        QTest::newRow("not sent yet") << false << false << 0 << "a@b.cn" << "123456" << true << false << "发送验证码";
        QTest::newRow("sent, cooling") << false << true << 60 << "a@b.cn" << "123456" << false << true << "重发 60s";
        QTest::newRow("cooling down") << false << true << 7 << "a@b.cn" << "" << false << false << "重发 7s";
        QTest::newRow("busy") << true << true << 0 << "a@b.cn" << "123456" << false << false << "发送验证码";
        QTest::newRow("blank counts as filled") << false << true << 0 << " " << " " << true << true << "发送验证码";
    }
    void loginButtons()
    {
        QFETCH(bool, busy);
        QFETCH(bool, sent);
        QFETCH(int, cooldown);
        QFETCH(QString, email);
        QFETCH(QString, code);
        model().set("loginBusy", busy);
        model().set("verifyCodeSent", sent);
        model().set("verifyCodeCooldown", cooldown);
        load(QStringLiteral("LoginView { email: \"%1\"; code: \"%2\" }").arg(email, code));
        QCOMPARE(enabled("sendButton"), FETCHED(bool, sendEnabled) ? true : false);
        QTEST(enabled("loginButton"), "loginEnabled");
        QTEST(text("sendButton"), "sendTitle");
        QCOMPARE(shown("codeHint"), !sent);
        QCOMPARE(shown("loginSpinner"), busy);
        QTRY_VERIFY(model().calls.contains("refreshLoginState()"));
    }

    void loginTapsPassTextsAsTyped()
    {
        model().set("verifyCodeSent", true);
        load("LoginView {}");
        item("emailField")->setProperty("text", " A@B.cn ");
        QMetaObject::invokeMethod(item("emailField"), "textEdited");
        item("codeField")->setProperty("text", "0042");
        QMetaObject::invokeMethod(item("codeField"), "textEdited");
        m_view->settle();
        m_view->tap(item("sendButton"));
        m_view->tap(item("loginButton"));
        QVERIFY(model().calls.contains("sendVerifyCode( A@B.cn )"));
        QVERIFY(model().calls.contains("login( A@B.cn , 0042)"));
    }

    // The code box is as tall as the e-mail box (inset 13 on every edge), centred beside the
    // taller send button.
    void codeBoxHasItsOwnInset()
    {
        load("LoginView {}");
        QQuickItem *codeBox = item("codeField");
        QQuickItem *send = item("sendButton");
        QVERIFY(codeBox && send && item("emailField"));
        QCOMPARE(codeBox->height(), item("emailField")->height());
        QVERIFY(send->height() > codeBox->height());
        const QRectF box = codeBox->mapRectToScene(codeBox->boundingRect());
        const QRectF button = send->mapRectToScene(send->boundingRect());
        QCOMPARE(box.center().y(), button.center().y());
    }

    void returnInTheCodeField_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("login enabled") << true << QStringList{"login(a@b.cn, 0042)"};
        QTest::newRow("login disabled") << false << QStringList{};
    }
    // Return in the code field does what the login button does, when it is enabled.
    void returnInTheCodeField()
    {
        model().set("verifyCodeSent", FETCHED(bool, sent));
        load("LoginView { email: \"a@b.cn\"; code: \"0042\" }");
        model().calls.clear();
        m_view->tap(item("codeField"));
        QTest::keyClick(m_view->window(), Qt::Key_Return);
        m_view->settle();
        QTEST(model().calls, "calls");
    }

    // Tab walks the login screen in reading order over its enabled controls, round to the
    // first again, and Shift+Tab walks back; the focused control, and only it, shows its ring.
    void loginTabOrder_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<bool>("sent");
        // A key, then what has the focus after it; "start": the focus as the screen opens.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("fresh screen") << "LoginView {}" << false
                                      << QStringList{"start emailField", "Tab codeField", "Tab emailField",
                                                     "Backtab codeField", "Backtab emailField"};
        QTest::newRow("e-mail typed") << "LoginView { email: \"a@b.cn\" }" << false
                                      << QStringList{"start emailField", "Tab codeField", "Tab sendButton",
                                                     "Tab emailField", "Backtab sendButton", "Backtab codeField"};
        QTest::newRow("code sent, both typed") << "LoginView { email: \"a@b.cn\"; code: \"12\" }" << true
                                               << QStringList{"start codeField", "Tab sendButton", "Tab loginButton",
                                                              "Tab emailField", "Tab codeField", "Backtab emailField",
                                                              "Backtab loginButton", "Backtab sendButton",
                                                              "Backtab codeField"};
    }
    void loginTabOrder()
    {
        model().set("verifyCodeSent", FETCHED(bool, sent));
        load(FETCHED(QString, qml));
        const QStringList controls{"emailField", "codeField", "sendButton", "loginButton"};
        QStringList walked;
        for (const QString &step : FETCHED(QStringList, steps)) {
            const QString key = step.section(' ', 0, 0);
            if (key != "start")
                m_view->keys(key);
            const QString focused = m_view->focusedAmong(controls);
            walked << key + ' ' + focused;
            QStringList rings;
            for (const QString &name : controls)
                if (ViewHarness::shown(ViewHarness::within(item(name), "focusRing")))
                    rings << name;
            QCOMPARE(rings, QStringList{focused});
        }
        QTEST(walked, "steps");
    }

    // The keyboard alone logs in: what is typed lands in the field that has the focus (from the
    // start, or after a Tab), Space presses the focused button (on "发送验证码" it moves on to
    // the code field), Return in the code field logs in (and in the e-mail field does nothing).
    void loginByKeyboard_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("typed from the start") << "LoginView {}" << false << QStringList{"a@b.cn", "Tab", "123"}
                                              << "a@b.cn" << "123" << QStringList{};
        QTest::newRow("Space on send") << "LoginView { email: \"a@b.cn\" }" << false
                                       << QStringList{"Tab", "Tab", "Space"} << "a@b.cn" << ""
                                       << QStringList{"sendVerifyCode(a@b.cn)"};
        // The code field takes the focus once the model says the code was sent (which this
        // double never says): until then what is typed does not go into it.
        QTest::newRow("Space on send, then digits before the answer") << "LoginView { email: \"a@b.cn\" }" << false
                                                      << QStringList{"Tab", "Tab", "Space", "123456"} << "a@b.cn"
                                                      << "" << QStringList{"sendVerifyCode(a@b.cn)"};
        // A code went out: the screen opens in the code field.
        QTest::newRow("Space on login") << "LoginView { email: \"a@b.cn\"; code: \"12\" }" << true
                                        << QStringList{"Tab", "Tab", "Space"} << "a@b.cn" << "12"
                                        << QStringList{"login(a@b.cn, 12)"};
        QTest::newRow("Return in the code field") << "LoginView {}" << true
                                                  << QStringList{"Backtab", "a@b.cn", "Tab", "0042", "Return"} << "a@b.cn"
                                                  << "0042" << QStringList{"login(a@b.cn, 0042)"};
        QTest::newRow("Return in the e-mail field") << "LoginView { code: \"12\" }" << true
                                                    << QStringList{"Backtab", "a@b.cn", "Return"} << "a@b.cn" << "12"
                                                    << QStringList{};
    }
    void loginByKeyboard()
    {
        model().set("verifyCodeSent", FETCHED(bool, sent));
        load(FETCHED(QString, qml));
        QTRY_VERIFY(model().calls.contains("refreshLoginState()"));
        model().calls.clear();
        for (const QString &keys : FETCHED(QStringList, keys))
            m_view->keys(keys);
        QTEST(m_view->root()->property("email").toString(), "email");
        QTEST(m_view->root()->property("code").toString(), "code");
        QTEST(model().calls, "calls");
    }

    void loginMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("lineShown");
        QTest::addColumn<QColor>("lineColor");
        QTest::addColumn<bool>("expiredSubtitle");
        QTest::newRow("prompt") << "登录你的账号" << false << kBad << false;
        QTest::newRow("empty") << "" << true << kBad << false;
        QTest::newRow("sent") << "验证码已发送至邮箱" << true << kOk << false;
        QTest::newRow("success") << "登录成功" << true << kOk << false;
        QTest::newRow("invalid mail") << "请输入有效邮箱" << true << kBad << false;
        // Failures of sending mention sending: they are failures all the same.
        QTest::newRow("send failed") << "验证码发送失败,请联系运营" << true << kBad << false;
        QTest::newRow("send too often") << "验证码发送过于频繁,稍后再试" << true << kBad << false;
        QTest::newRow("press send first") << "请先点「发送验证码」并填写收到的验证码" << true << kBad << false;
        // Only an expired login switches the subtitle.
        QTest::newRow("expired login") << "登录已过期，请重新登录" << true << kBad << true;
        QTest::newRow("expired code") << "验证码错误或已过期,请重新获取" << true << kBad << false;
    }
    void loginMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, expiredSubtitle);
        model().set("loginMessage", message);
        load("LoginView {}");
        QTEST(shown("loginMessage"), "lineShown");
        QCOMPARE(text("loginMessage"), message);
        QVERIFY(sameColor(colorOf(find("loginMessage")), FETCHED(QColor, lineColor)));
        QCOMPARE(text("subtitle"), expiredSubtitle ? QString("登录已过期，请重新登录") : QString("使用算力平台邮箱验证码登录"));
        QVERIFY(sameColor(colorOf(find("subtitle")), expiredSubtitle ? kBusy : kDim));
    }

    void loginShowsMarkupAsText()
    {
        model().set("loginMessage", "<b>服务端返回业务错误 code=7</b>");
        load("LoginView {}");
        QCOMPARE(find("loginMessage")->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // The app's name heads the panel in heavy type, not the blackest weight.
    void loginHeaderName()
    {
        load("LoginView {}");
        QCOMPARE(text("displayName"), InfoDictionary::main().string("CFBundleDisplayName").value_or(QString()));
        const QFont font = find("displayName")->property("font").value<QFont>();
        QCOMPARE(font.pixelSize(), 28);
        QCOMPARE(font.weight(), QFont::ExtraBold);
    }
};

QTEST_MAIN(ViewsLoginTest)
#include "tst_viewslogin.moc"
