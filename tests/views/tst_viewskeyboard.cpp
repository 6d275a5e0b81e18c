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
        QTest::newRow("stepper") << "Column { PlainButton { objectName: \"before\"; Item { width: 40; height: 20 } }\n"
                                    " Stepper { width: 200; value: 1; onEdited: (v) => value = v } }"
                                 << QVariantMap{} << "decrement" << QVariantMap{} << "before" << "increment";
    }
    void focusStaysWhenAControlTurnsOff()
    {
        setState(FETCHED(QVariantMap, state));
        load(FETCHED(QString, qml), 390, 844);
        checkFocusKeptAfterPress(FETCHED(QString, pressed), FETCHED(QVariantMap, changes), FETCHED(QString, holder),
                                 FETCHED(QString, next));
    }
};

QTEST_MAIN(ViewsKeyboardTest)
#include "tst_viewskeyboard.moc"
