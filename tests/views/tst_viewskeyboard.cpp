// Every screen of the default edition by keyboard alone, over the model's test doubles.

#include "ViewsSuite.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsKeyboardTest final : public ViewsSuite
{
    Q_OBJECT

    // The screens, each in a state that shows its controls, and the control that opens a sheet
    // or menu over it (none: the screen itself); the day menu only `withMenu`.
    static void addScreenRows(bool withMenu)
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QString>("open"); // pressed first, to open a sheet or menu
        const QVariantMap loggedIn{{"accountName", "a@b.cn"}, {"expiringSoon", true}, {"lastGameID", "holdem"}};
        const QString page = "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }";
        QTest::newRow("login") << "LoginView { email: \"a@b.cn\"; code: \"1\" }" << QVariantMap{{"verifyCodeSent", true}}
                               << "";
        QTest::newRow("lobby") << "ContentView { logDesc: \"x\" }" << loggedIn << "";
        if (withMenu)
            QTest::newRow("day menu") << "ContentView { logDesc: \"x\" }" << loggedIn << "dayMenuButton";
        QTest::newRow("game page") << page << loggedIn << "";
        QTest::newRow("example sheet") << page << QVariantMap{} << "showExampleButton";
        QTest::newRow("node sheet") << "SquidSettingsCard { width: 360 }" << QVariantMap{{"platform", "wpk"}} << "multiplierRow";
        QTest::newRow("AA table sheet") << "SquidSettingsCard { width: 360 }" << QVariantMap{{"platform", "aa"}} << "aaTableRow";
    }

private slots:
    // Every screen by keyboard alone: Tab reaches each of its fields and buttons in reading
    // order, each on screen and showing its focus when it has it; an open sheet keeps Tab to
    // itself. On a phone-sized window, so that the lower controls lie below the fold.
    void keyboardReachesEveryControl_data() { addScreenRows(true); }
    void keyboardReachesEveryControl()
    {
        setState(FETCHED(QVariantMap, state));
        load(FETCHED(QString, qml), 390, 844);
        checkKeyboardWalk(FETCHED(QString, open));
    }

    // Every button's press action, as a screen reader presses it, does what Space does (the
    // day menu's entries are Qt's own menu items).
    void readerPressesLikeSpace_data()
    {
        addScreenRows(false);
        QTest::newRow("send code") << "LoginView { email: \"a@b.cn\" }" << QVariantMap{} << "";
    }
    void readerPressesLikeSpace()
    {
        checkPressesDoWhatSpace(FETCHED(QString, qml), FETCHED(QVariantMap, state), FETCHED(QString, open));
    }

    // A control that turns itself off by Space (busy, or done) keeps the keyboard user where
    // they are.
    void focusStaysWhenAControlTurnsOff_data()
    {
        addFocusKeptColumns();
        const QVariantMap loggedIn{{"accountName", "a@b.cn"}, {"expiringSoon", true}, {"lastGameID", "holdem"}};
        const QVariantMap busy{{"logReportBusy", true}};
        QTest::newRow("lobby upload") << "ContentView { logDesc: \"x\" }" << loggedIn << "sendLogButton" << busy
                                      << "descEditor" << "copyButton";
        QTest::newRow("game page upload") << "GamePageView { gameID: \"holdem\"; logDesc: \"x\"; starter: BroadcastStarter {} }"
                                          << loggedIn << "sendLogButton" << busy << "descEditor" << "backButton";
        QTest::newRow("login") << "LoginView { email: \"a@b.cn\"; code: \"1\" }" << QVariantMap{{"verifyCodeSent", true}}
                               << "loginButton" << QVariantMap{{"loginBusy", true}} << "fieldEditor" << "fieldEditor";
        QTest::newRow("send code") << "LoginView { email: \"a@b.cn\"; code: \"\" }" << QVariantMap{} << "sendButton"
                                   << QVariantMap{{"verifyCodeCooldown", 60}} << "fieldEditor" << "fieldEditor";
        // The stepper of both editions' sheets, at the end of its range.
        QTest::newRow("stepper") << "Column { padding: 8; PlainButton { objectName: \"before\"; Item { width: 40; height: 20 } }\n"
                                    " Stepper { width: 200; value: 1; onEdited: (v) => value = v } }"
                                 << QVariantMap{} << "decrement" << QVariantMap{} << "before" << "increment";
        // Controls that hide or go: what now stands where they stood takes the focus.
        const QString page = "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }";
        QTest::newRow("block guide done") << page << QVariantMap{{"pipActive", true}} << "blockGuideDone"
                                          << QVariantMap{{"pipGuideDone", true}} << "adviceOption_heron"
                                          << "adviceOption_heronx";
        QTest::newRow("strip guide done") << "GamePageView { gameID: \"pineapple\"; starter: BroadcastStarter {} }"
                                          << QVariantMap{{"platform", "hh"}, {"pipActive", true}} << "stripGuideDone"
                                          << QVariantMap{{"pipStripGuideDone", true}} << "adviceOption_heron"
                                          << "adviceOption_heronx";
        // The sheet opens once the card is in its window.
        const QString aaSheet
            = "SquidSettingsCard { width: 360; Component.onCompleted: Qt.callLater(() => showAaTableSheet = true) }";
        QTest::newRow("加一行 twice from the sixth row") << aaSheet << aaTableState(6) << "addRow,addRow" << QVariantMap{}
                                                << "decrement in row_7" << "increment in row_7";
        QTest::newRow("a row's 删除") << aaSheet << aaTableState(3) << "deleteRow" << QVariantMap{} << "deleteRow in row_0"
                                     << "decrement in row_1";
        QTest::newRow("删除 of one of two rows") << aaSheet << aaTableState(2) << "deleteRow" << QVariantMap{} << "addRow"
                                              << "clearTable";
        QTest::newRow("row 8's 删除 of a full table") << aaSheet << aaTableState(8) << "deleteRow in row_7" << QVariantMap{}
                                                  << "addRow" << "clearTable";
    }
    void focusStaysWhenAControlTurnsOff()
    {
        setState(FETCHED(QVariantMap, state));
        load(FETCHED(QString, qml), 390, 844);
        checkFocusKeptAfterPress(FETCHED(QString, pressed), FETCHED(QVariantMap, changes), FETCHED(QString, holder),
                                 FETCHED(QString, next));
    }

    // A key held down acts on the control it went down on alone: the keyboard's repeats press
    // neither the control the focus moves on to nor the opener of a sheet they closed, so a
    // stored table stays as it was and a cleared editor stays empty of blanks.
    void heldSpaceActsOnlyWhereItWentDown_data()
    {
        addHeldSpaceRows({"SquidSettingsCard { width: 360; Component.onCompleted: Qt.callLater(() => showAaTableSheet = true) }",
                          "increment in heldStepper", "addRow", "deleteRow", "tableStatus", "当前设置 ",
                          "ContentView { logDesc: \"x\" }", "sendLogButton", "descEditor"});
    }
    void heldSpaceActsOnlyWhereItWentDown() { checkHeldSpaceRow(); }

    // A text field keeps the keys it leaves: the description editor's Up on its first line,
    // Down on its last and the page keys, the e-mail field's Down.
    void fieldKeepsItsKeys_data()
    {
        addFieldKeyColumns();
        const QSize smallest(320, 568);
        for (const char *key : {"Up", "Down", "Page Up", "Page Down"}) {
            QTest::addRow("game page editor, %s", key)
                << "GamePageView { gameID: \"holdem\"; logDesc: \"x\"; starter: BroadcastStarter {} }" << smallest
                << "descEditor" << key;
            QTest::addRow("lobby editor, %s", key) << "ContentView { logDesc: \"x\" }" << smallest << "descEditor" << key;
        }
        QTest::newRow("login e-mail, Down") << "LoginView { email: \"a@b.cn\" }" << smallest << "fieldEditor in emailField"
                                            << "Down";
    }
    void fieldKeepsItsKeys()
    {
        const QSize size = FETCHED(QSize, size);
        load(FETCHED(QString, qml), size.width(), size.height());
        checkFieldKeepsItsKeys(FETCHED(QString, field), FETCHED(QString, key));
    }

    // A sheet opened by a click, on a page scrolled away from the focused editor, gives the
    // focus back to the editor and leaves the page where the user scrolled it.
    void clickedSheetLeavesThePage_data()
    {
        addClickedSheetRows("GamePageView { gameID: \"holdem\"; logDesc: \"x\"; starter: BroadcastStarter {} }",
                            "descEditor", "showExampleButton", "exampleDone");
    }
    void clickedSheetLeavesThePage()
    {
        load(FETCHED(QString, qml), 390, 844);
        checkClickedSheetLeavesThePage(FETCHED(QString, focused), FETCHED(QString, open), FETCHED(QString, close));
    }

    // However 发送验证码 was pressed, by key or by a click (which leaves a button unfocused),
    // the focus moves on to the code field once the code was sent, and only then: a refused
    // address or a failed send leaves it where it was, for the user to correct the address.
    void sendCodeMovesOnOnceSent_data() { addSendCodeRows(); }
    void sendCodeMovesOnOnceSent()
    {
        load("LoginView { email: \"a@b.cn\" }", 390, 844);
        checkSendCodeMovesOnOnceSent();
    }

    // Every new screen and sheet takes the keyboard focus, where a reader names what it landed
    // on: the lobby after 登录 and the game page at their first control, a sheet as it opens;
    // the sheet's 完成 gives it back to the control that opened it.
    void newScreenTakesTheFocus_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QVariantMap>("state");
        addLandingColumns();
        const QString root = "Loader { sourceComponent: AppModel.loginRequired ? login : lobby\n"
                             " Component { id: login; LoginView { email: \"a@b.cn\"; code: \"1\" } }\n"
                             " Component { id: lobby; ContentView {} } }";
        const QVariantMap codeSent{{"loginRequired", true}, {"verifyCodeSent", true}};
        const QVariantMap loggedIn{{"loginRequired", false}};
        const QString page = "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }";
        const QString card = "SquidSettingsCard { width: 320 }";
        for (const bool byMouse : {false, true}) {
            const char *by = byMouse ? "a click" : "Space";
            QTest::addRow("lobby after 登录 by %s", by) << root << codeSent << "loginButton" << byMouse << loggedIn
                                                     << "复制邮箱" << "";
            QTest::addRow("game page by %s", by) << "ContentView {}" << QVariantMap{} << "gameCell_holdem" << byMouse
                                                << QVariantMap{} << "返回" << "";
        }
        QTest::newRow("example sheet") << page << QVariantMap{} << "showExampleButton" << false << QVariantMap{}
                                       << "WePoker 牌桌设置示例" << "exampleDone";
        QTest::newRow("node sheet") << card << QVariantMap{{"platform", "wpk"}} << "multiplierRow" << false << QVariantMap{}
                                    << "翻倍倍率" << "doneButton";
        QTest::newRow("AA table sheet") << card << QVariantMap{{"platform", "aa"}} << "aaTableRow" << false
                                        << QVariantMap{} << "翻倍倍率表" << "doneButton";
    }
    void newScreenTakesTheFocus()
    {
        setState(FETCHED(QVariantMap, state));
        load(FETCHED(QString, qml), 320, 568);
        checkFocusLands(FETCHED(QString, open), FETCHED(bool, byMouse), FETCHED(QVariantMap, changes),
                        FETCHED(QString, landing), FETCHED(QString, close));
    }

    // The pages and sheets scroll by the keys a desktop user scrolls with, while the focus is in
    // them or in their bar and no control takes the key: the example sheet is read to its end
    // at a wide and low window, where its pictures run past the window.
    void keysScrollThePage_data()
    {
        addReadByKeysRows("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", "showExampleButton",
                          "exampleEntry", "backButton", "sendLogButton");
    }
    void keysScrollThePage()
    {
        setState(FETCHED(QVariantMap, state));
        const QSize size = FETCHED(QSize, size);
        load(FETCHED(QString, qml), size.width(), size.height());
        checkReadByKeys(FETCHED(QString, open), FETCHED(QString, focus), FETCHED(QString, last), FETCHED(QString, down),
                        FETCHED(QString, up));
    }

    // The login screen opens with the focus in the e-mail field, so typed text goes there at
    // once (in the code field when a code was just sent): at the start, after "退出登录" and
    // after the gateway's auth_required, as the app's root switches screens.
    void loginOpensWithTheFocusInItsField_data() { addLoginFocusRows(); }
    void loginOpensWithTheFocusInItsField()
    {
        setState(FETCHED(QVariantMap, state));
        load("Loader { sourceComponent: AppModel.loginRequired ? login : lobby\n"
             " Component { id: login; LoginView {} }\n Component { id: lobby; ContentView {} } }",
             390, 844);
        checkLoginFocus(FETCHED(QString, pressed), FETCHED(QVariantMap, changes), FETCHED(QString, field));
    }
};

QTEST_MAIN(ViewsKeyboardTest)
#include "tst_viewskeyboard.moc"
