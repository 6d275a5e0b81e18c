// The broadcast pickers of the default edition's screens against the model's test doubles: the
// hidden picker presses once per change, the manual row when it finds no button, the visible one.

#include "BroadcastPicker.h"
#include "BroadcastPickerView.h"
#include "BroadcastSheet.h"
#include "ViewsSuite.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Loads screens through the views plugin and checks when the broadcast picker presses its button.
// A BroadcastStarter's trigger counter feeds a BroadcastPickerView. That view wraps a picker, and
// the tests count presses with a QSignalSpy on the picker's first button. Each count waits for
// m_view->settle() so pending work has run. After a press, BroadcastSheet::shared() is the sheet
// the tests read back. One test turns on the testing hook for a missing button before it loads, to
// reach the manual row.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsPickerTest final : public ViewsSuite
{
    Q_OBJECT

private slots:
    void pickerPressesOncePerChange()
    {
        load("ContentView {}");
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        auto *picker = qobject_cast<BroadcastPickerView *>(find("hiddenPicker"));
        QVERIFY(picker);
        QCOMPARE(picker->picker()->preferredExtension(), starter->extensionID());
        QVERIFY(!picker->picker()->showsMicrophoneButton());
        // Only the first button is watched, and the test expects buttons() to hold at least one
        // here.
        QSignalSpy presses(picker->picker()->buttons().first(), &BroadcastPickerButton::touchedUpInside);
        m_view->settle();
        QCOMPARE(presses.size(), 0); // appearing presses nothing
        // Raising the counter from its starting value is one change, so it gives one press and
        // opens the shared sheet for the starter's extension.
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
        // Setting the extension to the value it already has is not a trigger change, so the count
        // stays at 2.
        picker->setPreferredExtension(starter->extensionID());
        m_view->settle();
        QCOMPARE(presses.size(), 2);
    }

    void pickerCreatedLateWaitsForNextChange()
    {
        // The Loader builds the picker only once showPicker turns true, so the picker is created
        // after the trigger already reads 5.
        load("Item { id: box; property BroadcastStarter starter: BroadcastStarter {}; property bool showPicker: false\n"
             " Loader { active: box.showPicker; sourceComponent: BroadcastPickerView { objectName: \"late\"; trigger: box.starter.trigger } } }");
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        starter->setTrigger(5);
        m_view->root()->setProperty("showPicker", true);
        m_view->settle();
        auto *picker = qobject_cast<BroadcastPickerView *>(find("late"));
        QVERIFY(picker);
        QSignalSpy presses(picker->picker()->buttons().first(), &BroadcastPickerButton::touchedUpInside);
        m_view->settle();
        // The value the picker finds when it is created is its starting point, not a change.
        QCOMPARE(presses.size(), 0);
        starter->setTrigger(6);
        m_view->settle();
        QCOMPARE(presses.size(), 1);
    }

    void missingButtonFallsBackToManualRow()
    {
        // The hook is set before load so that the picker ContentView creates already finds no
        // button.
        BroadcastPicker::setButtonMissingForTesting(true);
        model().set("lastGameID", "holdem");
        load("ContentView {}");
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        QVERIFY(find("hiddenPicker"));
        QVERIFY(!shown("broadcastManualRow"));
        m_view->tap(item("resumeRecord"));
        // QTRY is needed because the starter learns of the missing button only after the tap's
        // work has run, and the tap still counts: the trigger reads 1.
        QTRY_VERIFY(starter->needsManualTap());
        QCOMPARE(starter->trigger(), 1);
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
        // The window gets a known geometry and is made active, so the tap reaches it and the
        // sheet's centre can be compared with the window's.
        m_view->window()->setGeometry(300, 200, 390, 844);
        m_view->window()->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_view->window());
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

QTEST_MAIN(ViewsPickerTest)
#include "tst_viewspicker.moc"
