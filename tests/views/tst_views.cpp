// Screens of the default edition, offscreen, against test doubles of the model and services:
// what the user sees and what each tap calls.

#include "BroadcastPicker.h"
#include "BroadcastPickerView.h"
#include "BroadcastSheet.h"
#include "Clock.h"
#include "InfoDictionary.h"
#include "QmlTypes.h"
#include "ScreenSuite.h"
#include "TestClock.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QRawFont>
#include <QRegularExpression>
#include <QClipboard>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <QtQml/qqmlextensionplugin.h>

// Links in the plugin of the statically built views module, so the engine can resolve the screen
// types that load() names in its QML snippets.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

namespace {
QColor colorOf(const QObject *o) { return o->property("color").value<QColor>(); }
// Takes channel fractions from 0 to 1, not 0–255.
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(r, g, b); }
// Reference colours the screens are compared against. sameColor allows 0.01 per channel, so the
// screens' own values must match these to within that tolerance.
const QColor kOk = rgb(0.10, 0.72, 0.42);
const QColor kBad = rgb(0.85, 0.28, 0.28);
const QColor kBusy = rgb(0.95, 0.62, 0.11);
const QColor kAmber = rgb(1.0, 0.76, 0.20);
const QColor kDim(169, 157, 141);
const QColor kAccent(201, 164, 114);
// Compares only red, green and blue, within 0.01 of the 0–1 range (about 2.5 steps of 255). Alpha
// is checked separately where it matters.
bool sameColor(const QColor &a, const QColor &b)
{
    return qAbs(a.redF() - b.redF()) < 0.01 && qAbs(a.greenF() - b.greenF()) < 0.01 && qAbs(a.blueF() - b.blueF()) < 0.01;
}

// The operations a type offers to QML ("result name(arguments)"), declared by the type itself.
QStringList invokables(const QMetaObject &meta)
{
    QStringList out;
    // Starting at methodOffset leaves out everything inherited, so QObject's own methods never
    // show up in the comparison.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // Keeps plain invokable methods and leaves out signals, slots and constructors. The Cloned
        // test drops the extra entries moc makes for default arguments, so such a method is listed
        // once.
        if (method.methodType() == QMetaMethod::Method && !(method.attributes() & QMetaMethod::Cloned))
            out << QString::fromLatin1(method.typeName()) + QLatin1Char(' ') + QString::fromLatin1(method.methodSignature());
    }
    // Sorting makes the comparison independent of declaration order.
    out.sort();
    return out;
}

// The properties a type declares itself ("type name").
QStringList properties(const QMetaObject &meta)
{
    QStringList out;
    // Like invokables, this starts at the type's own offset, so only the properties the type
    // declares itself are listed.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        out << QString::fromLatin1(meta.property(i).typeName()) + QLatin1Char(' ') + QString::fromLatin1(meta.property(i).name());
    out.sort();
    return out;
}

} // namespace

// Built on the suite's fake model, fake services and view harness. init() resets them before each
// test and cleanup() finishes the view, so every test loads its screen against fresh doubles.
class ViewsTest final : public FakeScreenSuite<ViewHarness>
{
    Q_OBJECT

private:
    // Returns false when no item has that name, so a missing control fails the comparison instead
    // of dereferencing null.
    bool enabled(const QString &name) { return find(name) && find(name)->property("enabled").toBool(); }

private slots:
    void initTestCase() { start(); }
    void init() { reset(); }
    void cleanup()
    {
        finish();
        // Tests that press the broadcast picker leave the shared sheet shown; hiding it keeps it
        // from covering the next test's window.
        BroadcastSheet::shared().hide();
    }

    // --- Symbols -----------------------------------------------------------------------

    // Every system symbol name the screens of both editions use draws a glyph of the bundled
    // icon font, or is one of the few that Symbol draws itself.
    void symbolsAreMapped()
    {
        // A set, so a name used in several files is loaded and checked only once.
        QSet<QString> names;
        // Dotted names anywhere, and one-word names given to a symbol or name property.
        const QRegularExpression literal(QStringLiteral(
            "\"([a-z]+(?:\\.[a-z0-9]+)+)\"|\\b(?:symbol|name)\\s*:\\s*\"([a-z]+)\""));
        // TAVRIN_VIEWS_DIR is the source folder of the QML files; every file in it and below is
        // scanned.
        QDirIterator files(QStringLiteral(TAVRIN_VIEWS_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Each match captured either a dotted name (group 1) or a one-word name given to a
            // symbol or name property (group 2), never both.
            for (const auto &match : literal.globalMatch(QString::fromUtf8(file.readAll())))
                names << (match.hasCaptured(1) ? match.captured(1) : match.captured(2));
        }
        // These three names are known to occur. Checking for them ensures the pattern actually
        // finds names of each kind, so an empty scan cannot pass.
        QVERIFY(names.contains("exclamationmark.triangle.fill"));
        QVERIFY(names.contains("arrow.triangle.2.circlepath")); // a Vex one
        QVERIFY(names.contains("bolt")); // a one-word name
        // The bundled icon font is loaded from resources at 16 px; only its character coverage
        // matters here.
        QRawFont font(QStringLiteral(":/qt/qml/Tavrin/Views/fonts/materialdesignicons-webfont.ttf"), 16);
        QVERIFY(font.isValid());
        for (const QString &name : std::as_const(names)) {
            load(QStringLiteral("Symbol { name: \"%1\" }").arg(name));
            // mapped is false for a name that Symbol knows nothing about, whether or not a glyph
            // exists.
            QVERIFY2(m_view->root()->property("mapped").toBool(), qPrintable("unmapped symbol " + name));
            if (m_view->root()->property("drawn").toBool())
                continue; // drawn by Symbol itself (the Vex kit suite checks the drawing)
            // For a font glyph, the symbol's text is the glyph's character.
            const QString glyph = ViewHarness::text(m_view->root());
            // value(0) gives 0 for an empty text instead of reading out of range, so a symbol with
            // no text fails this check.
            QVERIFY2(font.supportsCharacter(glyph.toUcs4().value(0)), qPrintable("no glyph for " + name));
        }
    }

    // --- Test doubles -------------------------------------------------------------------

    // The doubles offer what the real types offer to the screens, no more and no less.
    void doublesFollowTheRealTypes()
    {
        // The model's property names come from AppModel's meta-object; the fake's come from the
        // keys of its value map, since the fake keeps its properties as map entries.
        QStringList modelProperties;
        for (int i = AppModel::staticMetaObject.propertyOffset(); i < AppModel::staticMetaObject.propertyCount(); ++i)
            modelProperties << QString::fromLatin1(AppModel::staticMetaObject.property(i).name());
        modelProperties.sort();
        QStringList fakeProperties = model().keys();
        fakeProperties.sort();
        // Only names are compared for the model; for the heads-up display double, both types and
        // names are compared.
        QCOMPARE(fakeProperties, modelProperties);
        QCOMPARE(invokables(FakeAppModel::staticMetaObject), invokables(AppModel::staticMetaObject));
        QCOMPARE(properties(FakeRemoteHUD::staticMetaObject), properties(RemoteHUD::staticMetaObject));
        QCOMPARE(invokables(FakeRemoteHUD::staticMetaObject), invokables(RemoteHUD::staticMetaObject));
        QCOMPARE(invokables(FakeDiagFile::staticMetaObject), invokables(DiagFileQml::staticMetaObject));
    }

    // --- Login screen -------------------------------------------------------------------

    void loginButtons_data()
    {
        // Each row gives the model's login state, the texts in the two fields, and the expected
        // state of both buttons and the send label.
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
        // A typed code is not enough: the login button stays disabled until a code has been sent.
        QTest::newRow("not sent yet") << false << false << 0 << "a@b.cn" << "123456" << true << false << "发送验证码";
        // While the cooldown runs, sending is disabled and the label counts down the seconds; here
        // 60 gives a label ending in "60s".
        QTest::newRow("sent, cooling") << false << true << 60 << "a@b.cn" << "123456" << false << true << "重发 60s";
        QTest::newRow("cooling down") << false << true << 7 << "a@b.cn" << "" << false << false << "重发 7s";
        // A login request in flight disables both buttons, whatever has been typed.
        QTest::newRow("busy") << true << true << 0 << "a@b.cn" << "123456" << false << false << "发送验证码";
        // A single space counts as filled: the screen checks for an empty text, not a trimmed one.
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
        // Both texts are set as properties of the view when it is created, without any typing.
        load(QStringLiteral("LoginView { email: \"%1\"; code: \"%2\" }").arg(email, code));
        QCOMPARE(enabled("sendButton"), FETCHED(bool, sendEnabled) ? true : false);
        QTEST(enabled("loginButton"), "loginEnabled");
        QTEST(text("sendButton"), "sendTitle");
        // The hint under the code field shows only until a code has been sent.
        QCOMPARE(shown("codeHint"), !sent);
        QCOMPARE(shown("loginSpinner"), busy);
        // Loading the screen asks the model to refresh the login state; QTRY waits, since the call
        // may come after load() returns.
        QTRY_VERIFY(model().calls.contains("refreshLoginState()"));
    }

    // What the user typed is passed to the model exactly as typed, with surrounding spaces and
    // letter case kept.
    void loginTapsPassTextsAsTyped()
    {
        model().set("verifyCodeSent", true);
        load("LoginView {}");
        // Setting the text alone does not emit textEdited; invoking it runs the screen's handler
        // as if the user had typed.
        item("emailField")->setProperty("text", " A@B.cn ");
        QMetaObject::invokeMethod(item("emailField"), "textEdited");
        item("codeField")->setProperty("text", "0042");
        QMetaObject::invokeMethod(item("codeField"), "textEdited");
        // Lets the bindings update so the buttons see the new texts before they are tapped.
        m_view->settle();
        m_view->tap(item("sendButton"));
        m_view->tap(item("loginButton"));
        // The spaces around the e-mail address are still there in the call: nothing is trimmed on
        // the way to the model.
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
        // Compared in scene coordinates, since the two items have different parents.
        QCOMPARE(box.center().y(), button.center().y());
    }

    void returnInTheCodeField_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("calls");
        // With a code sent and both fields filled, Return produces the same single login call as
        // the button.
        QTest::newRow("login enabled") << true << QStringList{"login(a@b.cn, 0042)"};
        QTest::newRow("login disabled") << false << QStringList{};
    }
    // Return in the code field does what the login button does, when it is enabled.
    void returnInTheCodeField()
    {
        model().set("verifyCodeSent", FETCHED(bool, sent));
        load("LoginView { email: \"a@b.cn\"; code: \"0042\" }");
        // Clears the refresh call made when the screen loaded, so only the calls caused by Return
        // are compared.
        model().calls.clear();
        // The tap gives the code field the focus, so the Return below is delivered to it.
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
        // Each step is written as "key focusedItem"; the test builds the same strings from what
        // really happened.
        QTest::addColumn<QStringList>("steps"); // a key, then what has the focus after it
        // With no e-mail typed, both buttons are disabled and Tab skips them, so it cycles between
        // the two fields.
        QTest::newRow("fresh screen") << "LoginView {}" << false
                                      << QStringList{"Tab emailField", "Tab codeField", "Tab emailField",
                                                     "Backtab codeField", "Backtab emailField"};
        // A typed e-mail enables sending, while login stays disabled until a code is sent, so the
        // cycle has three stops.
        QTest::newRow("e-mail typed") << "LoginView { email: \"a@b.cn\" }" << false
                                      << QStringList{"Tab emailField", "Tab codeField", "Tab sendButton", "Tab emailField",
                                                     "Backtab sendButton", "Backtab codeField"};
        // With a code sent and both fields filled, all four controls are in the cycle; Backtab
        // walks them in reverse.
        QTest::newRow("code sent, both typed") << "LoginView { email: \"a@b.cn\"; code: \"12\" }" << true
                                               << QStringList{"Tab emailField", "Tab codeField", "Tab sendButton",
                                                              "Tab loginButton", "Tab emailField", "Backtab loginButton",
                                                              "Backtab sendButton", "Backtab codeField", "Backtab emailField"};
    }
    void loginTabOrder()
    {
        model().set("verifyCodeSent", FETCHED(bool, sent));
        load(FETCHED(QString, qml));
        const QStringList controls{"emailField", "codeField", "sendButton", "loginButton"};
        QStringList walked;
        for (const QString &step : FETCHED(QStringList, steps)) {
            // Only the key part of the step is pressed; the expected focus is checked through the
            // walked list at the end.
            const QString key = step.section(' ', 0, 0);
            m_view->keys(key);
            const QString focused = m_view->focusedAmong(controls);
            walked << key + ' ' + focused;
            QStringList rings;
            for (const QString &name : controls)
                if (ViewHarness::shown(ViewHarness::within(item(name), "focusRing")))
                    rings << name;
            // Exactly one ring is shown, and it belongs to the control that has the focus.
            QCOMPARE(rings, QStringList{focused});
        }
        // Comparing the whole walk, rather than each step on its own, shows the full path taken
        // when a focus is wrong.
        QTEST(walked, "steps");
    }

    // The keyboard alone logs in: what is typed after a Tab lands in the field Tab reached,
    // Space presses the focused button, Return in the code field logs in (and in the e-mail
    // field does nothing).
    void loginByKeyboard_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("calls");
        // Text typed after each Tab goes into the field Tab reached, and typing alone calls
        // nothing.
        QTest::newRow("typed after Tab") << "LoginView {}" << false << QStringList{"Tab", "a@b.cn", "Tab", "123"}
                                         << "a@b.cn" << "123" << QStringList{};
        // Three Tabs go e-mail, code, send; Space then presses send with the typed address.
        QTest::newRow("Space on send") << "LoginView { email: \"a@b.cn\" }" << false
                                       << QStringList{"Tab", "Tab", "Tab", "Space"} << "a@b.cn" << ""
                                       << QStringList{"sendVerifyCode(a@b.cn)"};
        // With a code sent, the fourth Tab reaches login, and Space presses it with both typed
        // texts.
        QTest::newRow("Space on login") << "LoginView { email: \"a@b.cn\"; code: \"12\" }" << true
                                        << QStringList{"Tab", "Tab", "Tab", "Tab", "Space"} << "a@b.cn" << "12"
                                        << QStringList{"login(a@b.cn, 12)"};
        QTest::newRow("Return in the code field") << "LoginView {}" << true
                                                  << QStringList{"Tab", "a@b.cn", "Tab", "0042", "Return"} << "a@b.cn"
                                                  << "0042" << QStringList{"login(a@b.cn, 0042)"};
        // Return in the e-mail field calls nothing, even though login would be enabled here.
        QTest::newRow("Return in the e-mail field") << "LoginView { code: \"12\" }" << true
                                                    << QStringList{"Tab", "a@b.cn", "Return"} << "a@b.cn" << "12"
                                                    << QStringList{};
    }
    void loginByKeyboard()
    {
        model().set("verifyCodeSent", FETCHED(bool, sent));
        load(FETCHED(QString, qml));
        // Waits for the refresh made on loading, then clears it, so the calls column holds only
        // what the keys caused.
        QTRY_VERIFY(model().calls.contains("refreshLoginState()"));
        model().calls.clear();
        for (const QString &keys : FETCHED(QStringList, keys))
            m_view->keys(keys);
        QTEST(m_view->root()->property("email").toString(), "email");
        QTEST(m_view->root()->property("code").toString(), "code");
        QTEST(model().calls, "calls");
    }

    // Every screen by keyboard alone: Tab reaches each of its fields and buttons in reading
    // order, each on screen and showing its focus when it has it; an open sheet keeps Tab to
    // itself. On a phone-sized window, so that the lower controls lie below the fold.
    void keyboardReachesEveryControl_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QVariantMap>("state");
        // A control to tap first; the open sheet must then keep the Tab cycle inside itself.
        QTest::addColumn<QString>("open"); // tapped first, to open a sheet
        // A logged-in state with the expiry banner shown and a last game set, so the lobby and
        // game page show their full sets of controls.
        const QVariantMap loggedIn{{"accountName", "a@b.cn"}, {"expiringSoon", true}, {"lastGameID", "holdem"}};
        const QString page = "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }";
        QTest::newRow("login") << "LoginView { email: \"a@b.cn\"; code: \"1\" }" << QVariantMap{{"verifyCodeSent", true}}
                               << "";
        QTest::newRow("lobby") << "ContentView { logDesc: \"x\" }" << loggedIn << "";
        QTest::newRow("game page") << page << loggedIn << "";
        QTest::newRow("example sheet") << page << QVariantMap{} << "showExampleButton";
        // The platform decides which row the settings card shows; each row opens its own sheet.
        QTest::newRow("node sheet") << "SquidSettingsCard { width: 360 }" << QVariantMap{{"platform", "wpk"}} << "multiplierRow";
        QTest::newRow("AA table sheet") << "SquidSettingsCard { width: 360 }" << QVariantMap{{"platform", "aa"}} << "aaTableRow";
    }
    void keyboardReachesEveryControl()
    {
        const QVariantMap state = FETCHED(QVariantMap, state);
        for (auto it = state.begin(); it != state.end(); ++it)
            model().set(it.key(), it.value());
        // A new harness is built at phone size, 390 by 844, instead of using load(), so lower
        // controls start below the visible area and must be scrolled into view when Tab reaches
        // them.
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->load(FETCHED(QString, qml), 390, 844));
        if (const QString open = FETCHED(QString, open); !open.isEmpty()) {
            m_view->tap(item(open));
            // QTRY waits for the sheet's opening, which may finish after the tap returns.
            QTRY_VERIFY(m_view->openPopup());
        }
        // keyboardFaults lists every problem it found; joined into one string, an empty result
        // means none, and a failure prints them all at once.
        QCOMPARE(m_view->keyboardFaults().join(QLatin1Char('\n')), QString());
        // A sheet still closes on Escape while a control that Tab reached inside it has the focus.
        if (m_view->openPopup()) {
            m_view->keys("Escape");
            QTRY_VERIFY(!m_view->openPopup());
        }
    }

    void loginMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("lineShown");
        QTest::addColumn<QColor>("lineColor");
        QTest::addColumn<bool>("expiredSubtitle");
        // Only the prompt text hides the message line; even an empty message leaves it shown.
        QTest::newRow("prompt") << "登录你的账号" << false << kBad << false;
        QTest::newRow("empty") << "" << true << kBad << false;
        // The two success rows use the success colour; every other message uses the failure
        // colour.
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
        // The subtitle's text and colour switch together for the expired-login message only.
        QCOMPARE(text("subtitle"), expiredSubtitle ? QString("登录已过期，请重新登录") : QString("使用算力平台邮箱验证码登录"));
        QVERIFY(sameColor(colorOf(find("subtitle")), expiredSubtitle ? kBusy : kDim));
    }

    void loginShowsMarkupAsText()
    {
        // A server message that contains markup.
        model().set("loginMessage", "<b>服务端返回业务错误 code=7</b>");
        load("LoginView {}");
        // Plain text format shows the markup as literal characters instead of rendering it.
        QCOMPARE(find("loginMessage")->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // The app's name heads the panel in heavy type, not the blackest weight.
    void loginHeaderName()
    {
        load("LoginView {}");
        // The header shows the bundle display name from the info dictionary, or nothing when that
        // key is absent.
        QCOMPARE(text("displayName"), InfoDictionary::main().string("CFBundleDisplayName").value_or(QString()));
        const QFont font = find("displayName")->property("font").value<QFont>();
        QCOMPARE(font.pixelSize(), 28);
        QCOMPARE(font.weight(), QFont::ExtraBold);
    }

    // --- Status banners -----------------------------------------------------------------

    void banners_data()
    {
        // Three banner sources: an empty server base, a guidance map and a receiver error. Each
        // row lists the titles expected, in screen order.
        QTest::addColumn<QString>("serverBase");
        QTest::addColumn<QVariant>("guidance");
        QTest::addColumn<QString>("receiverError");
        QTest::addColumn<QStringList>("titles");
        const QVariant guide = QVariantMap{{"title", "请打开牌桌"}, {"detail", ""}};
        // A configured server, no guidance and no error shows no banner at all.
        QTest::newRow("none") << "ws://h" << QVariant() << "" << QStringList{};
        QTest::newRow("all three in order") << "" << guide << "端口被占用"
                                            << QStringList{"安装包未配置云识别服务器", "请打开牌桌", "收帧服务异常"};
        QTest::newRow("guidance only") << "ws://h" << guide << "" << QStringList{"请打开牌桌"};
        // A guidance map whose title is empty still counts as guidance and shows a banner with an
        // empty title.
        QTest::newRow("empty guidance still a banner") << "ws://h" << QVariant(QVariantMap{{"title", ""}, {"detail", ""}}) << ""
                                                       << QStringList{""};
        QTest::newRow("receiver error") << "ws://h" << QVariant() << "x" << QStringList{"收帧服务异常"};
    }
    void banners()
    {
        model().set("serverBase", FETCHED(QString, serverBase));
        model().set("guidance", FETCHED(QVariant, guidance));
        model().set("receiverError", FETCHED(QString, receiverError));
        load("Column { objectName: \"stack\"; width: 360; StatusBanners {} }");
        QTEST(shownBannerTitles(), "titles");
        QFETCH(QStringList, titles);
        // Grabbing the window forces a layout pass, so implicitHeight reflects the banners that
        // are shown.
        m_view->window()->grabWindow(); // lay out first
        // With no banner, the column takes up no height at all.
        QCOMPARE(item("stack")->implicitHeight() > 0, !titles.isEmpty()); // no banner, no space
    }

    void bannerDetails()
    {
        model().set("serverBase", "");
        model().set("receiverError", "监听失败: 47010");
        model().set("guidance", QVariantMap{{"title", "t"}, {"detail", ""}});
        load("Column { width: 360; StatusBanners {} }");
        // The receiver error is shown as given, followed by a fixed instruction.
        QCOMPARE(item("receiverBanner")->property("detail").toString(), QString("监听失败: 47010。请完全退出本 App 后重开。"));
        QCOMPARE(item("serverBanner")->property("detail").toString(), QString("请安装最新版本后再开始录屏。"));
        // An empty guidance detail hides the detail line instead of leaving an empty one.
        QVERIFY(!ViewHarness::shown(ViewHarness::within(item("guidanceBanner"), "detail")));
    }

    // --- Platform card ------------------------------------------------------------------

    void platformCardLocks_data()
    {
        // Each row sets one reason to lock the card, or none, and gives the note expected under
        // it.
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("loginBusy");
        QTest::addColumn<bool>("binding");
        QTest::addColumn<QString>("note");
        QTest::newRow("free") << false << false << false << "";
        QTest::newRow("broadcasting") << true << false << false << "录屏识别进行中,暂不能切换平台。请先停止系统录屏。";
        QTest::newRow("login request") << false << true << false << "登录请求进行中,请稍后切换平台。";
        // A platform binding in progress locks the card with the same note as broadcasting.
        QTest::newRow("binding only") << false << false << true << "录屏识别进行中,暂不能切换平台。请先停止系统录屏。";
    }
    void platformCardLocks()
    {
        QFETCH(QString, note);
        model().set("broadcasting", FETCHED(bool, broadcasting));
        model().set("loginBusy", FETCHED(bool, loginBusy));
        // The binding state is a platform name; any non-empty value means a binding is in
        // progress.
        model().set("bindingPlatform", FETCHED(bool, binding) ? "wpk" : "");
        load("PlatformCard { width: 360; game: GameCatalog.gameWithId(\"holdem\") }");
        QCOMPARE(text("platformIntro"), QString("选择你要识别的牌局 App。两个平台共用当前账号,切换不用重新登录。"));
        QCOMPARE(shown("platformLockNote"), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(text("platformLockNote"), note);
        // Locked rows are drawn at 0.45 opacity, unlocked ones at full opacity.
        QCOMPARE(item("platformRow_aa")->opacity(), note.isEmpty() ? 1.0 : 0.45);
        m_view->tap(item("platformRow_aa"));
        // Tapping a locked row calls nothing; tapping an unlocked one asks the model to switch.
        QCOMPARE(model().calls.contains("updatePlatform(aa)"), note.isEmpty());
        QCOMPARE(text("platformRow_wpk").isEmpty(), true);
        // The current platform's row carries the in-use badge, and the other row carries the
        // switch badge.
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("platformRow_wpk"), "badge")), QString("使用中"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("platformRow_aa"), "badge")), QString("切换"));
    }

    void platformCardSinglePlatform()
    {
        // With a single open platform, the intro changes to its singular form and no row is built
        // for the closed platform.
        m_fakes.setOpenPlatforms({"wpk"});
        load("PlatformCard { width: 360; game: GameCatalog.gameWithId(\"holdem\") }");
        QCOMPARE(text("platformIntro"), QString("你要识别的牌局 App。"));
        QVERIFY(item("platformRow_wpk"));
        QVERIFY(!item("platformRow_aa"));
    }

    // --- Lobby --------------------------------------------------------------------------

    void resumeCard_data()
    {
        QTest::addColumn<QString>("lastGame");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<bool>("cardShown");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QColor>("hintColor");
        const QStringList all{"wpk", "aa", "ypk", "hh"};
        // Without a last game there is nothing to resume, so the card is hidden.
        QTest::newRow("no last game") << "" << all << false << false << false << "" << kDim;
        // When the current platform is not in the open set, the card is hidden too.
        QTest::newRow("platform not open") << "holdem" << QStringList{"ypk"} << false << false << false << "" << kDim;
        QTest::newRow("overlay off") << "holdem" << all << false << false << true << "悬浮窗未开启,点这里进平台页开启" << kAmber;
        // The stored ID here is a different game, yet the title below still names the current
        // platform's game.
        QTest::newRow("overlay on") << "pineapple" << all << false << true << true << "牌桌设置没变的话,点开始直接录" << kDim;
        QTest::newRow("broadcasting") << "holdem" << all << true << true << true << "点停止后在系统窗口里点「停止直播」" << kDim;
    }
    void resumeCard()
    {
        QFETCH(bool, cardShown);
        QFETCH(bool, broadcasting);
        model().set("lastGameID", FETCHED(QString, lastGame));
        m_fakes.setOpenPlatforms(FETCHED(QStringList, open));
        model().set("broadcasting", broadcasting);
        model().set("pipActive", FETCHED(bool, pip));
        load("ContentView {}");
        QCOMPARE(shown("resumeCard"), cardShown);
        // Nothing more to read on a hidden card.
        if (!cardShown)
            return;
        // The resumed game is the current platform's, whatever the stored id says.
        QCOMPARE(text("resumeTitle"), QString("德州扑克 · WePoker"));
        QCOMPARE(text("resumeState"), broadcasting ? QString("正在录屏") : QString("继续上次"));
        QTEST(text("resumeHint"), "hint");
        QVERIFY(sameColor(colorOf(find("resumeHint")), FETCHED(QColor, hintColor)));
        QCOMPARE(text("resumeRecord"), broadcasting ? QString("停止") : QString("开始"));
        // While broadcasting, the record button is styled as destructive, matching its stop label.
        QCOMPARE(find("resumeRecord")->property("destructive").toBool(), broadcasting);
    }

    // Each tap on the resume button increases the starter's trigger by one. After two taps it
    // reads 2, and entering a game is never asked for.
    void resumeRecordOnlyIncrementsTrigger()
    {
        model().set("lastGameID", "holdem");
        model().set("broadcasting", true);
        load("ContentView {}");
        // The screen's starter is exposed as a property, so the test reads the counter directly.
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        QVERIFY(starter);
        m_view->tap(item("resumeRecord"));
        m_view->tap(item("resumeRecord"));
        QCOMPARE(starter->trigger(), 2);
        QVERIFY(model().calls.filter("enterGame").isEmpty());
    }

    void gamesCard_data()
    {
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<int>("columns");
        // One open platform gives one column and a short intro.
        QTest::newRow("one platform") << QStringList{"wpk"} << "点游戏进入平台页。" << 1;
        // Three open platforms give two columns and an intro that counts the platforms.
        QTest::newRow("three platforms") << QStringList{"wpk", "aa", "ypk"} << "三个平台共用当前账号,切换不用重新登录。" << 2;
        // With none open, the empty note takes the grid's place.
        QTest::newRow("none open") << QStringList{} << "" << 1;
    }
    void gamesCard()
    {
        QFETCH(QStringList, open);
        QFETCH(QString, intro);
        m_fakes.setOpenPlatforms(open);
        load("ContentView {}");
        QCOMPARE(shown("gamesEmpty"), open.isEmpty());
        QCOMPARE(shown("gamesGrid"), !open.isEmpty());
        if (open.isEmpty()) {
            QCOMPARE(text("gamesEmpty"), QString("暂无开放的游戏,开放后会自动显示。"));
            return;
        }
        QCOMPARE(text("gamesIntro"), intro);
        QTEST(item("gamesGrid")->property("columns").toInt(), "columns");
        // The first cell lies within the grid's height, so the grid is tall enough to show it.
        QVERIFY(item("gameCell_holdem")->y() <= item("gamesGrid")->height());
    }

    void gamesLockAndCurrent_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("loginBusy");
        QTest::addColumn<QString>("lastGame");
        QTest::addColumn<bool>("pineappleLocked");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("holdemCurrent");
        // Nothing is locked, and the game stored as last is marked as current.
        QTest::newRow("free") << false << false << "holdem" << false << "" << true;
        // Broadcasting locks the other game, while the current one stays enabled.
        QTest::newRow("broadcasting") << true << false << "holdem" << true << "录屏识别进行中,暂不能切换游戏。请先停止系统录屏。" << true;
        // A login request locks too; with no last game stored, no cell is marked current.
        QTest::newRow("login request") << false << true << "" << true << "登录请求进行中,请稍后切换游戏。" << false;
    }
    void gamesLockAndCurrent()
    {
        QFETCH(bool, pineappleLocked);
        QFETCH(QString, note);
        QFETCH(bool, holdemCurrent);
        model().set("broadcasting", FETCHED(bool, broadcasting));
        model().set("loginBusy", FETCHED(bool, loginBusy));
        model().set("lastGameID", FETCHED(QString, lastGame));
        load("ContentView {}");
        QCOMPARE(item("gameCell_pineapple")->isEnabled(), !pineappleLocked);
        QCOMPARE(item("gameCell_pineapple")->opacity(), pineappleLocked ? 0.45 : 1.0);
        // The game cell checked here stays enabled in every row, locked or not.
        QVERIFY(item("gameCell_holdem")->isEnabled());
        QCOMPARE(shown("gamesLockNote"), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(text("gamesLockNote"), note);
        QCOMPARE(ViewHarness::shown(ViewHarness::within(item("gameCell_holdem"), "lastBadge")), holdemCurrent);
        QCOMPARE(item("gameCell_holdem")->property("isCurrent").toBool(), holdemCurrent);
    }

    void enteringAGameNavigates_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("model switches") << true;
        QTest::newRow("model refuses") << false;
    }
    void enteringAGameNavigates()
    {
        QFETCH(bool, accepted);
        // The fake returns this value from enterGame, standing in for the model accepting or
        // refusing the switch.
        model().enterGameResult = accepted;
        load("ContentView {}");
        m_view->tap(item("gameCell_pineapple"));
        QVERIFY(model().calls.contains("enterGame(pineapple)"));
        // The navigation path gets the game pushed onto it only when the model accepts.
        QCOMPARE(m_view->root()->property("path").toStringList(), accepted ? QStringList{"pineapple"} : QStringList{});
        // QTRY, because the page item may be created after the path changes.
        QTRY_COMPARE(bool(item("gamePage")), accepted);
        if (accepted)
            QCOMPARE(item("gamePage")->property("gameID").toString(), QString("pineapple"));
    }

    void closedGameReturnsToLobby()
    {
        load("ContentView {}");
        m_view->tap(item("gameCell_pineapple"));
        QTRY_VERIFY(item("gamePage"));
        // A platform offering this game is still open, so the page stays.
        m_fakes.setOpenPlatforms({"wpk", "aa", "hh"}); // still open: stay
        m_view->settle();
        QCOMPARE(m_view->root()->property("path").toStringList(), QStringList{"pineapple"});
        // With only these two open, this game is no longer open (gamePageNotOpen shows the same),
        // so the path empties and the page goes.
        m_fakes.setOpenPlatforms({"wpk", "aa"});
        m_view->settle();
        QCOMPARE(m_view->root()->property("path").toStringList(), QStringList{});
        QTRY_VERIFY(!item("gamePage"));
    }

    // The lobby follows the open set and the current platform while it is up: the games, their
    // intro and the game to resume.
    void lobbyFollowsTheOpenSet()
    {
        model().set("lastGameID", "holdem");
        load("ContentView {}");
        QCOMPARE(text("resumeTitle"), QString("德州扑克 · WePoker"));
        QVERIFY(shown("gameCell_pineapple"));
        // With two platforms open, the intro switches to the two-platform text.
        m_fakes.setOpenPlatforms({"wpk", "ypk"});
        m_view->settle();
        QCOMPARE(text("gamesIntro"), QString("两个平台共用当前账号,切换不用重新登录。"));
        m_fakes.setOpenPlatforms({"ypk"}); // the current platform closes
        m_view->settle();
        // The current platform has closed: its game leaves the grid and the resume card hides.
        QVERIFY(!shown("gameCell_holdem"));
        QVERIFY(shown("gameCell_pineapple"));
        QCOMPARE(text("gamesIntro"), QString("点游戏进入平台页。"));
        QVERIFY(!shown("resumeCard"));
        // Choosing the platform that is still open makes its game current, and the resume card
        // returns with that game.
        model().set("platform", "ypk");
        m_view->settle();
        QCOMPARE(text("resumeTitle"), QString("大菠萝 · 鱼扑克"));
        QVERIFY(item("gameCell_pineapple")->property("isCurrent").toBool());
        // With nothing open, only the empty note remains.
        m_fakes.setOpenPlatforms({});
        m_view->settle();
        QVERIFY(shown("gamesEmpty"));
        QVERIFY(!shown("resumeCard"));
    }

    void headerAndLogout()
    {
        model().set("accountName", "");
        model().set("expiringSoon", true);
        model().set("expiryNoticeText", "登录还有 5 分钟到期，建议现在重新登录");
        load("ContentView {}");
        // An empty account name shows a generic logged-in label, and no copy button is offered.
        QCOMPARE(text("accountName"), QString("已登录"));
        QVERIFY(!shown("copyButton"));
        QCOMPARE(text("balance"), QString("WePoker · 算力 1200 · 约 120 手"));
        QCOMPARE(text("loginExpiry"), QString("有效至 12月20日 10:00"));
        QVERIFY(shown("expiryBanner"));
        QCOMPARE(text("expiryNotice"), QString("登录还有 5 分钟到期，建议现在重新登录"));
        m_view->tap(item("reloginButton"));
        m_view->tap(item("logoutButton"));
        QVERIFY(model().calls.contains("reloginForExpiry()"));
        QVERIFY(model().calls.contains("requireLogin(已退出登录)"));
        // The banner follows the model at once; no settle is needed.
        model().set("expiringSoon", false);
        QVERIFY(!shown("expiryBanner"));
    }

    void copyFeedbackEndsTwoSecondsAfterFirstTap()
    {
        // The test clock replaces the shared one, so time moves only when advance() is called.
        TestClock clock;
        Clock::setShared(&clock);
        load("ContentView {}");
        m_view->tap(item("copyButton"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("player@example.com"));
        QCOMPARE(text("copyText"), QString("已复制"));
        QCOMPARE(ViewHarness::attached(find("copyButton"), "Accessible.name").toString(), QString("已复制邮箱"));
        // A second tap at 1.0 s does not restart the feedback.
        clock.advance(1.0);
        m_view->tap(item("copyButton"));
        clock.advance(0.9);
        // At 1.9 s after the first tap, the copied label is still shown.
        QCOMPARE(text("copyText"), QString("已复制"));
        clock.advance(0.2); // 2.1 s after the first tap
        // At 2.1 s after the first tap, the label has reverted, so the two seconds were counted
        // from the first tap, not the second.
        QCOMPARE(text("copyText"), QString("复制"));
        clock.advance(1.0);
        QCOMPARE(text("copyText"), QString("复制"));
        // Puts the shared clock back, so later tests use real time.
        Clock::setShared(nullptr);
    }

    // --- Advice model -------------------------------------------------------------------

    void adviceModelBadges_data()
    {
        // selected is the model the user chose; active is the one in use for the current hand.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("heronBadge");
        QTest::addColumn<QString>("heronxBadge");
        QTest::addColumn<QString>("pending");
        // When both are the same, that option reads as chosen, and no pending note is shown.
        QTest::newRow("both heron") << "heron" << "heron" << "已选择" << "选择" << "";
        // When a different model is chosen during a hand, its badge reads "next hand", and the
        // note says the current hand keeps the active model.
        QTest::newRow("heronx chosen in a hand") << "heronx" << "heron" << "选择" << "下一手生效" << "本手继续使用普通档";
        QTest::newRow("heron chosen in a hand") << "heron" << "heronx" << "下一手生效" << "选择" << "本手继续使用强力档";
    }
    void adviceModelBadges()
    {
        QFETCH(QString, pending);
        model().set("selectedAdviceModel", FETCHED(QString, selected));
        model().set("activeAdviceModel", FETCHED(QString, active));
        load("AdviceModelCard { width: 360 }");
        // Reads the badge text inside the option with that object name.
        auto badge = [&](const char *option) {
            return ViewHarness::text(ViewHarness::within(item(QString::fromLatin1(option)), "optionBadge"));
        };
        QTEST(badge("adviceOption_heron"), "heronBadge");
        QTEST(badge("adviceOption_heronx"), "heronxBadge");
        QCOMPARE(shown("adviceModelPending"), !pending.isEmpty());
        if (!pending.isEmpty())
            QCOMPARE(text("adviceModelPending"), pending);
    }

    void adviceModelTapsAndLabel()
    {
        load("AdviceModelCard { width: 360 }");
        QObject *heron = find("adviceOption_heron");
        // The accessible name joins the option's label, its description and its chosen state.
        QCOMPARE(ViewHarness::attached(heron, "Accessible.name").toString(), QString("AI 档位 普通，响应更快，适合日常对局，已选择"));
        m_view->tap(item("adviceOption_heron"));
        // A tap produces exactly one call, with the option's ID.
        QCOMPARE(model().calls, QStringList{"selectAdviceModel(heron)"});
        // With a session ID set, a tap on the other option shows its badge as taking effect at the
        // next hand.
        model().set("sessionID", "s1");
        m_view->tap(item("adviceOption_heronx"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("adviceOption_heronx"), "optionBadge")), QString("下一手生效"));
    }

    // --- Game page ----------------------------------------------------------------------

    void gamePageCards_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<bool>("blockDone");
        QTest::addColumn<bool>("stripDone");
        QTest::addColumn<QString>("guide");
        QTest::addColumn<bool>("squid");
        QTest::addColumn<int>("requirements");
        // Each row gives the platform, the overlay and guide flags, and then the guide card
        // expected, whether the squid card shows, and how many requirement rows are shown.
        QTest::newRow("wpk, overlay off") << "wpk" << false << false << false << "" << true << 3;
        // With the overlay on and its guide not done, the block guide card is shown.
        QTest::newRow("wpk, overlay on") << "wpk" << true << false << false << "pipGuideCard" << true << 3;
        // With the guide done, no guide card is shown, and this platform shows one requirement row
        // fewer.
        QTest::newRow("aa, guide done") << "aa" << true << true << false << "" << true << 2;
        // On this platform the strip guide is shown instead, and the squid settings card is not.
        QTest::newRow("ypk strip guide") << "ypk" << true << false << false << "pipStripGuideCard" << false << 3;
        QTest::newRow("hh strip done") << "hh" << true << false << true << "" << false << 3;
    }
    void gamePageCards()
    {
        QFETCH(QString, platform);
        QFETCH(QString, guide);
        model().set("platform", platform);
        model().set("pipActive", FETCHED(bool, pip));
        model().set("pipGuideDone", FETCHED(bool, blockDone));
        model().set("pipStripGuideDone", FETCHED(bool, stripDone));
        // The first two platforms in the table are given the first game and the rest the second,
        // so every page loaded belongs to its own platform.
        const QString game = platform == "wpk" || platform == "aa" ? "holdem" : "pineapple";
        auto &view = load(QStringLiteral("GamePageView { gameID: \"%1\"; starter: BroadcastStarter {} }").arg(game));
        QCOMPARE(shown("pipGuideCard"), guide == "pipGuideCard");
        QCOMPARE(shown("pipStripGuideCard"), guide == "pipStripGuideCard");
        QTEST(shown("squidSettingsCard"), "squid");
        QVERIFY(shown("platformCard"));
        // Counts only the rows that are shown, since hidden rows may still exist as items.
        int rows = 0;
        for (QQuickItem *row : view.all("requirementRow"))
            rows += ViewHarness::shown(row) ? 1 : 0;
        QTEST(rows, "requirements");
        QCOMPARE(text("navTitle"), game == "holdem" ? QString("德州扑克") : QString("大菠萝"));
    }

    void gamePageNotOpen()
    {
        m_fakes.setOpenPlatforms({"wpk", "aa"});
        load("GamePageView { gameID: \"pineapple\"; starter: BroadcastStarter {} }");
        // For a game whose platform is not open, the title is empty and the platform card is left
        // out, while the control card still shows.
        QCOMPARE(text("navTitle"), QString());
        QVERIFY(!shown("platformCard"));
        QVERIFY(shown("controlCard"));
    }

    // The page's game follows the open set while the page is up.
    void gamePageFollowsTheOpenSet()
    {
        model().set("platform", "ypk");
        load("GamePageView { gameID: \"pineapple\"; starter: BroadcastStarter {} }");
        // The platform in use here keeps its row shown.
        QVERIFY(shown("platformRow_hh"));
        // Once the open set names this platform and not the other, the page shows this platform's
        // row in the other's place, with the singular intro.
        m_fakes.setOpenPlatforms({"wpk", "aa", "ypk"});
        m_view->settle();
        QVERIFY(shown("platformRow_ypk"));
        QVERIFY(!shown("platformRow_hh"));
        QCOMPARE(text("platformIntro"), QString("你要识别的牌局 App。"));
        QCOMPARE(text("navTitle"), QString("大菠萝"));
        // With the game's platforms closed, the title empties and the platform card goes, while
        // the page stays up.
        m_fakes.setOpenPlatforms({"wpk", "aa"});
        m_view->settle();
        QCOMPARE(text("navTitle"), QString());
        QVERIFY(!shown("platformCard"));
    }

    void controlCard_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<QString>("step1");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("toggle");
        QTest::newRow("idle") << false << false << "开始录屏" << "开始" << "开启";
        QTest::newRow("broadcasting, overlay on") << true << true << "停止录屏" << "停止" << "关闭";
    }
    void controlCard()
    {
        QFETCH(bool, broadcasting);
        model().set("broadcasting", broadcasting);
        model().set("pipActive", FETCHED(bool, pip));
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        // Reads a text inside the stepText item of the named step.
        auto stepText = [&](const char *step, const char *part) {
            return ViewHarness::text(ViewHarness::within(ViewHarness::within(item(QString::fromLatin1(step)), "stepText"), QString::fromLatin1(part)));
        };
        QTEST(stepText("step1", "title"), "step1");
        QCOMPARE(stepText("step1", "detail"), broadcasting ? QString("在弹出的系统窗口里点「停止直播」") : QString("点按钮 → 选「Tavrin」→ 开始直播"));
        QCOMPARE(stepText("step2", "title"), QString("切到 WePoker"));
        QTEST(text("recordButton"), "record");
        QTEST(text("overlayToggle"), "toggle");
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        m_view->tap(item("recordButton"));
        // One tap raises the trigger from 0 to 1.
        QCOMPARE(starter->trigger(), 1);
    }

    void overlayToggle_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QStringList>("calls");
        // The toggle calls open() on an inactive display and stop() on an active one; nothing else
        // is called.
        QTest::newRow("inactive: start") << false << QStringList{"open()"};
        QTest::newRow("active: stop") << true << QStringList{"stop()"};
    }
    void overlayToggle()
    {
        m_fakes.hud.isActive = FETCHED(bool, active);
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        m_view->tap(item("overlayToggle"));
        QTEST(m_fakes.hud.calls, "calls");
    }

    void guideButtonsFinish()
    {
        model().set("pipActive", true);
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        QCOMPARE(text("minimizedPill"), QString("待完成"));
        model().set("pipMinimized", true);
        // The pill follows pipMinimized at once.
        QCOMPARE(text("minimizedPill"), QString("✓ 已完成"));
        m_view->tap(item("blockGuideDone"));
        // The done button calls only finishPipGuide().
        QCOMPARE(model().calls, QStringList{"finishPipGuide()"});
    }

    void adviceCard_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<bool>("cardShown");
        // The advice card shows unless the environment is production or there is no advice; an
        // absent key counts as not production.
        QTest::newRow("development") << "development" << "加注 2/3 池" << true;
        QTest::newRow("key absent") << "" << "加注" << true;
        QTest::newRow("production") << "production" << "加注" << false;
        QTest::newRow("no advice") << "development" << "" << false;
    }
    void adviceCard()
    {
        QFETCH(QString, environment);
        // An empty value means the key is removed, not stored as an empty string.
        if (environment.isEmpty())
            m_fakes.info.remove("TavrinEnvironment");
        else
            m_fakes.info["TavrinEnvironment"] = environment;
        // Pushes the changed strings into the info dictionary the screens read.
        m_fakes.applyInfo();
        model().set("advice", FETCHED(QString, advice));
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        QTEST(shown("adviceCard"), "cardShown");
        // The transport line is hidden in every row.
        QVERIFY(!shown("adviceTransport"));
    }

    void exampleSheetFollowsPlatform()
    {
        model().set("platform", "aa");
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        m_view->tap(item("showExampleButton"));
        QTRY_VERIFY(shown("exampleTitle"));
        QCOMPARE(text("exampleTitle"), QString("AaPoker 牌桌设置示例"));
        // The title follows the platform while the sheet is open.
        model().set("platform", "wpk");
        QCOMPARE(text("exampleTitle"), QString("WePoker 牌桌设置示例"));
        m_view->tap(item("exampleDone"));
        // The done button clears the page's flag; the sheet itself goes later, hence the QTRY.
        QCOMPARE(m_view->root()->property("showDisplayProfileExample").toBool(), false);
        QTRY_VERIFY(!item("exampleTitle"));
    }

    void examplePicturesShow_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("AaPoker") << "aa";
        QTest::newRow("WePoker") << "wpk";
    }

    // The rounded-corner mask covers only the corners: inside its frame each picture shows.
    void examplePicturesShow()
    {
        model().set("platform", FETCHED(QString, platform));
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        m_view->tap(item("showExampleButton"));
        QTRY_VERIFY(shown("exampleTitle"));
        for (const char *column : {"exampleDefault", "exampleRequired"}) {
            QQuickItem *picture = ViewHarness::within(find(QString::fromLatin1(column)), "exampleImage");
            QVERIFY(picture);
            // 1 is Image.Ready: the picture has loaded.
            QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
            // Wait for the sheet to come to rest (the same place two looks apart), then read
            // the drawn pixels.
            QRectF frame;
            // Reports rest when the frame equals the one seen on the previous call. The first call
            // compares against an empty frame and so always reports motion.
            const auto atRest = [&] {
                const QRectF now = picture->mapRectToScene(picture->boundingRect());
                const bool same = now == frame;
                frame = now;
                return same;
            };
            QTRY_VERIFY(atRest());
            const QImage drawn = m_view->window()->grabWindow();
            // Shrinks the frame by 24 px on every side so the masked corners are left out, and
            // clips it to the grabbed image.
            const QRect inside = frame.toAlignedRect().adjusted(24, 24, -24, -24) & drawn.rect();
            // At least 20 px in each direction must remain for the samples to mean anything.
            QVERIFY2(inside.width() > 20 && inside.height() > 20, column);
            int background = 0;
            // Samples every second pixel in both directions.
            for (int y = inside.top(); y <= inside.bottom(); y += 2)
                for (int x = inside.left(); x <= inside.right(); x += 2)
                    background += sameColor(drawn.pixelColor(x, y), rgb(11 / 255.0, 9 / 255.0, 7 / 255.0)) ? 1 : 0;
            // Matches the sampling loops. For example, a width of 101 gives x = left, left + 2, …,
            // left + 100, which is 51 columns, and (101 + 1) / 2 = 51.
            const int samples = ((inside.width() + 1) / 2) * ((inside.height() + 1) / 2);
            // Fewer than a tenth of the samples may be background; a hidden picture would show
            // mostly background.
            QVERIFY2(background < samples / 10, qPrintable(QStringLiteral("%1: %2 of %3 samples are background")
                                                               .arg(QLatin1String(column)).arg(background).arg(samples)));
        }
    }

    // --- Squid settings -----------------------------------------------------------------

    void squidCardRows()
    {
        model().set("platform", "aa");
        load("SquidSettingsCard { width: 360 }");
        QVERIFY(shown("aaTableRow") && !shown("multiplierRow"));
        // Without a table, the value reads "unset" in the dim colour.
        QCOMPARE(text("tableValue"), QString("未设置"));
        QVERIFY(sameColor(colorOf(find("tableValue")), kDim));
        QCOMPARE(ViewHarness::attached(find("aaTableRow"), "Accessible.name").toString(), QString("翻倍倍率表,未设置,修改"));
        model().set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", QVariantList{QVariantList{3, 2}, QVariantList{5, 3}}}});
        // Each row is written as held count "条" times multiplier, and rows are joined by a space:
        // [3,2] and [5,3] give "3条×2 5条×3".
        QCOMPARE(text("tableValue"), QString("3条×2 5条×3"));
        // On this platform, the multiplier row shows instead; its caption counts the three nodes
        // of the default chain.
        model().set("platform", "wpk");
        QVERIFY(shown("multiplierRow"));
        QCOMPARE(ViewHarness::attached(find("multiplierRow"), "Accessible.name").toString(), QString("翻倍倍率,×2 → ×3 → ×4,修改"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("multiplierRow"), "rowCaption")), QString("仅翻倍 · 3 个节点"));
    }

    void squidStatusLine_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("status");
        // Not broadcasting: no status line, even with a session.
        QTest::newRow("idle with session") << false << "s1" << "";
        // Broadcasting before a session exists: the settings go with the session's hello.
        QTest::newRow("before the session") << true << "" << "连上云识别后随 hello 交给服务器。";
        // Broadcasting with a session: changes are sent at once and apply from the next round.
        QTest::newRow("in the session") << true << "s1" << "录屏中修改会立刻交给服务器,下一次开轮起生效;本手已锁定的参数不变。";
    }
    void squidStatusLine()
    {
        QFETCH(QString, status);
        model().set("broadcasting", FETCHED(bool, broadcasting));
        model().set("sessionID", FETCHED(QString, session));
        load("SquidSettingsCard { width: 360 }");
        QCOMPARE(shown("squidStatus"), !status.isEmpty());
        if (!status.isEmpty())
            QCOMPARE(text("squidStatus"), status);
    }

    void multiplierSheet()
    {
        load("SquidSettingsCard { width: 360 }");
        m_view->tap(item("multiplierRow"));
        QTRY_VERIFY(item("squidMultiplierSheet"));
        QQuickItem *sheet = item("squidMultiplierSheet");
        // node_N is the Nth node of the chain, counted from 0. value_K is the button that picks
        // multiplier K for it.
        auto node = [&](int i) { return ViewHarness::within(sheet, QStringLiteral("node_%1").arg(i)); };
        auto nodeText = [&](int i, const char *name) { return ViewHarness::text(ViewHarness::within(node(i), QString::fromLatin1(name))); };
        auto value = [&](int i, int n) { return ViewHarness::within(node(i), QStringLiteral("value_%1").arg(n)); };
        QCOMPARE(text("summaryLabel"), QString("当前设置"));
        // The default chain is 2, 3, 4.
        QCOMPARE(text("summaryChain"), QString("×2 → ×3 → ×4"));
        QVERIFY(enabled("doneButton"));

        // Four nodes: the new one is empty, its floor is 5.
        m_view->tap(item("count_4"));
        // A fourth node starts empty. Its floor is one more than the node before it, 4 + 1 = 5, so
        // value 4 is disabled and 5 is enabled.
        QCOMPARE(nodeText(3, "nodeValue"), QString("未选"));
        QVERIFY(!value(3, 4)->isEnabled() && value(3, 5)->isEnabled());
        // An empty node blocks saving: the summary says so, the chain shows "×?", and done is
        // disabled.
        QCOMPARE(text("summaryLabel"), QString("还不能保存"));
        QCOMPARE(text("summaryChain"), QString("×2 → ×3 → ×4 → ×?"));
        QVERIFY(!enabled("doneButton"));

        // Back to three, then raise the first node: the later ones fall below their floors.
        m_view->tap(item("count_3"));
        // The first node is raised to 5. The second (3) is no longer above it, and the third (4)
        // is no longer above the second's floor, so both show hints and saving is blocked.
        m_view->tap(value(0, 5));
        QCOMPARE(nodeText(1, "nodeHint"), QString("要比第 1 个节点(×5)大,请重选"));
        QCOMPARE(nodeText(2, "nodeHint"), QString("要比第 2 个节点大"));
        QVERIFY(sameColor(colorOf(ViewHarness::within(node(1), "nodeValue")), kBad));
        QVERIFY(!enabled("doneButton"));

        // One node keeps the first; three again gives empty nodes, not the old values.
        m_view->tap(item("count_1"));
        m_view->tap(item("count_3"));
        QCOMPARE(text("summaryChain"), QString("×5 → ×? → ×?"));

        // Reset restores the default chain.
        m_view->tap(item("resetButton"));
        QCOMPARE(text("summaryChain"), QString("×2 → ×3 → ×4"));
        // Sets the third node to 8, so done hands [2,3,8] to the model.
        m_view->tap(value(2, 8));
        m_view->tap(item("doneButton"));
        QCOMPARE(model().calls, QStringList{"setSquidManual([2,3,8])"});
        QTRY_VERIFY(!item("squidMultiplierSheet"));
        // Closing by done also clears the card's flag.
        QCOMPARE(m_view->root()->property("showMultiplierSheet").toBool(), false);
    }

    // Both ways of closing without done: the cancel button, and Escape standing in for a system
    // dismissal.
    void multiplierSheetCancelHandsNothing_data()
    {
        QTest::addColumn<bool>("systemDismiss");
        QTest::newRow("取消") << false;
        QTest::newRow("dismissed by the system") << true;
    }
    void multiplierSheetCancelHandsNothing()
    {
        load("SquidSettingsCard { width: 360 }");
        m_view->tap(item("multiplierRow"));
        QTRY_VERIFY(item("squidMultiplierSheet"));
        m_view->tap(item("count_1"));
        if (FETCHED(bool, systemDismiss))
            QTest::keyClick(m_view->window(), Qt::Key_Escape);
        else
            m_view->tap(item("cancelButton"));
        m_view->settle();
        QTRY_VERIFY(!item("squidMultiplierSheet"));
        // The edit to one node is thrown away: no call is made.
        QVERIFY(model().calls.isEmpty());
        m_view->tap(item("multiplierRow"));
        QTRY_VERIFY(item("squidMultiplierSheet"));
        // Reopening shows the saved chain, not the count chosen before cancelling.
        QCOMPARE(text("summaryChain"), QString("×2 → ×3 → ×4"));
    }

    void aaTableSheet()
    {
        model().set("platform", "aa");
        load("SquidSettingsCard { width: 360 }");
        m_view->tap(item("aaTableRow"));
        QTRY_VERIFY(item("aaMultiplierTableSheet"));
        QQuickItem *sheet = item("aaMultiplierTableSheet");
        auto row = [&](int i) { return ViewHarness::within(sheet, QStringLiteral("row_%1").arg(i)); };
        auto stepper = [&](int i, const char *name, const char *button) {
            return ViewHarness::within(ViewHarness::within(row(i), QString::fromLatin1(name)), QString::fromLatin1(button));
        };
        // The default table is one row: held 2, multiplier 2.
        QCOMPARE(text("tableStatus"), QString("当前设置 2条×2"));
        // The only row cannot be deleted.
        QVERIFY(!ViewHarness::shown(ViewHarness::within(row(0), "deleteRow")));
        QVERIFY(!stepper(0, "heldStepper", "decrement")->isEnabled()); // held count stops at 2
        QVERIFY(stepper(0, "multiplierStepper", "decrement")->isEnabled());

        // Adding a row appends the held count plus one with the same multiplier, here [3,2].
        m_view->tap(item("addRow"));
        QCOMPARE(text("tableStatus"), QString("当前设置 2条×2 3条×2"));
        QVERIFY(ViewHarness::shown(ViewHarness::within(row(0), "deleteRow")));
        // A smaller multiplier below a larger one is invalid.
        m_view->tap(stepper(0, "multiplierStepper", "increment"));
        QCOMPARE(text("tableStatus"), QString("还不能保存:持有条数要从小到大,倍率不能变小"));
        QVERIFY(!enabled("doneButton"));
        // Raising the second row to 3 makes the multipliers non-decreasing again.
        m_view->tap(stepper(1, "multiplierStepper", "increment"));
        QVERIFY(enabled("doneButton"));
        m_view->tap(item("doneButton"));
        // Each row is handed over as [held, multiplier].
        QCOMPARE(model().calls, QStringList{"setAaSquid([[2,3],[3,3]])"});
    }

    void aaTableLimitsAndClear()
    {
        model().set("platform", "aa");
        QVariantList rows;
        // Eight rows, with held counts 8 to 15 and multiplier 2.
        for (int i = 0; i < 8; ++i)
            rows << QVariant(QVariantList{8 + i, 2});
        model().set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", rows}});
        load("SquidSettingsCard { width: 360 }");
        m_view->tap(item("aaTableRow"));
        QTRY_VERIFY(item("aaMultiplierTableSheet"));
        // At eight rows, the add button is hidden.
        QVERIFY(!shown("addRow"));
        // Deleting row_7 (the [15,2] row) leaves seven rows and brings the add button back.
        m_view->tap(ViewHarness::within(ViewHarness::within(item("aaMultiplierTableSheet"), "row_7"), "deleteRow"));
        QVERIFY(shown("addRow"));
        // The last row is [14, 2]: adding gives [15, 2], adding again [15, 2], which is invalid.
        m_view->tap(item("addRow"));
        // The added row reads 15 × 2.
        QCOMPARE(text("tableStatus").endsWith("15条×2"), true);
        // Clearing hands null to the model and closes the sheet.
        m_view->tap(item("clearTable"));
        QCOMPARE(model().calls, QStringList{"setAaSquid(null)"});
        QTRY_VERIFY(!item("aaMultiplierTableSheet"));
    }

    // Each control of a table row takes its own taps, also on narrow phones: a tap on the
    // second stepper's "+" once deleted the row.
    void aaTableRowTapAreas_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("320") << 320;
        QTest::newRow("375") << 375;
        QTest::newRow("390") << 390;
    }
    // The second row's values, 15 and 999, are wide numbers, so the layout is checked with long
    // labels.
    void aaTableRowTapAreas()
    {
        QFETCH(int, width);
        model().set("platform", "aa");
        model().set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", QVariantList{QVariantList{3, 2}, QVariantList{15, 999}}}});
        // A new harness at the row's width, since the tap areas depend on the window's width.
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->load(QStringLiteral("SquidSettingsCard { width: %1 }").arg(width), width, 844));
        m_view->tap(item("aaTableRow"));
        QTRY_VERIFY(item("aaMultiplierTableSheet"));
        // A grab forces the layout, so the scene rectangles below are final.
        m_view->window()->grabWindow();
        QQuickItem *sheet = item("aaMultiplierTableSheet");
        // Uses the item's own size rather than its childrenRect, so only its tap area is compared.
        auto scene = [](QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        for (int r = 0; r < 2; ++r) {
            QQuickItem *row = ViewHarness::within(sheet, QStringLiteral("row_%1").arg(r));
            QList<QQuickItem *> controls;
            // Four stepper buttons and then the delete button: five controls per row.
            for (const char *stepper : {"heldStepper", "multiplierStepper"})
                for (const char *button : {"decrement", "increment"})
                    controls << ViewHarness::within(ViewHarness::within(row, QString::fromLatin1(stepper)), QString::fromLatin1(button));
            controls << ViewHarness::within(row, "deleteRow");
            // Every control lies inside its row, and no two controls overlap; each pair is checked
            // once, with a < b.
            for (int a = 0; a < controls.size(); ++a) {
                QVERIFY(controls[a] && ViewHarness::shown(controls[a]));
                QVERIFY2(scene(row).contains(scene(controls[a])), qPrintable(QStringLiteral("control %1 of row %2 leaves its row").arg(a).arg(r)));
                for (int b = a + 1; b < controls.size(); ++b)
                    QVERIFY2(!scene(controls[a]).intersects(scene(controls[b])),
                             qPrintable(QStringLiteral("controls %1 and %2 of row %3 overlap").arg(a).arg(b).arg(r)));
            }
            for (const char *label : {"heldStepper", "multiplierStepper"}) {
                QQuickItem *text = ViewHarness::within(ViewHarness::within(row, QString::fromLatin1(label)), "stepperLabel");
                QVERIFY(scene(row).contains(scene(text)));
            }
        }
        // A tap on the first row's multiplier "+" raises it and deletes nothing.
        m_view->tap(ViewHarness::within(ViewHarness::within(ViewHarness::within(sheet, "row_0"), "multiplierStepper"), "increment"));
        // Only the first row's multiplier changes, from 2 to 3, and the second row is unchanged.
        QCOMPARE(text("tableStatus"), QString("当前设置 3条×3 15条×999"));
    }

    // A held − or + keeps stepping until it is released or the range ends.
    void aaTableHeldStepperRepeats_data()
    {
        QTest::addColumn<QVariantList>("row");
        QTest::addColumn<QString>("stepper");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("reach");
        QTest::addColumn<bool>("atEnd");
        // Held from 2, the multiplier steps up past 6 without reaching any limit, so its button
        // stays enabled.
        QTest::newRow("multiplier up") << QVariantList{3, 2} << "multiplierStepper" << "increment" << 6 << false;
        // Held from 6, the held count steps down to its floor of 2 and stops there, and the
        // decrement button is disabled.
        QTest::newRow("held count down to its floor") << QVariantList{6, 5} << "heldStepper" << "decrement" << 2 << true;
    }
    void aaTableHeldStepperRepeats()
    {
        QFETCH(int, reach);
        QFETCH(bool, atEnd);
        model().set("platform", "aa");
        model().set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", QVariantList{QVariant(FETCHED(QVariantList, row))}}});
        load("SquidSettingsCard { width: 360 }");
        m_view->tap(item("aaTableRow"));
        QTRY_VERIFY(item("aaMultiplierTableSheet"));
        m_view->window()->grabWindow();
        QQuickItem *stepper = ViewHarness::within(ViewHarness::within(item("aaMultiplierTableSheet"), "row_0"), FETCHED(QString, stepper));
        QQuickItem *button = ViewHarness::within(stepper, FETCHED(QString, button));
        // The direction comes from comparing the target with the starting value.
        const bool up = reach > stepper->property("value").toInt();
        auto reached = [&] { const int v = stepper->property("value").toInt(); return up ? v >= reach : v <= reach; };
        // Presses the centre of the button, in window coordinates.
        const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mousePress(m_view->window(), Qt::LeftButton, {}, at);
        // Keeps holding until the target is reached, for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(reached(), 5000);
        QTest::mouseRelease(m_view->window(), Qt::LeftButton, {}, at);
        // The value at release; no step may follow it.
        const int released = stepper->property("value").toInt();
        QTest::qWait(350); // longer than the repeat interval: nothing steps once let go
        QCOMPARE(stepper->property("value").toInt(), released);
        // Enabled unless the value has reached the end of its range.
        QCOMPARE(button->isEnabled(), !atEnd);
        // A stepper that hits its end stops exactly there.
        if (atEnd)
            QCOMPARE(released, reach);
    }

    // --- Scrolling pages ----------------------------------------------------------------

    // A page's indicator is hidden at rest, shows in the page's colour while the page scrolls
    // and fades out once the page rests again.
    void scrollIndicatorOnlyWhileScrolling_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::newRow("lobby") << "ContentView {}";
        QTest::newRow("login") << "LoginView {}";
    }
    void scrollIndicatorOnlyWhileScrolling()
    {
        m_view = std::make_unique<ViewHarness>(*m_engine);
        // A 400 px height makes each page taller than the window, so it can scroll.
        QVERIFY(m_view->load(FETCHED(QString, qml), 390, 400));
        m_view->window()->grabWindow(); // lay out
        QQuickItem *bar = item("scrollIndicatorBar");
        QVERIFY(bar);
        QQuickItem *scroll = bar->parentItem()->parentItem(); // the indicator's page
        // The page must be taller than its view, or there would be nothing to scroll.
        QVERIFY(scroll->property("contentHeight").toReal() > scroll->height());
        // At rest, the indicator is fully transparent.
        QCOMPARE(bar->opacity(), 0.0);
        // flick() starts the page moving; the indicator shows at full opacity at once.
        QMetaObject::invokeMethod(scroll, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -2000));
        QVERIFY(scroll->property("moving").toBool());
        QCOMPARE(bar->opacity(), 1.0);
        const QColor colour = colorOf(bar);
        QVERIFY2(sameColor(colour, QColor(240, 235, 225)), qPrintable(colour.name())); // Theme.text
        // The bar's colour carries 0.4 alpha on top of the page's text colour.
        QVERIFY(std::abs(colour.alphaF() - 0.4) < 0.005);
        // cancelFlick() stops the motion; the fade back to 0 takes time, hence the QTRY.
        QMetaObject::invokeMethod(scroll, "cancelFlick");
        QVERIFY(!scroll->property("moving").toBool());
        QTRY_COMPARE(bar->opacity(), 0.0);
    }

    // Every scrolling page of both editions attaches its edition's indicator, never the
    // controls' own (a grey bar) nor a scroll bar.
    void scrollingPagesUseTheirEditionsIndicator()
    {
        QDirIterator files(QStringLiteral(TAVRIN_VIEWS_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        // Captures the type attached to ScrollIndicator.vertical or ScrollBar.vertical.
        const QRegularExpression attached(QStringLiteral("Scroll(?:Indicator|Bar)\\.vertical\\s*:\\s*(\\w+)"));
        int pages = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Files in the other edition's folder must attach that edition's indicator; all the
            // rest must attach the page indicator.
            const QString want = path.contains(QLatin1String("/Vex/")) ? QStringLiteral("VexScrollIndicator")
                                                                      : QStringLiteral("PageScrollIndicator");
            for (const auto &match : attached.globalMatch(QString::fromUtf8(file.readAll()))) {
                QVERIFY2(match.captured(1) == want, qPrintable(path + ": " + match.captured(0)));
                ++pages;
            }
        }
        // At least one page is found, so a broken pattern cannot pass with nothing checked.
        QVERIFY(pages > 0);
    }

    // --- Log report ---------------------------------------------------------------------

    void logReportSend_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("sendEnabled");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << false << false << "上报日志";
        // Blanks alone do not enable sending; the description is trimmed for this check.
        QTest::newRow("blanks only") << " \n\t " << false << false << "上报日志";
        QTest::newRow("written") << "没有建议" << false << true << "上报日志";
        // While uploading, sending is disabled and the label changes.
        QTest::newRow("uploading") << "没有建议" << true << false << "上报中…";
    }
    void logReportSend()
    {
        QFETCH(QString, desc);
        QFETCH(bool, sendEnabled);
        model().set("logReportBusy", FETCHED(bool, busy));
        load("LogReportCard { width: 360; day: \"2026-12-14\" }");
        // The description is set after loading, then settled, so the button's state follows the
        // new text.
        m_view->root()->setProperty("desc", desc);
        m_view->settle();
        QTEST(enabled("sendLogButton"), "sendEnabled");
        QTEST(text("sendLogButton"), "label");
        // The placeholder shows only for an empty text; blanks hide it.
        QCOMPARE(shown("descPlaceholder"), desc.isEmpty());
        const bool busy = model().value("logReportBusy").toBool();
        // The day picker is disabled while an upload runs.
        QCOMPARE(enabled("logDayPicker"), !busy);
        // A disabled day picker looks disabled: its label loses the accent.
        const QColor day = colorOf(find("selectedDay"));
        QVERIFY2(sameColor(day, busy ? kDim : kAccent), qPrintable(day.name()));
        QVERIFY(std::abs(day.alphaF() - (busy ? 0.45 : 1.0)) < 0.005);
        m_view->tap(item("sendLogButton"));
        // A tap submits the description and day only when the button is enabled.
        QCOMPARE(model().calls.contains(QStringLiteral("submitLogReport(%1, 2026-12-14)").arg(desc)), sendEnabled);
    }

    void logReportResult_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QColor>("color");
        QTest::newRow("success") << false << true << "已上报,感谢反馈" << kOk;
        QTest::newRow("failure") << false << false << "未登录,无法上报" << kBad;
        // While busy, the message uses the dim colour whatever the outcome.
        QTest::newRow("busy") << true << false << "x" << kDim;
        // With no message, the line hides, but its colour still follows the failed outcome.
        QTest::newRow("nothing yet") << false << false << "" << kBad;
    }
    void logReportResult()
    {
        QFETCH(QString, message);
        model().set("logReportBusy", FETCHED(bool, busy));
        model().set("logReportOK", FETCHED(bool, ok));
        model().set("logReportMessage", message);
        load("LogReportCard { width: 360 }");
        QCOMPARE(shown("logReportMessage"), !message.isEmpty());
        QVERIFY(sameColor(colorOf(find("logReportMessage")), FETCHED(QColor, color)));
    }

    void supportText_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shown");
        // The host becomes the link text; the link target is the same in every row.
        QTest::newRow("link") << "127.0.0.1"
                              << "如需人工处理可前往 <a href=\"http://127.0.0.1:47040/support\">127.0.0.1</a> 在线客服随时为您服务";
        // An empty host leaves the link with no text.
        QTest::newRow("empty link text shows nothing") << ""
                                                       << "如需人工处理可前往 <a href=\"http://127.0.0.1:47040/support\"></a> 在线客服随时为您服务";
        // Markdown in the host is rendered inside the link.
        QTest::newRow("Markdown inside the link") << "**客服** `v2` \\[1\\]"
                                                  << "如需人工处理可前往 <a href=\"http://127.0.0.1:47040/support\"><b>客服</b> <tt>v2</tt> [1]</a> 在线客服随时为您服务";
        // Markup in the host is escaped and shown as text.
        QTest::newRow("markup stays text") << "<b>x</b>"
                                           << "如需人工处理可前往 <a href=\"http://127.0.0.1:47040/support\">&lt;b&gt;x&lt;/b&gt;</a> 在线客服随时为您服务";
    }
    void supportText()
    {
        m_fakes.info["TavrinSupportHost"] = FETCHED(QString, host);
        m_fakes.applyInfo();
        load("LogReportCard { width: 360 }");
        QTEST(text("supportText"), "shown");
    }

    void successfulReportEmptiesTheDescription()
    {
        load("ContentView {}");
        m_view->tap(item("descEditor"));
        // Types the literal's characters one key at a time; the terminating null is not part of
        // the byte array.
        for (char c : QByteArray("no advice"))
            QTest::keyClick(m_view->window(), c);
        m_view->settle();
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("no advice"));
        m_view->root()->setProperty("logDesc", "识别不准");
        m_view->root()->setProperty("logDay", "2026-12-14");
        m_view->settle();
        QCOMPARE(text("descEditor"), QString("识别不准"));
        // A failed report keeps the description.
        model().set("logReportOK", false); // a failure keeps the text
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("识别不准"));
        // A successful report empties the description and the editor, but keeps the chosen day.
        model().set("logReportOK", true);
        m_view->settle();
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString());
        QCOMPARE(text("descEditor"), QString());
        QCOMPARE(m_view->root()->property("logDay").toString(), QString("2026-12-14"));
    }

    // A press anywhere in the description box edits the text; a tapped button keeps no
    // keyboard focus, so the keys typed afterwards go to the text, never to the button.
    void descriptionBoxTakesTheKeys()
    {
        load("ContentView {}");
        QQuickItem *box = item("descBox");
        QVERIFY(box);
        m_view->window()->grabWindow(); // lay out first
        // A point 8 px above the bottom of the box, below the first line of text, shows that a
        // press anywhere in the box focuses the editor.
        const QPoint belowFirstLine = box->mapToScene(QPointF(box->width() / 2, box->height() - 8)).toPoint();
        QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, belowFirstLine);
        m_view->settle();
        QVERIFY(item("descEditor")->hasActiveFocus());
        QTest::keyClick(m_view->window(), Qt::Key_A);
        QTest::keyClick(m_view->window(), Qt::Key_B);
        m_view->settle();
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("ab"));

        m_view->tap(item("sendLogButton"));
        // The number of calls after the send; the keys below must not add any.
        const qsizetype calls = model().calls.size();
        QVERIFY(model().calls.last().startsWith("submitLogReport(ab"));
        // Space and Return go into the text, not to the send button, giving "ab \n".
        QTest::keyClick(m_view->window(), Qt::Key_Space);
        QTest::keyClick(m_view->window(), Qt::Key_Return);
        m_view->settle();
        QCOMPARE(model().calls.size(), calls);
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("ab \n"));
    }

    void dayPicker_data()
    {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QVariant>("chosen");
        QTest::addColumn<QVariant>("after");
        QTest::addColumn<QString>("label");
        // A chosen day that is still in the list is kept.
        QTest::newRow("kept") << QStringList{"2026-12-15", "2026-12-14"} << QVariant("2026-12-14") << QVariant("2026-12-14") << "12-14";
        // A chosen day no longer in the list is replaced by the newest day, the first in the list.
        QTest::newRow("gone: newest") << QStringList{"2026-12-15", "2026-12-14"} << QVariant("2026-12-01") << QVariant("2026-12-15") << "12-15";
        // With no day chosen, the newest is picked.
        QTest::newRow("none chosen") << QStringList{"2026-12-15"} << QVariant() << QVariant("2026-12-15") << "12-15";
        // With no logs, the day becomes null and the no-logs note shows.
        QTest::newRow("no logs") << QStringList{} << QVariant("2026-12-14") << QVariant() << "";
    }
    void dayPicker()
    {
        QFETCH(QStringList, days);
        QFETCH(QVariant, after);
        m_fakes.diagFile.days = days;
        const QVariant chosen = FETCHED(QVariant, chosen);
        // The owner holds the day, and the picker writes back through dayEdited, as the log card's
        // owner does.
        load(QStringLiteral("Item { id: owner; property var logDay: %1; width: 360; height: 600\n"
                            "LogDayPicker { width: 360; day: owner.logDay; onDayEdited: (d) => owner.logDay = d } }")
                 .arg(chosen.isValid() ? QLatin1Char('"') + chosen.toString() + QLatin1Char('"') : QStringLiteral("null")));
        const QVariant day = m_view->root()->property("logDay");
        // null and invalid both count as no day.
        QCOMPARE(day.isNull() || !day.isValid() ? QVariant() : QVariant(day.toString()), after);
        QCOMPARE(shown("noLogs"), days.isEmpty());
        if (!days.isEmpty())
            QTEST(text("selectedDay"), "label");
    }

    // The day menu opens in the app's dark palette: light text on a dark panel.
    void dayMenuIsDark()
    {
        m_fakes.diagFile.days = {"2026-12-15", "2026-12-14"};
        load("Item { id: owner; property var logDay: \"2026-12-15\"; width: 360; height: 600\n"
             "LogDayPicker { width: 360; day: owner.logDay; onDayEdited: (d) => owner.logDay = d } }");
        m_view->tap(item("dayMenuButton"));
        QTRY_VERIFY(shown("day_2026-12-14"));
        auto *menu = find("dayMenu");
        // The menu's panel is its background item, and the label is the entry's content item.
        const QColor panel = menu->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        const QColor label = item("day_2026-12-14")->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>();
        // A dark panel and light text: lightness below 0.2 and above 0.8.
        QVERIFY2(panel.lightnessF() < 0.2, qPrintable(panel.name()));
        QVERIFY2(label.lightnessF() > 0.8, qPrintable(label.name()));
    }

    void dayPickerReloadsOnBusyChange()
    {
        load("Item { id: owner; property var logDay: \"2026-12-15\"; width: 360; height: 600\n"
             "LogReportCard { width: 360; day: owner.logDay; onDayEdited: (d) => owner.logDay = d } }");
        m_fakes.diagFile.days = {"2026-12-16", "2026-12-15"};
        // The list still holds the chosen day, so it stays selected.
        model().set("logReportBusy", true);
        m_view->settle();
        QCOMPARE(text("selectedDay"), QString("12-15"));
        m_fakes.diagFile.days = {"2026-12-16"};
        // When busy ends, the list is read again; the chosen day is gone, so the newest day
        // replaces it.
        model().set("logReportBusy", false);
        m_view->settle();
        QCOMPARE(m_view->root()->property("logDay").toString(), QString("2026-12-16"));
    }

    // --- Broadcast picker ---------------------------------------------------------------

    void pickerPressesOncePerChange()
    {
        load("ContentView {}");
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        auto *picker = qobject_cast<BroadcastPickerView *>(find("hiddenPicker"));
        QVERIFY(picker);
        // The hidden picker prefers the starter's extension.
        QCOMPARE(picker->picker()->preferredExtension(), starter->extensionID());
        QVERIFY(!picker->picker()->showsMicrophoneButton());
        QSignalSpy presses(picker->picker()->buttons().first(), &BroadcastPickerButton::touchedUpInside);
        m_view->settle();
        // Creating the picker does not press its button.
        QCOMPARE(presses.size(), 0); // appearing presses nothing
        // A change of the trigger presses once and shows the sheet for the starter's extension.
        starter->setTrigger(1);
        m_view->settle();
        QCOMPARE(presses.size(), 1);
        QVERIFY(BroadcastSheet::shared().isVisible());
        QCOMPARE(BroadcastSheet::shared().extensionID(), starter->extensionID());
        // Two increments in one turn press once; an unchanged counter presses nothing.
        starter->setTrigger(2);
        starter->setTrigger(3);
        m_view->settle();
        QCOMPARE(presses.size(), 2);
        // Setting the preferred extension again is not a change of the trigger, so the count stays
        // at two.
        picker->setPreferredExtension(starter->extensionID());
        m_view->settle();
        QCOMPARE(presses.size(), 2);
    }

    void pickerCreatedLateWaitsForNextChange()
    {
        // The Loader creates the picker only when showPicker becomes true; its trigger is bound to
        // the starter's.
        load("Item { id: box; property BroadcastStarter starter: BroadcastStarter {}; property bool showPicker: false\n"
             " Loader { active: box.showPicker; sourceComponent: BroadcastPickerView { objectName: \"late\"; trigger: box.starter.trigger } } }");
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        // The trigger changes before the picker exists.
        starter->setTrigger(5);
        m_view->root()->setProperty("showPicker", true);
        m_view->settle();
        auto *picker = qobject_cast<BroadcastPickerView *>(find("late"));
        QVERIFY(picker);
        QSignalSpy presses(picker->picker()->buttons().first(), &BroadcastPickerButton::touchedUpInside);
        m_view->settle();
        // The value a picker finds when it is created does not press its button.
        QCOMPARE(presses.size(), 0);
        // The next change presses once.
        starter->setTrigger(6);
        m_view->settle();
        QCOMPARE(presses.size(), 1);
    }

    void missingButtonFallsBackToManualRow()
    {
        // The picker is made to find no system button to press.
        BroadcastPicker::setButtonMissingForTesting(true);
        model().set("lastGameID", "holdem");
        load("ContentView {}");
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        QVERIFY(find("hiddenPicker"));
        QVERIFY(!shown("broadcastManualRow"));
        m_view->tap(item("resumeRecord"));
        // A trigger with no button sets the manual-tap latch.
        QTRY_VERIFY(starter->needsManualTap());
        QCOMPARE(starter->trigger(), 1);
        // The hidden picker is removed, and a row asking for a manual tap takes its place.
        QTRY_VERIFY(!find("hiddenPicker"));
        QVERIFY(shown("broadcastManualRow"));
        QCOMPARE(text("manualHint"), QString("系统录屏需手动开启:请点右侧按钮 → 选「Tavrin」"));
        // A later press does not bring the hidden picker back.
        m_view->tap(item("resumeRecord"));
        QCOMPARE(starter->trigger(), 2);
        QVERIFY(starter->needsManualTap());
        QVERIFY(!find("hiddenPicker"));
    }

    void visiblePickerTap()
    {
        load("BroadcastPickerView { objectName: \"visible\"; width: 56; height: 56; preferredExtension: \"com.tavrin.app.broadcast\" }");
        // A window away from the screen's middle, so centring over it can be told apart from
        // centring on the screen.
        m_view->window()->setGeometry(300, 200, 390, 844);
        m_view->window()->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_view->window());
        // A tap on a visible picker opens the sheet directly, without the starter's trigger.
        m_view->tap(item("visible"));
        const BroadcastSheet &sheet = BroadcastSheet::shared();
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.extensionID(), QString("com.tavrin.app.broadcast"));
        QCOMPARE(sheet.broadcasting(), false);
        // It names the app as the screen tells the user to choose it, over the app's window.
        QCOMPARE(sheet.shownName(), QString("Tavrin"));
        QCOMPARE(sheet.geometry().center(), m_view->window()->geometry().center());
    }
};

QTEST_MAIN(ViewsTest)
#include "tst_views.moc"
