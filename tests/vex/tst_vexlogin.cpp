// The Vex login screen offscreen against the test double of the model: how it shows each
// login message, the send and login buttons in every state, and what each action calls.

#include "VexSuite.h"

#include <QtQml/qqmlextensionplugin.h>

// Both statically linked plugins are imported so that the `VexLoginView {}` source given to
// `VexSuite::load` can resolve its type in this test binary.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class tst_VexLogin final : public VexSuite
{
    Q_OBJECT

private:
    // The width goes on to `VexSuite::load`. Most tests take the default of 390, while
    // `codeRowStacksWhenNarrow` passes 320 and 250 to reach the narrow layouts. Only the root item
    // of the loaded view is returned.
    QQuickItem *load(int width = 390) { return VexSuite::load(QStringLiteral("VexLoginView {}"), width).root(); }
    // Focus and key events have to reach the inner item named "textFieldEditor" and not the field
    // wrapper. Every focus check in this suite therefore asks the editor, while the field's own
    // "focused" and "invalid" properties are read from the wrapper.
    QQuickItem *editor(const QString &field) { return ViewHarness::within(item(field), "textFieldEditor"); }
    void type(const QString &field, const QString &text)
    {
        // The editor is focused and emptied first, so the field ends up holding exactly `text` and
        // not text left over from an earlier step.
        QQuickItem *input = editor(field);
        input->forceActiveFocus();
        input->setProperty("text", QString());
        // Each character goes as a separate key click on the window, so the text reaches the field
        // through the focused editor as a user's typing would. Only characters that `toLatin1`
        // maps can be sent this way.
        for (const QChar c : text)
            QTest::keyClick(m_view->window(), c.toLatin1());
        // Settling lets the typed text propagate to the root's `email` and `code` properties
        // before the caller reads them.
        m_view->settle();
    }

private slots:
    // This runs before every test function and data row. It resets the model double and then marks
    // a login as required, so each case starts on a logged-out screen with an empty call log.
    void init()
    {
        reset();
        model().set("loginRequired", true);
    }

    void freshScreen()
    {
        load();
        // The check waits until the log holds exactly one call. The screen refreshes the login
        // state as it appears, and it makes no other model call on its own.
        QTRY_COMPARE(model().calls, QStringList{"refreshLoginState()"});
        QVERIFY(!shown("expiredBanner"));
        QVERIFY(!shown("loginNote"));
        QVERIFY(shown("sendFirstHint"));
        QCOMPARE(text("sendFirstHint"), QString("请先点「发送验证码」，收到邮件后再填写登录"));
        // On a fresh screen both buttons start disabled, because the e-mail is empty and no code
        // has been sent. The `buttons` rows show what enables each one.
        QVERIFY(!item("sendButton")->isEnabled());
        QVERIFY(!item("loginButton")->isEnabled());
        QCOMPARE(text("sendButton"), QString("发送验证码"));
        QCOMPARE(text("loginButton"), QString("登录"));
        QCOMPARE(text("displayName"), QString("Tavrin"));
        QCOMPARE(text("versionLine"), QString("版本 1.0.0"));
        // The version line sits at the bottom of a tall screen.
        QQuickItem *version = item("versionLine");
        // The bottom edge of the version line must map below scene y 824, that is, within the last
        // 20 of 844.
        QVERIFY(version->mapToScene(QPointF(0, version->height())).y() > 844 - 20);
    }

    // Where each message lands: the expiry banner, a note line in its tone, an invalid field.
    void messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<QString>("noteTone"); // "": no note line
        QTest::addColumn<bool>("emailInvalid");
        QTest::addColumn<bool>("codeInvalid");
        QTest::newRow("login required") << "登录你的账号" << false << "" << false << false;
        QTest::newRow("token valid") << "登录凭证有效" << false << "" << false << false;
        QTest::newRow("logged out") << "已退出登录" << false << "neutral" << false << false;
        QTest::newRow("expired") << "登录已过期，请重新登录" << true << "" << false << false;
        QTest::newRow("about to expire") << "登录即将到期，请重新登录" << false << "neutral" << false << false;
        QTest::newRow("code sent") << "验证码已发送至邮箱" << false << "success" << false << false;
        QTest::newRow("invalid e-mail") << "请输入有效邮箱" << false << "error" << true << false;
        QTest::newRow("wrong code") << "验证码错误或已过期,请重新获取" << false << "error" << false << true;
        QTest::newRow("other failure") << "网络不可达或响应异常" << false << "error" << false << false;
        QTest::newRow("binding failure") << "设备绑定失败：机器已绑定" << false << "error" << false << false;
    }
    void messages()
    {
        QFETCH(QString, message);
        QFETCH(QString, noteTone);
        load();
        model().set("loginMessage", message);
        // `QTEST` compares the value with the row's "banner" column. Only the "expired" row
        // expects the banner.
        QTEST(shown("expiredBanner"), "banner");
        // The banner's fixed title, detail and warning tone are checked only when it shows. Its
        // text does not repeat the model's message.
        if (shown("expiredBanner")) {
            QCOMPARE(item("expiredBanner")->property("title").toString(), QString("登录已过期"));
            QCOMPARE(item("expiredBanner")->property("detail").toString(), QString("重新获取验证码并登录后即可继续使用。"));
            QCOMPARE(item("expiredBanner")->property("tone").toString(), QString("warning"));
        }
        // A message takes a note line only when its row names a tone. "login required" and "token
        // valid" show neither a note nor the banner. The expired message goes to the banner and
        // gets no note.
        QCOMPARE(shown("loginNote"), !noteTone.isEmpty());
        if (!noteTone.isEmpty()) {
            QCOMPARE(item("loginNote")->property("tone").toString(), noteTone);
            QCOMPARE(item("loginNote")->property("text").toString(), message);
        }
        // Only the invalid e-mail message marks the e-mail field invalid, and only the wrong code
        // message marks the code field. Network and binding failures mark neither field.
        QTEST(item("emailField")->property("invalid").toBool(), "emailInvalid");
        QTEST(item("codeField")->property("invalid").toBool(), "codeInvalid");
    }

    void buttons_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("lastAction");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("cooldown");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sendEnabled");
        QTest::addColumn<QString>("sendTitle");
        QTest::addColumn<QString>("sendTone");
        QTest::addColumn<bool>("loginEnabled");
        QTest::addColumn<QString>("loginTitle");
        QTest::addColumn<bool>("loginBusy");

        // Every row whose outcome is not yet shown uses this message.
        const QString idle = "登录你的账号";
        QTest::newRow("e-mail typed") << false << "" << false << 0 << "a@b.cn" << "" << idle
                                      << true << "发送验证码" << "info" << false << "登录" << false;
        // Two spaces enable the send button just as a real address does. The button's enabled
        // state does not trim the e-mail.
        QTest::newRow("blanks count as typed") << false << "" << false << 0 << "  " << "" << idle
                                               << true << "发送验证码" << "info" << false << "登录" << false;
        // The view's "lastAction" decides which button the model's busy flag belongs to. Here the
        // busy flag is for sending, so only the send button reads "发送中…", and the login title
        // stays as it is.
        QTest::newRow("sending") << true << "send" << false << 0 << "a@b.cn" << "" << idle
                                 << false << "发送中…" << "" << false << "登录" << false;
        // While the cooldown counts, send stays disabled, and its title shows the seconds left: 60
        // gives "60 秒后重发" and 59 gives "59 秒后重发".
        QTest::newRow("cooling down") << false << "send" << true << 60 << "a@b.cn" << "" << "验证码已发送至邮箱"
                                      << false << "60 秒后重发" << "" << false << "登录" << false;
        QTest::newRow("code typed") << false << "send" << true << 59 << "a@b.cn" << "123456" << "验证码已发送至邮箱"
                                    << false << "59 秒后重发" << "" << true << "登录" << false;
        // Once the code was sent and the cooldown reaches 0, send is enabled again with its plain
        // title and the "info" tone.
        QTest::newRow("cooldown over") << false << "send" << true << 0 << "a@b.cn" << "123456" << "验证码已发送至邮箱"
                                       << true << "发送验证码" << "info" << true << "登录" << false;
        // A failed send with no cooldown asks for a retry in the "error" tone, and it stays
        // enabled even with a blank e-mail.
        QTest::newRow("send failed") << false << "send" << false << 0 << "  " << "" << "请输入有效邮箱"
                                     << true << "发送失败 · 重试" << "error" << false << "登录" << false;
        // The same kind of failure during a cooldown shows the countdown instead of the retry
        // title. In these rows the cooldown wins over the failure.
        QTest::newRow("send failed, cooling down") << false << "send" << true << 30 << "a@b.cn" << "" << "网络不可达或响应异常"
                                                   << false << "30 秒后重发" << "" << false << "登录" << false;
        // When busy belongs to the login, the login button reads "登录中…" and shows its spinner,
        // while the send button keeps its countdown.
        QTest::newRow("logging in") << true << "login" << true << 20 << "a@b.cn" << "123456" << "验证码已发送至邮箱"
                                    << false << "20 秒后重发" << "" << false << "登录中…" << true;
        // A one-character code is enough to re-enable login after a refusal. In these rows login
        // is enabled only where a code was sent, a code is typed and nothing is busy.
        QTest::newRow("login refused") << false << "login" << true << 0 << "a@b.cn" << "1" << "验证码错误或已过期,请重新获取"
                                       << true << "发送验证码" << "info" << true << "登录" << false;
    }
    void buttons()
    {
        QFETCH(bool, busy);
        QFETCH(QString, lastAction);
        QFETCH(bool, sent);
        QFETCH(int, cooldown);
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QQuickItem *root = load();
        // The view's own properties are set first and the model's after. Each assertion then
        // checks the state that all of them produce together.
        root->setProperty("email", email);
        root->setProperty("code", code);
        root->setProperty("lastAction", lastAction);
        model().set("loginBusy", busy);
        model().set("verifyCodeSent", sent);
        model().set("verifyCodeCooldown", cooldown);
        model().set("loginMessage", message);

        QQuickItem *send = item("sendButton");
        QTEST(send->isEnabled(), "sendEnabled");
        QTEST(ViewHarness::text(send), "sendTitle");
        QTEST(send->property("tone").toString(), "sendTone");
        // The accessible name follows the visible send title in every state, for example "60 秒后重发"
        // while cooling down.
        QCOMPARE(ViewHarness::attached(send, "Accessible.name").toString(), ViewHarness::text(send));
        QQuickItem *login = item("loginButton");
        QTEST(login->isEnabled(), "loginEnabled");
        QTEST(ViewHarness::text(login), "loginTitle");
        QTEST(login->property("busy").toBool(), "loginBusy");
        QTEST(shown("loginSpinner"), "loginBusy");
        // The send-first hint shows exactly while the model says no code was sent.
        QCOMPARE(shown("sendFirstHint"), !sent);
    }

    // Both fields go to the model as typed; only the login clears the focus.
    void actions()
    {
        QQuickItem *root = load();
        type("emailField", " a@b.cn");
        QCOMPARE(root->property("email").toString(), QString(" a@b.cn"));
        QTest::keyClick(m_view->window(), Qt::Key_Return); // on to the code field
        QVERIFY(editor("codeField")->hasActiveFocus());
        QVERIFY(item("codeField")->property("focused").toBool());
        QVERIFY(!item("emailField")->property("focused").toBool());

        m_view->tap(item("sendButton"));
        // The double logs calls as text. The e-mail is passed to it as typed, space included.
        QCOMPARE(model().calls.last(), QString("sendVerifyCode( a@b.cn)"));
        QCOMPARE(root->property("lastAction").toString(), QString("send"));
        QVERIFY(editor("codeField")->hasActiveFocus()); // the send leaves the focus alone

        // Marking the code as sent lets the typed code enable the login button for the tap below.
        model().set("verifyCodeSent", true);
        type("codeField", "12 34");
        QCOMPARE(root->property("code").toString(), QString("12 34"));
        m_view->tap(item("loginButton"));
        QCOMPARE(model().calls.last(), QString("login( a@b.cn, 12 34)"));
        QCOMPARE(root->property("lastAction").toString(), QString("login"));
        // Tapping login takes the focus off the code editor, while the earlier send tap left it in
        // place.
        QVERIFY(!editor("codeField")->hasActiveFocus());
    }

    // Tab walks the screen in reading order over its enabled fields and buttons, round to the
    // first again, and Shift+Tab walks back; the focused control, and only it, shows its focus
    // (a field its focused chrome, a button its ring).
    void tabOrder_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<bool>("sent");
        // A key, then what has the focus after it; "start": the focus as the screen opens.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("fresh screen") << "VexLoginView {}" << false
                                      << QStringList{"start emailField", "Tab codeField", "Tab emailField",
                                                     "Backtab codeField", "Backtab emailField"};
        QTest::newRow("e-mail typed") << "VexLoginView { email: \"a@b.cn\" }" << false
                                      << QStringList{"start emailField", "Tab codeField", "Tab sendButton",
                                                     "Tab emailField", "Backtab sendButton", "Backtab codeField"};
        QTest::newRow("code sent, both typed") << "VexLoginView { email: \"a@b.cn\"; code: \"12\" }" << true
                                               << QStringList{"start codeField", "Tab sendButton", "Tab loginButton",
                                                              "Tab emailField", "Tab codeField", "Backtab emailField",
                                                              "Backtab loginButton", "Backtab sendButton",
                                                              "Backtab codeField"};
    }
    void tabOrder()
    {
        // The sent flag is set before loading because it decides where the focus starts: the code
        // field when a code was sent, the e-mail field otherwise.
        model().set("verifyCodeSent", FETCHED(bool, sent));
        VexSuite::load(FETCHED(QString, qml));
        // The controls are listed in reading order, and `focusedAmong` names whichever of them
        // holds the focus.
        const QStringList controls{"emailField", "codeField", "sendButton", "loginButton"};
        QStringList walked;
        for (const QString &step : FETCHED(QStringList, steps)) {
            // Only the key word is taken from each step. For example, "Tab codeField" gives "Tab",
            // and the expected focus is not used here.
            const QString key = step.section(' ', 0, 0);
            if (key != "start")
                m_view->keys(key);
            const QString focused = m_view->focusedAmong(controls);
            // The walk is rebuilt from the focus actually found. A mismatch then shows the whole
            // observed sequence against the "steps" column in one comparison.
            walked << key + ' ' + focused;
            QStringList showing;
            for (const QString &name : controls)
                if (item(name)->property("focused").toBool() || ViewHarness::shown(ViewHarness::within(item(name), "focusRing")))
                    showing << name;
            // Exactly one control shows its focus, and it is the one holding it.
            QCOMPARE(showing, QStringList{focused});
        }
        QTEST(walked, "steps");
    }

    // The keyboard alone logs in: what is typed lands in the field that has the focus (from the
    // start, or after a Tab), Return in the e-mail field moves on to the code field and in the
    // code field does nothing, Space presses the focused button (on "发送验证码" it moves on to
    // the code field).
    void byKeyboard_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("typed from the start") << "VexLoginView {}" << false << QStringList{"a@b.cn", "Tab", "123"}
                                              << "a@b.cn" << "123" << QStringList{};
        QTest::newRow("Return in the e-mail field") << "VexLoginView {}" << false
                                                    << QStringList{"a@b.cn", "Return", "456"} << "a@b.cn" << "456"
                                                    << QStringList{};
        // A code went out: the screen opens in the code field.
        QTest::newRow("Return in the code field") << "VexLoginView { email: \"a@b.cn\" }" << true
                                                  << QStringList{"12", "Return"} << "a@b.cn" << "12" << QStringList{};
        // Two Tabs from the e-mail field pass the code field and land on the send button. The
        // e-mail set in the QML source reaches the call without a leading space.
        QTest::newRow("Space on send") << "VexLoginView { email: \"a@b.cn\" }" << false
                                       << QStringList{"Tab", "Tab", "Space"} << "a@b.cn" << ""
                                       << QStringList{"sendVerifyCode(a@b.cn)"};
        // The code field takes the focus once the model says the code was sent (which this
        // double never says): until then what is typed does not go into it.
        QTest::newRow("Space on send, then digits before the answer") << "VexLoginView { email: \"a@b.cn\" }" << false
                                                      << QStringList{"Tab", "Tab", "Space", "123456"} << "a@b.cn"
                                                      << "" << QStringList{"sendVerifyCode(a@b.cn)"};
        // With a code sent, the screen opens in the code field. The two Tabs reach send and then
        // login, as in the "code sent, both typed" tab walk.
        QTest::newRow("Space on login") << "VexLoginView { email: \"a@b.cn\"; code: \"12\" }" << true
                                        << QStringList{"Tab", "Tab", "Space"} << "a@b.cn" << "12"
                                        << QStringList{"login(a@b.cn, 12)"};
    }
    void byKeyboard()
    {
        model().set("verifyCodeSent", FETCHED(bool, sent));
        QQuickItem *root = VexSuite::load(FETCHED(QString, qml)).root();
        // The appear refresh is awaited and then cleared from the log, so "calls" holds only what
        // the keys caused.
        QTRY_VERIFY(model().calls.contains("refreshLoginState()"));
        model().calls.clear();
        // Each entry, a key name or text to type, goes to `keys` in turn.
        for (const QString &keys : FETCHED(QStringList, keys))
            m_view->keys(keys);
        QTEST(root->property("email").toString(), "email");
        QTEST(root->property("code").toString(), "code");
        QTEST(model().calls, "calls");
    }

    void tapOnTheBackgroundHidesTheKeyboard()
    {
        load();
        editor("emailField")->forceActiveFocus();
        QVERIFY(editor("emailField")->hasActiveFocus());
        // The click lands at x 195, which is mid-width of the default 390, near the bottom of the
        // screen. It hits no field, and it should take the focus off the e-mail editor.
        QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, QPoint(195, 830));
        m_view->settle();
        QVERIFY(!editor("emailField")->hasActiveFocus());
    }

    // The code spreads its characters once it holds any.
    void codeLetterSpacing()
    {
        QQuickItem *root = load();
        // The font is read fresh on each call, so every comparison sees the spacing for the
        // current code.
        auto spacing = [this] { return editor("codeField")->property("font").value<QFont>().letterSpacing(); };
        QCOMPARE(spacing(), 0.0);
        // One character is enough to switch the spacing to 2, and clearing the code returns it to
        // 0.
        root->setProperty("code", "1");
        QCOMPARE(spacing(), 2.0);
        root->setProperty("code", "");
        QCOMPARE(spacing(), 0.0);
    }

    // Side by side on a phone; stacked, with the button across the width, when narrow.
    void codeRowStacksWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("phone") << 390 << false;
        // At 320 the field and button still fit side by side, given the minimum widths checked
        // below. 250 is the width at which they stack.
        QTest::newRow("narrow phone") << 320 << false;
        QTest::newRow("too narrow") << 250 << true;
    }
    void codeRowStacksWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        load(width);
        QQuickItem *field = item("codeField");
        QQuickItem *send = item("sendButton");
        const QPointF fieldAt = field->mapToScene(QPointF(0, 0));
        const QPointF sendAt = send->mapToScene(QPointF(0, 0));
        if (stacked) {
            // When stacked, the button starts at or below the field's bottom edge and spans the
            // same width.
            QVERIFY(sendAt.y() >= fieldAt.y() + field->height());
            QCOMPARE(send->width(), field->width());
        } else {
            // Side by side, both share a top edge, and neither is squeezed below 128 for the
            // button or 120 for the field.
            QCOMPARE(sendAt.y(), fieldAt.y());
            QVERIFY(send->width() >= 128);
            QVERIFY(field->width() >= 120);
        }
        // The button keeps a height of 50 in both layouts.
        QCOMPARE(send->height(), 50.0);
    }
};

QTEST_MAIN(tst_VexLogin)
#include "tst_vexlogin.moc"
