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
        QTest::newRow("加一行 twice from the sixth row") << aaSheet << aaTableState(6) << "addRow addRow" << QVariantMap{}
                                                << "decrement in row_7" << "increment in row_7";
        QTest::newRow("a row's 删除") << aaSheet << aaTableState(3) << "deleteRow" << QVariantMap{} << "deleteRow in row_0"
                                     << "decrement in row_1";
        QTest::newRow("删除 of one of two rows") << aaSheet << aaTableState(2) << "deleteRow" << QVariantMap{} << "addRow"
                                              << "clearTable";
    }
    void focusStaysWhenAControlTurnsOff()
    {
        setState(FETCHED(QVariantMap, state));
        load(FETCHED(QString, qml), 390, 844);
        checkFocusKeptAfterPress(FETCHED(QString, pressed), FETCHED(QVariantMap, changes), FETCHED(QString, holder),
                                 FETCHED(QString, next));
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
