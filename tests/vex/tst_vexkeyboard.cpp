// Every Vex screen by keyboard alone, over the model's test double: Tab reaches each field and
// button in reading order, on screen and showing its focus; an open sheet keeps Tab to itself.

#include "VexSuite.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class VexKeyboardTest final : public VexSuite
{
    Q_OBJECT

    // The screen over the doubles in that state, its pages at rest.
    void loadAtRest(const QVariantMap &state, const QString &qml)
    {
        setState(state);
        load(qml);
        if (QQuickItem *stack = item("vexStack"))
            QTRY_VERIFY(!stack->property("busy").toBool());
    }

    // The screens, each in a state that shows its controls, and the control that opens a sheet
    // or menu over it (none: the screen itself); the day menu only `withMenu`.
    static void addScreenRows(bool withMenu)
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QString>("open"); // pressed first, to open a sheet or menu
        const QVariantMap loggedIn{{"accountName", "a@b.cn"}, {"expiringSoon", true}, {"lastGameID", "holdem"}};
        const QString page = "VexContentView { initialPath: [\"game/holdem\"] }";
        QTest::newRow("login") << "VexLoginView { email: \"a@b.cn\"; code: \"1\" }" << QVariantMap{{"verifyCodeSent", true}}
                               << "";
        QTest::newRow("lobby") << "VexContentView {}" << loggedIn << "";
        QTest::newRow("game page") << page << loggedIn << "";
        QTest::newRow("account page") << "VexContentView { initialPath: [\"account\"] }" << loggedIn << "";
        QTest::newRow("feedback page") << "VexContentView { initialPath: [\"feedback\"] }" << loggedIn << "";
        if (withMenu)
            QTest::newRow("day menu") << "VexContentView { initialPath: [\"feedback\"] }" << loggedIn << "dayMenuButton";
        QTest::newRow("example sheet") << page << QVariantMap{} << "exampleButton";
        QTest::newRow("node sheet") << "VexSquidSettingsCard { width: 350 }" << QVariantMap{{"platform", "wpk"}}
                                    << "vexMultiplierRow";
        QTest::newRow("AA table sheet") << "VexSquidSettingsCard { width: 350 }" << QVariantMap{{"platform", "aa"}}
                                        << "vexAaTableRow";
    }

private slots:
    void reachesEveryControl_data() { addScreenRows(true); }
    void reachesEveryControl()
    {
        loadAtRest(FETCHED(QVariantMap, state), FETCHED(QString, qml));
        checkKeyboardWalk(FETCHED(QString, open));
    }

    // Every button's press action, as a screen reader presses it, does what Space does.
    // (The day menu's entries are Qt's own menu items.)
    void readerPressesLikeSpace_data()
    {
        addScreenRows(false);
        QTest::newRow("send code") << "VexLoginView { email: \"a@b.cn\" }" << QVariantMap{} << "";
    }
    void readerPressesLikeSpace()
    {
        checkPressesDoWhatSpace(FETCHED(QString, qml), FETCHED(QVariantMap, state), FETCHED(QString, open));
    }

    // A control that turns itself off by Space (swapped for its twin, busy, or done) keeps the
    // keyboard user where they are.
    void focusStaysWhenAControlTurnsOff_data()
    {
        addFocusKeptColumns();
        const QVariantMap loggedIn{{"accountName", "a@b.cn"}, {"expiringSoon", true}, {"lastGameID", "holdem"}};
        QVariantMap broadcasting = loggedIn;
        broadcasting.insert("broadcasting", true);
        const QString page = "VexContentView { initialPath: [\"game/holdem\"] }";
        QTest::newRow("lobby start") << "VexContentView {}" << loggedIn << "recordButton"
                                     << QVariantMap{{"broadcasting", true}} << "recordButton" << "gameTile_holdem";
        QTest::newRow("lobby stop") << "VexContentView {}" << broadcasting << "recordButton"
                                    << QVariantMap{{"broadcasting", false}} << "recordButton" << "gameTile_holdem";
        QTest::newRow("game page start") << page << loggedIn << "recordButton" << QVariantMap{{"broadcasting", true}}
                                         << "recordButton" << "vexBackButton";
        QTest::newRow("game page stop") << page << broadcasting << "recordButton"
                                        << QVariantMap{{"broadcasting", false}} << "recordButton" << "vexBackButton";
        QTest::newRow("feedback upload") << "VexContentView { initialPath: [\"feedback\"]; logDesc: \"x\" }" << loggedIn
                                         << "vexSubmitReport" << QVariantMap{{"logReportBusy", true}} << "vexDescEditor"
                                         << "vexBackButton";
        QTest::newRow("balance refresh") << "VexContentView { initialPath: [\"account\"] }" << loggedIn << "refreshButton"
                                         << QVariantMap{{"profileRefreshing", true}} << "copyButton" << "reloginButton";
        QTest::newRow("send code") << "VexLoginView { email: \"a@b.cn\" }" << QVariantMap{} << "sendButton"
                                   << QVariantMap{{"verifyCodeCooldown", 60}} << "textFieldEditor" << "textFieldEditor";
        // Controls that hide or go: what now stands where they stood takes the focus.
        QTest::newRow("block guide done") << page << QVariantMap{{"pipActive", true}} << "guideConfirmButton"
                                          << QVariantMap{{"pipGuideDone", true}} << "adviceOption_heron"
                                          << "adviceOption_heronx";
        QTest::newRow("strip guide done") << "VexContentView { initialPath: [\"game/pineapple\"] }"
                                          << QVariantMap{{"platform", "hh"}, {"pipActive", true}} << "guideConfirmButton"
                                          << QVariantMap{{"pipStripGuideDone", true}} << "adviceOption_heron"
                                          << "adviceOption_heronx";
        // The sheet opens once the card is in its window.
        const QString aaSheet
            = "VexSquidSettingsCard { width: 350; Component.onCompleted: Qt.callLater(() => showAaTableSheet = true) }";
        QTest::newRow("加一行 twice from the sixth row") << aaSheet << aaTableState(6) << "vexAddRow vexAddRow" << QVariantMap{}
                                                << "vexDeleteRow in vexRow_7" << "decrement in vexRow_7";
        QTest::newRow("a row's 删除") << aaSheet << aaTableState(3) << "vexDeleteRow" << QVariantMap{}
                                     << "vexDeleteRow in vexRow_0" << "decrement in vexRow_0";
        QTest::newRow("删除 of one of two rows") << aaSheet << aaTableState(2) << "vexDeleteRow" << QVariantMap{}
                                              << "decrement in vexRow_0" << "increment in vexRow_0";
    }
    void focusStaysWhenAControlTurnsOff()
    {
        loadAtRest(FETCHED(QVariantMap, state), FETCHED(QString, qml));
        checkFocusKeptAfterPress(FETCHED(QString, pressed), FETCHED(QVariantMap, changes), FETCHED(QString, holder),
                                 FETCHED(QString, next));
    }

    // The pages and sheets scroll by the keys a desktop user scrolls with, while the focus is in
    // them or in their bar and no control takes the key: the example sheet is read to its end
    // at a wide and low window, where its pictures run past the window.
    void keysScrollThePage_data()
    {
        addReadByKeysRows("VexContentView { initialPath: [\"game/holdem\"] }", "exampleButton", "exampleInstructions",
                          "vexBackButton", "feedbackRow");
    }
    void keysScrollThePage()
    {
        setState(FETCHED(QVariantMap, state));
        const QSize size = FETCHED(QSize, size);
        load(FETCHED(QString, qml), size.width(), size.height());
        if (QQuickItem *stack = item("vexStack"))
            QTRY_VERIFY(!stack->property("busy").toBool());
        checkReadByKeys(FETCHED(QString, open), FETCHED(QString, focus), FETCHED(QString, last), FETCHED(QString, down),
                        FETCHED(QString, up));
    }

    // The login screen opens with the focus in the e-mail field, so typed text goes there at
    // once (in the code field when a code was just sent): at the start, after "退出登录" and
    // after the gateway's auth_required, as the app's root switches screens.
    void loginOpensWithTheFocusInItsField_data() { addLoginFocusRows(); }
    void loginOpensWithTheFocusInItsField()
    {
        // The account page, where "退出登录" is.
        loadAtRest(FETCHED(QVariantMap, state),
                   "Loader { sourceComponent: AppModel.loginRequired ? login : lobby\n"
                   " Component { id: login; VexLoginView {} }\n"
                   " Component { id: lobby; VexContentView { initialPath: [\"account\"] } } }");
        checkLoginFocus(FETCHED(QString, pressed), FETCHED(QVariantMap, changes), FETCHED(QString, field));
    }
};

QTEST_MAIN(VexKeyboardTest)
#include "tst_vexkeyboard.moc"
