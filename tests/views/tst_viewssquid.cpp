// The squid settings card of the default edition and its two sheets against the model's test
// doubles: what the card shows and what each sheet hands the model.

#include "ViewsSuite.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Links in the statically built views plugin, so the QML types loaded below resolve.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsSquidTest final : public ViewsSuite
{
    Q_OBJECT

    // The texts a squid row's value shows, in reading order.
    QList<QQuickItem *> valuePieces(const QString &row) const
    {
        // The value is looked up inside the named row, so the same "rowValue" name in other rows
        // does not clash.
        return ViewHarness::shownTextsInReadingOrder(shownItem("rowValue", item(row)));
    }
    // What a squid row's value reads, its texts joined by blanks.
    QString valueOf(const QString &row) const
    {
        QStringList shown;
        for (QQuickItem *piece : valuePieces(row))
            shown << ViewHarness::text(piece);
        // For example, the pieces "3条×2" and "5条×3" read "3条×2 5条×3", as the table case below
        // expects.
        return shown.join(QLatin1Char(' '));
    }

private slots:
    // The platform decides which row shows: "aa" shows the table row without the multiplier row,
    // and "wpk" shows the multiplier row. Setting the model after load checks that the card
    // follows changes live.
    void squidCardRows()
    {
        model().set("platform", "aa");
        load("SquidSettingsCard { width: 360 }");
        QVERIFY(shown("aaTableRow") && !shown("multiplierRow"));
        QCOMPARE(valueOf("aaTableRow"), QString("未设置"));
        // With no table, the value is a single piece drawn in the dim colour.
        QVERIFY(sameColor(colorOf(valuePieces("aaTableRow").value(0)), kDim));
        // The accessible name joins the row's title, its value and the action with commas.
        QCOMPARE(ViewHarness::attached(find("aaTableRow"), "Accessible.name").toString(), QString("翻倍倍率表,未设置,修改"));
        // Each table entry is a [held count, multiplier] pair. For example, {3, 2} is shown as
        // "3条×2".
        model().set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", QVariantList{QVariantList{3, 2}, QVariantList{5, 3}}}});
        QCOMPARE(valueOf("aaTableRow"), QString("3条×2 5条×3"));
        QVERIFY(sameColor(colorOf(valuePieces("aaTableRow").value(0)), Qt::white));
        model().set("platform", "wpk");
        QVERIFY(shown("multiplierRow"));
        // Before any manual setting, the model's doubles give the chain ×2, ×3, ×4. The caption
        // below counts its three nodes.
        QCOMPARE(ViewHarness::attached(find("multiplierRow"), "Accessible.name").toString(), QString("翻倍倍率,×2 → ×3 → ×4,修改"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("multiplierRow"), "rowCaption")), QString("仅翻倍 · 3 个节点"));
        QCOMPARE(valueOf("multiplierRow"), QString("×2 → ×3 → ×4"));
        // One manual multiplier replaces the whole chain with a single token.
        model().set("squidManual", QVariantMap{{"multipliers", QVariantList{5}}});
        QCOMPARE(valueOf("multiplierRow"), QString("×5"));
    }

    // The longest values on the game page, down to the window's smallest width: the row's
    // texts stay apart and inside it, the title on one line; the value breaks only between its
    // tokens ("15条×999", "→ ×6"), on at most two lines, and a cut one ends in "…".
    void squidRowLongestValues_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("width");
        // 320 is the smallest width. Each width is tried with the 8-row table and the 4-node
        // chain.
        for (const int width : {320, 375, 390}) {
            QTest::addRow("8-row table at %d", width) << "aa" << width;
            QTest::addRow("4-node chain at %d", width) << "wpk" << width;
        }
    }
    void squidRowLongestValues()
    {
        QFETCH(QString, platform);
        QFETCH(int, width);
        // Fills the model's doubles with the values whose tokens are listed below: held counts 8
        // to 15 at ×999, or the chain ×5 to ×8.
        m_fakes.setLongestSquidValues(platform);
        // A fresh harness loads the whole game page at this case's width. The height is fixed at
        // 2400.
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", width, 2400));
        // Rendering once settles positions and lineCount before they are read.
        m_view->window()->grabWindow(); // lay out
        QQuickItem *row = shownItem(platform == "aa" ? "aaTableRow" : "multiplierRow");
        QVERIFY(row);

        // An empty list of layout faults joins to an empty string.
        QCOMPARE(ViewHarness::textLayoutFaults(row).join('\n'), QString());
        QQuickItem *title = ViewHarness::within(row, "rowTitle");
        QVERIFY(title);
        QCOMPARE(title->property("lineCount").toInt(), 1);

        // What the value shows must be these tokens from the start, in order. Each arrow is a
        // piece of its own.
        const QStringList tokens = platform == "aa"
            ? QStringList{"8条×999", "9条×999", "10条×999", "11条×999", "12条×999", "13条×999", "14条×999", "15条×999"}
            : QStringList{"×5", "→", "×6", "→", "×7", "→", "×8"};
        QStringList shown;
        int lines = 0;
        QRectF previous;
        for (QQuickItem *piece : ViewHarness::shownTextsInReadingOrder(ViewHarness::within(row, "rowValue"))) {
            QCOMPARE(piece->property("lineCount").toInt(), 1);
            shown << ViewHarness::text(piece);
            const QRectF at = piece->mapRectToScene(piece->boundingRect());
            if (lines == 0 || at.top() >= previous.bottom())
                ++lines;
            previous = at;
        }
        QVERIFY2(lines <= 2, qPrintable(shown.join(' ')));
        // value() on an empty list gives an empty string, so a row with no pieces does not read
        // past the end.
        const bool cut = shown.value(shown.size() - 1) == QStringLiteral("…");
        if (cut)
            shown.removeLast();
        // The shown pieces, without the ellipsis, must be a prefix of the tokens.
        QVERIFY2(!shown.isEmpty() && tokens.mid(0, shown.size()) == shown, qPrintable(shown.join(' ')));
        // The ellipsis appears exactly when tokens are missing. For example, 5 of 8 table tokens
        // shown must end in "…".
        QCOMPARE(cut, shown.size() < tokens.size());
    }

    void squidStatusLine_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("status");
        // Not broadcasting hides the status line even with a session.
        QTest::newRow("idle with session") << false << "s1" << "";
        QTest::newRow("before the session") << true << "" << "连上云识别后随 hello 交给服务器。";
        QTest::newRow("in the session") << true << "s1" << "录屏中修改会立刻交给服务器,下一次开轮起生效;本手已锁定的参数不变。";
    }
    void squidStatusLine()
    {
        QFETCH(QString, status);
        model().set("broadcasting", FETCHED(bool, broadcasting));
        model().set("sessionID", FETCHED(QString, session));
        load("SquidSettingsCard { width: 360 }");
        // An empty expected status means the line must be hidden.
        QCOMPARE(shown("squidStatus"), !status.isEmpty());
        if (!status.isEmpty())
            QCOMPARE(text("squidStatus"), status);
    }

    void multiplierSheet()
    {
        load("SquidSettingsCard { width: 360 }");
        m_view->tap(item("multiplierRow"));
        // The sheet appears after the tap has been processed, so the test waits for it rather than
        // checking at once.
        QTRY_VERIFY(item("squidMultiplierSheet"));
        QQuickItem *sheet = item("squidMultiplierSheet");
        auto node = [&](int i) { return ViewHarness::within(sheet, QStringLiteral("node_%1").arg(i)); };
        auto nodeText = [&](int i, const char *name) { return ViewHarness::text(ViewHarness::within(node(i), QString::fromLatin1(name))); };
        // value_<n> is the button for multiplier ×n inside node i.
        auto value = [&](int i, int n) { return ViewHarness::within(node(i), QStringLiteral("value_%1").arg(n)); };
        QCOMPARE(text("summaryLabel"), QString("当前设置"));
        QCOMPARE(text("summaryChain"), QString("×2 → ×3 → ×4"));
        QVERIFY(enabled("doneButton"));

        // Four nodes: the new one is empty, its floor is 5.
        m_view->tap(item("count_4"));
        QCOMPARE(nodeText(3, "nodeValue"), QString("未选"));
        // A new fourth node's floor is one above the third node's ×4. ×4 is disabled and ×5 is the
        // first choice.
        QVERIFY(!value(3, 4)->isEnabled() && value(3, 5)->isEnabled());
        QCOMPARE(text("summaryLabel"), QString("还不能保存"));
        QCOMPARE(text("summaryChain"), QString("×2 → ×3 → ×4 → ×?"));
        QVERIFY(!enabled("doneButton"));

        // Back to three, then raise the first node: the later ones fall below their floors.
        m_view->tap(item("count_3"));
        // The first node goes to ×5, which leaves the second (×3) and third (×4) nodes at or below
        // their floors.
        m_view->tap(value(0, 5));
        QCOMPARE(nodeText(1, "nodeHint"), QString("要比第 1 个节点(×5)大,请重选"));
        // The third node's hint names no value, unlike the second node's.
        QCOMPARE(nodeText(2, "nodeHint"), QString("要比第 2 个节点大"));
        QVERIFY(sameColor(colorOf(ViewHarness::within(node(1), "nodeValue")), kBad));
        QVERIFY(!enabled("doneButton"));

        // One node keeps the first; three again gives empty nodes, not the old values.
        m_view->tap(item("count_1"));
        m_view->tap(item("count_3"));
        // Shrinking to one node and growing back keeps only the first node's ×5. The two new nodes
        // are empty.
        QCOMPARE(text("summaryChain"), QString("×5 → ×? → ×?"));

        m_view->tap(item("resetButton"));
        QCOMPARE(text("summaryChain"), QString("×2 → ×3 → ×4"));
        // ×8 as the third node gives 2, 3, 8, which rises strictly, so Done is enabled.
        m_view->tap(value(2, 8));
        m_view->tap(item("doneButton"));
        // The model's doubles record each call as text with its arguments.
        QCOMPARE(model().calls, QStringList{"setSquidManual([2,3,8])"});
        QTRY_VERIFY(!item("squidMultiplierSheet"));
        // Closing also clears the root's flag for the sheet.
        QCOMPARE(m_view->root()->property("showMultiplierSheet").toBool(), false);
    }

    // "取消" or Escape (the system's dismiss) hands nothing to the model, and the sheet opens
    // again on the model's values.
    void sheetCancelHandsNothing_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("edit"); // tapped in the sheet before it is left
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown"); // the status when it opens again
        QTest::addColumn<bool>("systemDismiss");
        for (const bool system : {false, true}) {
            const char *how = system ? "dismissed by the system" : "取消";
            QTest::addRow("node sheet, %s", how) << "wpk" << "multiplierRow" << "squidMultiplierSheet" << "count_1"
                                                 << "summaryChain" << "×2 → ×3 → ×4" << system;
            QTest::addRow("AA sheet, %s", how) << "aa" << "aaTableRow" << "aaMultiplierTableSheet" << "addRow"
                                               << "tableStatus" << "当前设置 2条×2" << system;
        }
    }
    void sheetCancelHandsNothing()
    {
        QFETCH(QString, row);
        QFETCH(QString, sheet);
        QFETCH(QString, status);
        model().set("platform", FETCHED(QString, platform));
        load("SquidSettingsCard { width: 360 }");
        m_view->tap(item(row));
        QTRY_VERIFY(item(sheet));
        m_view->tap(item(FETCHED(QString, edit)));
        // The edit must change the status first. Seeing the old status after reopening then proves
        // the edit was discarded.
        QVERIFY(text(status) != FETCHED(QString, shown));
        if (FETCHED(bool, systemDismiss))
            QTest::keyClick(m_view->window(), Qt::Key_Escape);
        else
            m_view->tap(item("cancelButton"));
        m_view->settle();
        QTRY_VERIFY(!item(sheet));
        // Neither way of leaving may reach the model.
        QVERIFY(model().calls.isEmpty());
        m_view->tap(item(row));
        QTRY_VERIFY(item(sheet));
        QTEST(text(status), "shown");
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
        // A new table starts with the one row [2, 2].
        QCOMPARE(text("tableStatus"), QString("当前设置 2条×2"));
        // The only row cannot be deleted.
        QVERIFY(!ViewHarness::shown(ViewHarness::within(row(0), "deleteRow")));
        QVERIFY(!stepper(0, "heldStepper", "decrement")->isEnabled()); // held count stops at 2
        QVERIFY(stepper(0, "multiplierStepper", "decrement")->isEnabled());

        // Add appends a row one held count above the last, with the same multiplier: 2条×2 leads to
        // 3条×2.
        m_view->tap(item("addRow"));
        QCOMPARE(text("tableStatus"), QString("当前设置 2条×2 3条×2"));
        QVERIFY(ViewHarness::shown(ViewHarness::within(row(0), "deleteRow")));
        // A smaller multiplier below a larger one is invalid.
        m_view->tap(stepper(0, "multiplierStepper", "increment"));
        QCOMPARE(text("tableStatus"), QString("还不能保存:持有条数要从小到大,倍率不能变小"));
        QVERIFY(!enabled("doneButton"));
        // The second row's multiplier to 3 restores order: [2,3], [3,3].
        m_view->tap(stepper(1, "multiplierStepper", "increment"));
        QVERIFY(enabled("doneButton"));
        m_view->tap(item("doneButton"));
        QCOMPARE(model().calls, QStringList{"setAaSquid([[2,3],[3,3]])"});
    }

    void aaTableLimitsAndClear()
    {
        model().set("platform", "aa");
        QVariantList rows;
        // Eight rows, held 8 to 15, each ×2. Eight rows hide the add button.
        for (int i = 0; i < 8; ++i)
            rows << QVariant(QVariantList{8 + i, 2});
        model().set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", rows}});
        load("SquidSettingsCard { width: 360 }");
        m_view->tap(item("aaTableRow"));
        QTRY_VERIFY(item("aaMultiplierTableSheet"));
        QVERIFY(!shown("addRow"));
        // Deleting row_7, the [15, 2] row, leaves seven rows and brings Add back.
        m_view->tap(ViewHarness::within(ViewHarness::within(item("aaMultiplierTableSheet"), "row_7"), "deleteRow"));
        QVERIFY(shown("addRow"));
        // The last row is [14, 2]: adding gives [15, 2], adding again [15, 2], which is invalid.
        m_view->tap(item("addRow"));
        QCOMPARE(text("tableStatus").endsWith("15条×2"), true);
        // Clearing hands null to the model at once and closes the sheet without Done.
        m_view->tap(item("clearTable"));
        QCOMPARE(model().calls, QStringList{"setAaSquid(null)"});
        QTRY_VERIFY(!item("aaMultiplierTableSheet"));
    }

    // Each control of a table row takes its own taps and each label stays whole, also on
    // narrow phones: a tap on the second stepper's "+" once deleted the row.
    void aaTableRowTapAreas_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("320") << 320;
        QTest::newRow("375") << 375;
        QTest::newRow("390") << 390;
    }
    void aaTableRowTapAreas()
    {
        QFETCH(int, width);
        model().set("platform", "aa");
        // The [15, 999] row carries the widest labels, "持有 15 条" and "×999".
        model().set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", QVariantList{QVariantList{3, 2}, QVariantList{15, 999}}}});
        m_view = std::make_unique<ViewHarness>(*m_engine);
        // The card is loaded at this case's width. The height is fixed at 844.
        QVERIFY(m_view->load(QStringLiteral("SquidSettingsCard { width: %1 }").arg(width), width, 844));
        m_view->tap(item("aaTableRow"));
        QTRY_VERIFY(item("aaMultiplierTableSheet"));
        m_view->window()->grabWindow();
        QQuickItem *sheet = item("aaMultiplierTableSheet");
        // Each item's own rectangle in scene coordinates, for containment and overlap checks.
        auto scene = [](QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        for (int r = 0; r < 2; ++r) {
            QQuickItem *row = ViewHarness::within(sheet, QStringLiteral("row_%1").arg(r));
            QList<QQuickItem *> controls;
            for (const char *stepper : {"heldStepper", "multiplierStepper"})
                for (const char *button : {"decrement", "increment"})
                    controls << ViewHarness::within(ViewHarness::within(row, QString::fromLatin1(stepper)), QString::fromLatin1(button));
            // Controls 0 to 4 are: held −, held +, multiplier −, multiplier +, and delete. The
            // failure messages refer to these indices.
            controls << ViewHarness::within(row, "deleteRow");
            for (int a = 0; a < controls.size(); ++a) {
                QVERIFY(controls[a] && ViewHarness::shown(controls[a]));
                QVERIFY2(scene(row).contains(scene(controls[a])), qPrintable(QStringLiteral("control %1 of row %2 leaves its row").arg(a).arg(r)));
                // Each pair of controls is checked once, b always after a.
                for (int b = a + 1; b < controls.size(); ++b)
                    QVERIFY2(!scene(controls[a]).intersects(scene(controls[b])),
                             qPrintable(QStringLiteral("controls %1 and %2 of row %3 overlap").arg(a).arg(b).arg(r)));
            }
            // Each label whole on one line, clear of its stepper's buttons: "×999", "持有 15 条".
            for (const char *label : {"heldStepper", "multiplierStepper"}) {
                QQuickItem *text = ViewHarness::within(ViewHarness::within(row, QString::fromLatin1(label)), "stepperLabel");
                QVERIFY(scene(row).contains(scene(text)));
                QVERIFY2(text->property("lineCount").toInt() == 1, qPrintable(ViewHarness::text(text) + " breaks"));
                for (int c = 0; c < controls.size(); ++c)
                    QVERIFY(!scene(text).intersects(scene(controls[c])));
            }
        }
        // A tap on the first row's multiplier "+" raises it and deletes nothing.
        m_view->tap(ViewHarness::within(ViewHarness::within(ViewHarness::within(sheet, "row_0"), "multiplierStepper"), "increment"));
        // Only row_0's multiplier changes, from [3, 2] to [3, 3]. Both rows remain.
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
        // The multiplier climbs from 2 to 6. The + stays enabled, since 6 is not the end of the
        // range.
        QTest::newRow("multiplier up") << QVariantList{3, 2} << "multiplierStepper" << "increment" << 6 << false;
        // The held count falls from 6 to its floor of 2, and the − button must end up disabled.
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
        // The direction comes from the target. For example, a reach of 6 above a current value of
        // 2 means counting up.
        const bool up = reach > stepper->property("value").toInt();
        auto reached = [&] { const int v = stepper->property("value").toInt(); return up ? v >= reach : v <= reach; };
        // The button is held until reached() holds, then released.
        m_view->holdUntil(button, reached);
        const int released = stepper->property("value").toInt();
        QTest::qWait(350); // longer than the repeat interval: nothing steps once let go
        QCOMPARE(stepper->property("value").toInt(), released);
        QCOMPARE(button->isEnabled(), !atEnd);
        if (atEnd)
            QCOMPARE(released, reach);
    }
};

// Generates main() for this test class. The moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(ViewsSquidTest)
#include "tst_viewssquid.moc"
