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
        QTest::newRow("加一行 twice from the sixth row") << aaSheet << aaTableState(6) << "vexAddRow,vexAddRow" << QVariantMap{}
                                                << "vexDeleteRow in vexRow_7" << "decrement in vexRow_7";
        QTest::newRow("a row's 删除") << aaSheet << aaTableState(3) << "vexDeleteRow" << QVariantMap{}
                                     << "vexDeleteRow in vexRow_0" << "decrement in vexRow_0";
        QTest::newRow("删除 of one of two rows") << aaSheet << aaTableState(2) << "vexDeleteRow" << QVariantMap{}
                                              << "decrement in vexRow_0" << "increment in vexRow_0";
        QTest::newRow("row 8's 删除 of a full table") << aaSheet << aaTableState(8) << "vexDeleteRow in vexRow_7"
                                                  << QVariantMap{} << "vexAddRow" << "vexClearTable";
    }
    void focusStaysWhenAControlTurnsOff()
    {
        loadAtRest(FETCHED(QVariantMap, state), FETCHED(QString, qml));
        checkFocusKeptAfterPress(FETCHED(QString, pressed), FETCHED(QVariantMap, changes), FETCHED(QString, holder),
                                 FETCHED(QString, next));
    }

    // A key held down acts on the control it went down on alone: the keyboard's repeats press
    // neither the control the focus moves on to nor the opener of a sheet they closed, so a
    // stored table stays as it was and a cleared editor stays empty of blanks.
    void heldSpaceActsOnlyWhereItWentDown_data()
    {
        const QString aaSheet
            = "VexSquidSettingsCard { width: 350; Component.onCompleted: Qt.callLater(() => showAaTableSheet = true) }";
        const QString status = "vexTableStatus/bannerDetail";
        addHeldSpaceRows({aaSheet, "increment in vexHeldStepper", "vexAddRow", "vexDeleteRow", status, "",
                          "VexContentView { initialPath: [\"feedback\"]; logDesc: \"x\" }", "vexSubmitReport",
                          "vexDescEditor"});
        QTest::newRow("持有 + of an unset table") << aaSheet << QVariantMap{{"platform", "aa"}} << "increment in vexHeldStepper"
                                              << true << QStringList{} << QVariantMap{{status, "15条×2"}};
    }
    void heldSpaceActsOnlyWhereItWentDown() { checkHeldSpaceRow(); }

    // Escape held in a sheet closes the sheet alone: its repeats do not take the user back
    // from the page under it.
    void heldEscapeClosesTheSheetAlone()
    {
        loadAtRest({}, "VexContentView { initialPath: [\"game/holdem\"] }");
        shownItem("exampleButton")->forceActiveFocus(Qt::TabFocusReason);
        m_view->keys("Space");
        QTRY_VERIFY(m_view->openPopup());
        m_view->holdKey("Escape", 40);
        QTRY_VERIFY(!m_view->openPopup());
        QCOMPARE(m_view->root()->property("path").toStringList(), QStringList{"game/holdem"});
        QVERIFY(shownItem("exampleButton")->hasActiveFocus());
    }

    // Every new screen and sheet takes the keyboard focus, where a reader names what it landed
    // on: the lobby after 登录 and a pushed page at their first control (its back button, named
    // by the page it goes back to), a sheet as it opens;
    // the sheet's 完成 gives it back to the control that opened it.
    void newScreenTakesTheFocus_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QVariantMap>("state");
        addLandingColumns();
        const QString root = "Loader { sourceComponent: AppModel.loginRequired ? login : lobby\n"
                             " Component { id: login; VexLoginView { email: \"a@b.cn\"; code: \"1\" } }\n"
                             " Component { id: lobby; VexContentView {} } }";
        const QVariantMap codeSent{{"loginRequired", true}, {"verifyCodeSent", true}};
        const QVariantMap loggedIn{{"loginRequired", false}};
        const QString page = "VexContentView { initialPath: [\"game/holdem\"] }";
        const QString card = "VexSquidSettingsCard { width: 320 }";
        for (const bool byMouse : {false, true}) {
            const char *by = byMouse ? "a click" : "Space";
            QTest::addRow("lobby after 登录 by %s", by) << root << codeSent << "loginButton" << byMouse << loggedIn
                                                     << "账号与算力，算力 1,200" << "";
            QTest::addRow("game page by %s", by) << "VexContentView {}" << QVariantMap{} << "gameTile_holdem" << byMouse
                                                << QVariantMap{} << "游戏大厅" << "";
        }
        QTest::newRow("example sheet") << page << QVariantMap{} << "exampleButton" << false << QVariantMap{}
                                       << "WePoker 牌桌设置示例" << "exampleDone";
        QTest::newRow("node sheet") << card << QVariantMap{{"platform", "wpk"}} << "vexMultiplierRow" << false
                                    << QVariantMap{} << "翻倍倍率" << "sheetSave";
        QTest::newRow("AA table sheet") << card << QVariantMap{{"platform", "aa"}} << "vexAaTableRow" << false
                                        << QVariantMap{} << "翻倍倍率表" << "sheetSave";
    }
    void newScreenTakesTheFocus()
    {
        setState(FETCHED(QVariantMap, state));
        load(FETCHED(QString, qml), 320, 568);
        if (QQuickItem *stack = item("vexStack"))
            QTRY_VERIFY(!stack->property("busy").toBool());
        checkFocusLands(FETCHED(QString, open), FETCHED(bool, byMouse), FETCHED(QVariantMap, changes),
                        FETCHED(QString, landing), FETCHED(QString, close));
    }

    // A text field keeps the keys it leaves: the description editor's Down on its last line and
    // Page Down (at the page's top, where Up and Page Up have nothing to move), the e-mail
    // field's Down.
    void fieldKeepsItsKeys_data()
    {
        addFieldKeyColumns();
        const QSize smallest(320, 568);
        // The editor at the page's top, with lines enough for the page to scroll down.
        const QString feedback = "VexContentView { initialPath: [\"feedback\"]; logDesc: Array(20).fill(\"x\").join(\"\\n\") }";
        for (const char *key : {"Down", "Page Down"})
            QTest::addRow("feedback editor, %s", key) << feedback << smallest << "vexDescEditor" << key;
        QTest::newRow("login e-mail, Down") << "VexLoginView { email: \"a@b.cn\" }" << smallest
                                            << "textFieldEditor in emailField" << "Down";
    }
    void fieldKeepsItsKeys()
    {
        const QSize size = FETCHED(QSize, size);
        load(FETCHED(QString, qml), size.width(), size.height());
        if (QQuickItem *stack = item("vexStack"))
            QTRY_VERIFY(!stack->property("busy").toBool());
        checkFieldKeepsItsKeys(FETCHED(QString, field), FETCHED(QString, key));
    }

    // Back from the page a row opened, by click and by keys, the row that takes the focus back
    // shows whole, with its ring, above the game page's bottom action bar.
    void restoredRowShowsAboveTheBar_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("by keys") << true;
        QTest::newRow("by clicks") << false;
    }
    void restoredRowShowsAboveTheBar()
    {
        QFETCH(bool, byKeys);
        loadAtRest({}, "VexContentView { initialPath: [\"game/holdem\"] }");
        QQuickItem *row = shownItem("feedbackRow");
        row->forceActiveFocus(Qt::TabFocusReason);
        m_view->keys("Space");
        QQuickItem *stack = item("vexStack");
        QTRY_VERIFY(shownItem("vexFeedbackPage"));
        QTRY_VERIFY(atRest(stack));
        if (byKeys) {
            shownItem("vexBackButton")->forceActiveFocus(Qt::TabFocusReason);
            m_view->keys("Space");
        } else {
            m_view->tap(shownItem("vexBackButton"));
        }
        QTRY_VERIFY(!shownItem("vexFeedbackPage"));
        QTRY_VERIFY(atRest(stack));
        m_view->window()->grabWindow();
        QVERIFY2(row->hasActiveFocus(), qPrintable(focusedName()));
        QCOMPARE(m_view->focusFault(), QString());
        QQuickItem *bar = shownItem("actionBar");
        QVERIFY(bar);
        const qreal barTop = bar->mapToScene(QPointF(0, 0)).y();
        QQuickItem *ringItem = ViewHarness::within(row, "focusRing");
        QVERIFY(ringItem && ringItem->isVisible());
        const QRectF ring = ringItem->mapRectToScene(QRectF(QPointF(0, 0), ringItem->size()));
        QVERIFY2(ring.top() >= 0 && ring.bottom() <= barTop,
                 qPrintable(QStringLiteral("the ring spans %1..%2, the bar starts at %3").arg(ring.top()).arg(ring.bottom()).arg(barTop)));
    }

    // A sheet opened by a click, on a page scrolled away from the focused row, gives the focus
    // back to the row and leaves the page where the user scrolled it.
    void clickedSheetLeavesThePage_data()
    {
        addClickedSheetRows("VexContentView { initialPath: [\"game/holdem\"] }", "feedbackRow", "exampleButton",
                            "exampleDone");
    }
    void clickedSheetLeavesThePage()
    {
        loadAtRest({}, FETCHED(QString, qml));
        checkClickedSheetLeavesThePage(FETCHED(QString, focused), FETCHED(QString, open), FETCHED(QString, close));
    }

    // However 发送验证码 was pressed, by key or by a click (which leaves a button unfocused),
    // the focus moves on to the code field once the code was sent, and only then: a refused
    // address or a failed send leaves it where it was, for the user to correct the address.
    void sendCodeMovesOnOnceSent_data() { addSendCodeRows(); }
    void sendCodeMovesOnOnceSent()
    {
        load("VexLoginView { email: \"a@b.cn\" }");
        checkSendCodeMovesOnOnceSent();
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
