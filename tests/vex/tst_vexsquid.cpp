// The Vex squid card and its two sheets over the model's test double: what the card shows per
// platform and recording state, and both sheets driven through their drafts (floors, caps,
// invalid rows, save only when complete; cancel, Escape and a click outside hand nothing).

#include "VexSuite.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

namespace {

// Builds an aaSquid map with a table from {held, multiplier} pairs. For example, table({{3, 2},
// {5, 4}}) yields rows [3,2] and [5,4], which the card shows as "3条×2 5条×4". Each row must have at
// least two entries, because at() asserts on shorter ones; any further entries are ignored.
QVariantMap table(std::initializer_list<QList<int>> rows)
{
    QVariantList list;
    for (const QList<int> &row : rows)
        list << QVariant(QVariantList{row.at(0), row.at(1)});
    return {{"hasTable", true}, {"multiplierTable", list}};
}

// The pieces a row's value shows, in reading order.
QList<QQuickItem *> valuePieces(QQuickItem *row)
{
    // Only shown texts under the row's rowValue count, so hidden pieces never reach the
    // comparisons.
    return ViewHarness::shownTextsInReadingOrder(ViewHarness::within(row, "rowValue"));
}

// Joins the shown pieces with single spaces. A chain made of the pieces "×2", "→ ×3" and "→ ×4"
// therefore compares as "×2 → ×3 → ×4".
QString valueOf(QQuickItem *row)
{
    QStringList shown;
    for (QQuickItem *piece : valuePieces(row))
        shown << ViewHarness::text(piece);
    return shown.join(QLatin1Char(' '));
}

} // namespace

// Each helper finds items by objectName under a fixed naming pattern. Node and table-row indices
// are zero-based, so node(1) is the one the screen calls the second node. model() is the test
// double: tests set its values before loading a view, and read back the setter calls it recorded.
class VexSquidTest final : public VexSuite
{
    Q_OBJECT

    QQuickItem *within(QQuickItem *parent, const QString &name) { return ViewHarness::within(parent, name); }
    QQuickItem *node(int i) { return item(QStringLiteral("vexNode_%1").arg(i)); }
    // The button for multiplier v within node i. The sheet tests use buttons 2 to 8.
    QQuickItem *valueButton(int i, int v) { return within(node(i), QStringLiteral("vexValue_%1").arg(v)); }
    QString nodeTag(int i) { return ViewHarness::text(within(within(node(i), "vexNodeTag"), "tagText")); }
    QQuickItem *tableRow(int i) { return item(QStringLiteral("vexRow_%1").arg(i)); }
    // Walks from table row to stepper (vexHeldStepper or vexMultiplierStepper) to its increment or
    // decrement button.
    QQuickItem *stepButton(int row, const char *stepper, const char *button)
    {
        return within(within(tableRow(row), QString::fromLatin1(stepper)), QString::fromLatin1(button));
    }
    QString bannerTitle(const QString &banner) { return ViewHarness::text(within(item(banner), "bannerTitle")); }
    QString bannerDetail(const QString &banner) { return ViewHarness::text(within(item(banner), "bannerDetail")); }
    QString bannerTone(const QString &banner) { return item(banner)->property("tone").toString(); }
    bool saveEnabled() { return item("sheetSave")->isEnabled(); }

    // Loads the card in a 390 × 1400 window, so the model double must already hold the test's
    // values. QTRY_VERIFY polls until the sheet exists, and the grab forces one render so the
    // sheet is laid out before later taps aim at its items.
    void openCard(const QString &row, const QString &sheet)
    {
        load("VexSquidSettingsCard { width: 350 }", 390, 1400);
        m_view->tap(item(row));
        QTRY_VERIFY(item(sheet));
        m_view->window()->grabWindow();
    }

private slots:
    void cardRows_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QVariantMap>("aa");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("valueColor");
        QTest::addColumn<QString>("symbol");
        const QVariantMap none{{"hasTable", false}, {"multiplierTable", QVariantList{}}};
        // Without a table the AA row warns: the value text, its colour and a warning symbol all
        // change together.
        QTest::newRow("aa, no table") << "aa" << none << "vexAaTableRow" << "仅翻倍 · 持有条数 → 倍率" << "未设置"
                                      << "warning" << "exclamationmark.triangle";
        QTest::newRow("aa, a table") << "aa" << table({{3, 2}, {5, 4}}) << "vexAaTableRow" << "仅翻倍 · 持有条数 → 倍率"
                                     << "3条×2 5条×4" << "text" << "checkmark.circle";
        QTest::newRow("wpk") << "wpk" << none << "vexMultiplierRow" << "仅翻倍 · 3 个节点" << "×2 → ×3 → ×4" << "text"
                             << "checkmark.circle";
        // A table given on ypk changes nothing. Only platform aa shows the table row; wpk and ypk
        // show the three-node default chain.
        QTest::newRow("ypk gets the node row") << "ypk" << table({{3, 2}}) << "vexMultiplierRow" << "仅翻倍 · 3 个节点"
                                               << "×2 → ×3 → ×4" << "text" << "checkmark.circle";
    }
    void cardRows()
    {
        QFETCH(QString, row);
        QFETCH(QString, value);
        // Both values go into the double before load, so the card reads them when it is created.
        model().set("platform", FETCHED(QString, platform));
        model().set("aaSquid", FETCHED(QVariantMap, aa));
        load("VexSquidSettingsCard { width: 350 }");
        QVERIFY(shown(row));
        // Exactly one of the two rows is shown for each platform.
        QCOMPARE(shown(row == "vexAaTableRow" ? "vexMultiplierRow" : "vexAaTableRow"), false);
        QQuickItem *r = item(row);
        QTEST(ViewHarness::text(within(r, "rowDetail")), "detail");
        QCOMPARE(valueOf(r), value);
        // Every value piece uses the same colour token, so a warning value is coloured throughout.
        for (QQuickItem *piece : valuePieces(r))
            QCOMPARE(VexHarness::color(piece, "color"), token(FETCHED(QString, valueColor)));
        QTEST(within(r, "valueSymbol")->property("name").toString(), "symbol");
        const QString title = row == "vexAaTableRow" ? "翻倍倍率表" : "翻倍倍率";
        // The accessible name reads title, value and edit hint, joined by the full-width comma.
        QCOMPARE(accessibleName(row), title + "，" + value + "，修改");
    }

    // The longest values down to the window's smallest width: the row's texts stay apart and
    // inside it; the value wraps only between its tokens ("15条×999", "→ ×6"), never inside one.
    void cardRowLongestValues_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("width");
        // Three widths times two platforms give six rows, down to the narrowest width of 320.
        for (const int width : {320, 375, 390}) {
            QTest::addRow("8-row table at %d", width) << "aa" << width;
            QTest::addRow("4-node chain at %d", width) << "wpk" << width;
        }
    }
    void cardRowLongestValues()
    {
        QFETCH(QString, platform);
        QFETCH(int, width);
        // After this call the row shows the values compared below: eight AA rows at ×999, or a
        // four-node chain from ×5 to ×8.
        m_fakes.setLongestSquidValues(platform);
        // A fresh harness is built here instead of using load, so the whole game page is laid out
        // at this row's width.
        m_view = std::make_unique<VexHarness>(*m_engine);
        QVERIFY(m_view->load("VexGamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", width, 2400));
        m_view->window()->grabWindow(); // lay out
        QQuickItem *row = shownItem(platform == "aa" ? "vexAaTableRow" : "vexMultiplierRow");
        QVERIFY(row);

        // An empty list means the row's texts neither overlap nor leave it. Joining the list puts
        // every fault into the failure message.
        QCOMPARE(ViewHarness::textLayoutFaults(row).join('\n'), QString());
        const QString value = platform == "aa" ? "8条×999 9条×999 10条×999 11条×999 12条×999 13条×999 14条×999 15条×999"
                                               : "×5 → ×6 → ×7 → ×8";
        QCOMPARE(valueOf(row), value);
        // A line count of 1 per piece means any wrapping happened only between tokens.
        for (QQuickItem *piece : valuePieces(row))
            QVERIFY2(piece->property("lineCount").toInt() == 1, qPrintable(ViewHarness::text(piece) + " is split"));
    }

    void cardNote_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("note");
        // When nothing is recording there is no note, even with a session ID.
        QTest::newRow("not recording") << false << "s1" << "";
        // While recording, an empty session ID selects the note about handing values over with
        // hello. A session ID selects the note about taking effect from the next round.
        QTest::newRow("recording, no session yet") << true << "" << "连上云识别后随 hello 交给服务器。";
        QTest::newRow("recording in a session") << true << "s1" << "录屏中修改会立刻交给服务器，下一次开轮起生效；本手已锁定的参数不变。";
    }
    void cardNote()
    {
        QFETCH(QString, note);
        model().set("broadcasting", FETCHED(bool, broadcasting));
        model().set("sessionID", FETCHED(QString, session));
        load("VexSquidSettingsCard { width: 350 }");
        // The note is shown exactly when a text is expected.
        QCOMPARE(shown("vexSquidNote"), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(text("vexSquidNote"), note);
    }

    // The node sheet through its draft: the floor rule, conflicts with their notes, completeness
    // and the reset; saving hands the list to the model and closes the sheet.
    void multiplierSheet()
    {
        model().set("broadcasting", true); // recording locks nothing
        openCard("vexMultiplierRow", "vexSquidMultiplierSheet");
        QCOMPARE(text("sheetTitle"), QString("翻倍倍率"));
        // The sheet opens on the model's three nodes, so the count of three is the one selected.
        QCOMPARE(accessibleName("vexCount_3"), QString("3 个节点，已选"));
        QCOMPARE(bannerTone("vexSummary"), QString("success"));
        QCOMPARE(bannerTitle("vexSummary"), QString("当前设置"));
        QCOMPARE(bannerDetail("vexSummary"), QString("×2 → ×3 → ×4"));
        QVERIFY(saveEnabled());
        QCOMPARE(VexHarness::color(item("sheetSaveText"), "color"), token("link"));

        // Choosing four nodes appends an unselected fourth node, node(3), which makes the draft
        // incomplete.
        m_view->tap(item("vexCount_4"));
        QCOMPARE(nodeTag(3), QString("未选"));
        // Each node must be greater than the one before it. With node 2 at ×4, only the buttons
        // for 5 to 8 are enabled.
        for (int v = 2; v <= 8; ++v)
            QCOMPARE(valueButton(3, v)->isEnabled(), v >= 5);
        QCOMPARE(bannerTitle("vexSummary"), QString("还不能保存"));
        QCOMPARE(bannerDetail("vexSummary"), QString("×2 → ×3 → ×4 → ×?"));
        QVERIFY(!saveEnabled());
        QCOMPARE(VexHarness::color(item("sheetSaveText"), "color"), token("textTertiary"));
        // A disabled button below the floor ignores the tap and leaves the node unselected.
        m_view->tap(valueButton(3, 4)); // below the floor: nothing
        QCOMPARE(nodeTag(3), QString("未选"));
        m_view->tap(valueButton(3, 5));
        QVERIFY(saveEnabled());

        // Raising the first node puts the later ones below their floors.
        m_view->tap(item("vexCount_3"));
        // Node 0 at ×7 leaves node 1 at ×3 in conflict. Node 1's floor rises to 8, and node 2's to
        // 9.
        m_view->tap(valueButton(0, 7));
        QCOMPARE(nodeTag(1), QString("×3"));
        QCOMPARE(within(within(node(1), "vexNodeTag"), "tagSymbol")->property("name").toString(), QString("xmark"));
        // Only the first conflicting node's note names the earlier value. Node 2's note names only
        // its position.
        QCOMPARE(ViewHarness::text(within(within(node(1), "vexNodeNote"), "noteText")), QString("要比第 1 个节点（×7）大，请重选"));
        QCOMPARE(ViewHarness::text(within(within(node(2), "vexNodeNote"), "noteText")), QString("要比第 2 个节点大"));
        QVERIFY(!ViewHarness::shown(within(node(0), "vexNodeNote")));
        // The conflicting value keeps its selection, shown with the selectedConflict look, but
        // cannot be tapped again.
        QCOMPARE(valueButton(1, 3)->property("look").toString(), QString("selectedConflict"));
        QVERIFY(!valueButton(1, 3)->isEnabled());
        for (int v = 2; v <= 8; ++v)
            QVERIFY(!valueButton(2, v)->isEnabled()); // floor 9
        QCOMPARE(ViewHarness::attached(valueButton(0, 7), "Accessible.name").toString(), QString("第 1 个节点 7 倍，已选"));
        QVERIFY(!saveEnabled());
        // Tapping the disabled save records no call.
        m_view->tap(item("sheetSave"));
        QVERIFY(model().calls.isEmpty());

        // The reset returns the draft to ×2 → ×3 → ×4 and its label names those defaults, but
        // nothing reaches the model until save.
        m_view->tap(item("vexResetButton"));
        QCOMPARE(ViewHarness::text(within(item("vexResetButton"), "buttonLabel")), QString("恢复默认（×2 → ×3 → ×4）"));
        QCOMPARE(bannerDetail("vexSummary"), QString("×2 → ×3 → ×4"));
        QVERIFY(model().calls.isEmpty()); // the reset does not save
        // Node 2 changed to 8 gives [2,3,8], which save passes to setSquidManual.
        m_view->tap(valueButton(2, 8));
        m_view->tap(item("sheetSave"));
        QCOMPARE(model().calls, QStringList{"setSquidManual([2,3,8])"});
        QTRY_VERIFY(!item("vexSquidMultiplierSheet"));
        // Closing also clears the card's flag that showed the sheet.
        QCOMPARE(m_view->root()->property("showMultiplierSheet").toBool(), false);
    }

    void sheetsCloseWithoutResult_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("how");
        // Three ways to close times two sheets give six rows.
        for (const char *how : {"取消", "Escape", "click outside"}) {
            QTest::addRow("node sheet, %s", how) << "vexMultiplierRow" << "vexSquidMultiplierSheet" << how;
            QTest::addRow("AA sheet, %s", how) << "vexAaTableRow" << "vexAaMultiplierTableSheet" << how;
        }
    }
    void sheetsCloseWithoutResult()
    {
        QFETCH(QString, row);
        QFETCH(QString, sheet);
        QFETCH(QString, how);
        model().set("platform", row == "vexAaTableRow" ? "aa" : "wpk");
        openCard(row, sheet);
        // The draft is changed first (a row added, or one node chosen), so closing has an edit to
        // discard.
        m_view->tap(item(row == "vexAaTableRow" ? "vexAddRow" : "vexCount_1"));
        if (how == "取消")
            m_view->tap(item("sheetCancel"));
        else if (how == "Escape")
            QTest::keyClick(m_view->window(), Qt::Key_Escape);
        else
            QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, QPoint(200, 10));
        // Whichever way was used, the sheet goes away and the model receives no call.
        QTRY_VERIFY(!item(sheet));
        QVERIFY(model().calls.isEmpty());
        // Opened again, the sheet starts from the model's values.
        m_view->tap(item(row));
        QTRY_VERIFY(item(sheet));
        // The reopened sheet shows the double's values again, not the discarded edit.
        QCOMPARE(bannerDetail(row == "vexAaTableRow" ? "vexTableStatus" : "vexSummary"),
                 QString(row == "vexAaTableRow" ? "2条×2" : "×2 → ×3 → ×4"));
    }

    // The sheet is drawn in the Vex palette, its popup palette included.
    void sheetPalette()
    {
        openCard("vexMultiplierRow", "vexSquidMultiplierSheet");
        // The popup is found as a QObject by objectName. Its palette is read through the attached
        // property below.
        QObject *popup = m_view->find("vexMultiplierSheetPopup");
        const auto paletteColor = [popup](const char *role) {
            return ViewHarness::attached(popup, QStringLiteral("palette.") + QLatin1String(role)).value<QColor>();
        };
        QCOMPARE(paletteColor("window"), token("bg"));
        QCOMPARE(paletteColor("windowText"), token("text"));
        QCOMPARE(paletteColor("base"), token("surface"));
        // The sheet's own background uses the same bg token as the popup's window role.
        QCOMPARE(VexHarness::color(item("vexSquidMultiplierSheet"), "color"), token("bg"));
    }

    // The AA sheet through its draft: add with its cap, delete down to one row, invalid orders,
    // the stepper ranges; save only while valid; clear hands null.
    void aaTableSheet()
    {
        model().set("platform", "aa");
        openCard("vexAaTableRow", "vexAaMultiplierTableSheet");
        QCOMPARE(text("sheetTitle"), QString("翻倍倍率表"));
        // A table with one row offers no delete button, so at least one row always remains.
        QVERIFY(!ViewHarness::shown(within(tableRow(0), "vexDeleteRow")));
        QCOMPARE(bannerTitle("vexTableStatus"), QString("当前设置"));
        QCOMPARE(bannerDetail("vexTableStatus"), QString("2条×2"));
        // A held count of 2 is the lowest, so row 0 cannot step down.
        QVERIFY(!stepButton(0, "vexHeldStepper", "decrement")->isEnabled());
        QVERIFY(saveEnabled());

        // An added row takes one more held count than the last row (3) and the same multiplier
        // (×2).
        m_view->tap(item("vexAddRow"));
        QCOMPARE(bannerDetail("vexTableStatus"), QString("2条×2 3条×2"));
        QCOMPARE(accessibleName("vexDeleteRow"), QString("删除第 1 行"));
        QVERIFY(ViewHarness::shown(within(tableRow(1), "vexDeleteRow")));
        QCOMPARE(ViewHarness::text(within(within(tableRow(1), "vexHeldStepper"), "stepperLabel")), QString("持有 3 条"));
        QCOMPARE(ViewHarness::text(within(within(tableRow(1), "vexMultiplierStepper"), "stepperLabel")), QString("倍率 ×2"));

        // Row 1's held count up to row 2's: invalid until lowered again.
        m_view->tap(stepButton(0, "vexHeldStepper", "increment"));
        // Row 0 stepped to 3 equals row 1's count. Held counts must rise strictly, so the banner
        // turns to error.
        QCOMPARE(bannerTone("vexTableStatus"), QString("error"));
        QCOMPARE(bannerTitle("vexTableStatus"), QString("还不能保存"));
        QCOMPARE(bannerDetail("vexTableStatus"), QString("持有条数要从小到大，倍率不能变小"));
        QVERIFY(!saveEnabled());
        m_view->tap(item("sheetSave"));
        QVERIFY(model().calls.isEmpty());
        // Back to 2, the table is valid again.
        m_view->tap(stepButton(0, "vexHeldStepper", "decrement"));
        QCOMPARE(bannerTitle("vexTableStatus"), QString("当前设置"));
        // A lower multiplier below is invalid, an equal one valid.
        m_view->tap(stepButton(0, "vexMultiplierStepper", "increment"));
        // Row 0 at ×3 is above row 1's ×2. Raising row 1 to ×3 makes the multipliers equal, which
        // is allowed.
        QVERIFY(!saveEnabled());
        m_view->tap(stepButton(1, "vexMultiplierStepper", "increment"));
        QVERIFY(saveEnabled());

        // Two rows plus six added make eight, the cap, so the add button hides. The rows then hold
        // 2 to 9, all at ×3.
        for (int i = 0; i < 6; ++i)
            m_view->tap(item("vexAddRow"));
        QVERIFY(!shown("vexAddRow")); // 8 rows
        // Deleting row 0 leaves seven rows holding 3 to 9, so adding is offered again.
        m_view->tap(within(tableRow(0), "vexDeleteRow"));
        QVERIFY(shown("vexAddRow"));
        QCOMPARE(bannerDetail("vexTableStatus"), QString("3条×3 4条×3 5条×3 6条×3 7条×3 8条×3 9条×3"));
        m_view->tap(item("sheetSave"));
        QCOMPARE(model().calls, QStringList{"setAaSquid([[3,3],[4,3],[5,3],[6,3],[7,3],[8,3],[9,3]])"});
        QTRY_VERIFY(!item("vexAaMultiplierTableSheet"));
    }

    // A held − or + keeps stepping until it is released or the range ends.
    void heldStepperRepeats_data()
    {
        QTest::addColumn<QVariantMap>("aa");
        QTest::addColumn<QString>("stepper");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("reach");
        QTest::addColumn<bool>("atEnd");
        // ×2 held up reaches at least ×6 with room left, so increment stays enabled.
        QTest::newRow("multiplier up") << table({{3, 2}}) << "vexMultiplierStepper" << "increment" << 6 << false;
        // A held count of 6 held down stops at the floor of 2, where decrement turns disabled.
        QTest::newRow("held count down to its floor") << table({{6, 5}}) << "vexHeldStepper" << "decrement" << 2 << true;
    }
    void heldStepperRepeats()
    {
        QFETCH(int, reach);
        QFETCH(bool, atEnd);
        model().set("platform", "aa");
        model().set("aaSquid", FETCHED(QVariantMap, aa));
        openCard("vexAaTableRow", "vexAaMultiplierTableSheet");
        QQuickItem *stepper = within(tableRow(0), FETCHED(QString, stepper));
        QQuickItem *button = within(stepper, FETCHED(QString, button));
        // The direction comes from comparing the start with the target, so one predicate serves
        // both rows.
        const int start = stepper->property("value").toInt();
        const bool up = reach > start;
        auto reached = [&] { const int v = stepper->property("value").toInt(); return up ? v >= reach : v <= reach; };
        m_view->holdUntil(button, reached);
        // Read right after holdUntil returns. The wait below then proves no step follows the
        // release.
        const int released = stepper->property("value").toInt();
        QTest::qWait(350); // longer than the repeat interval: nothing steps once let go
        QCOMPARE(stepper->property("value").toInt(), released);
        // The button is disabled only at the end of its range.
        QCOMPARE(button->isEnabled(), !atEnd);
        if (atEnd)
            QCOMPARE(released, reach);
    }

    // The edit hint "修改" stands on the title's first baseline.
    void editHintOnTheTitleBaseline_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("row");
        QTest::newRow("node row") << "wpk" << "vexMultiplierRow";
        QTest::newRow("table row") << "aa" << "vexAaTableRow";
    }
    void editHintOnTheTitleBaseline()
    {
        model().set("platform", FETCHED(QString, platform));
        load("VexSquidSettingsCard { width: 350 }");
        // Forces layout so the scene positions below are final.
        m_view->window()->grabWindow(); // lay out
        QQuickItem *row = item(FETCHED(QString, row));
        // A baseline in scene coordinates: the item's top mapped to the scene, plus its
        // baselineOffset.
        auto baseline = [](QQuickItem *i) { return i->mapToScene(QPointF(0, i->baselineOffset())).y(); };
        QQuickItem *title = within(row, "rowTitle");
        QQuickItem *hint = within(row, "editHint");
        QVERIFY(title && hint);
        // The baselines must agree within half a pixel.
        QVERIFY2(std::abs(baseline(title) - baseline(hint)) < 0.5,
                 qPrintable(QStringLiteral("title baseline %1, hint baseline %2").arg(baseline(title)).arg(baseline(hint))));
    }

    void aaTableCapsAndClear()
    {
        model().set("platform", "aa");
        // Starting one step below both caps (14 held, ×998), a single increment reaches each cap.
        model().set("aaSquid", table({{14, 998}}));
        openCard("vexAaTableRow", "vexAaMultiplierTableSheet");
        m_view->tap(stepButton(0, "vexHeldStepper", "increment"));
        QVERIFY(!stepButton(0, "vexHeldStepper", "increment")->isEnabled()); // 15
        m_view->tap(stepButton(0, "vexMultiplierStepper", "increment"));
        QVERIFY(!stepButton(0, "vexMultiplierStepper", "increment")->isEnabled()); // 999
        // A row added after a held count of 15 also gets 15, since the cap stops the usual plus
        // one. Equal counts make the table invalid.
        m_view->tap(item("vexAddRow"));
        QCOMPARE(ViewHarness::text(within(within(tableRow(1), "vexHeldStepper"), "stepperLabel")), QString("持有 15 条"));
        QCOMPARE(bannerTitle("vexTableStatus"), QString("还不能保存"));
        m_view->tap(within(tableRow(1), "vexDeleteRow"));
        // After the delete, the only row left has no delete button.
        QVERIFY(!ViewHarness::shown(within(tableRow(0), "vexDeleteRow"))); // the last row stays
        m_view->tap(item("vexAddRow"));
        // Clearing hands null even while the table shown is invalid.
        m_view->tap(item("vexClearTable"));
        // Clear sends null at once, even while the draft is invalid, and then closes the sheet.
        QCOMPARE(model().calls, QStringList{"setAaSquid(null)"});
        QTRY_VERIFY(!item("vexAaMultiplierTableSheet"));
    }
};

// Generates main(), which runs every private slot of VexSquidTest.
QTEST_MAIN(VexSquidTest)
#include "tst_vexsquid.moc"
