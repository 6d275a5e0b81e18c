// The squid editors' working copies: each case starts a draft, runs the player's steps and
// compares what the sheets show and save.

#include "AaTableDraft.h"
#include "SquidNodeDraft.h"

#include <QSignalSpy>
#include <QTest>

using Nodes = SquidNodeDraft::Nodes;
using Table = AaTableDraft::Table;
using OptionalList = std::optional<QList<int>>;
using Hints = QList<SquidNodeDraft::Hint>;
// Registering these types with the meta-type system lets the data-driven tests carry them as QTest
// columns and fetch them with QFETCH.
Q_DECLARE_METATYPE(Nodes)
Q_DECLARE_METATYPE(Table)
Q_DECLARE_METATYPE(OptionalList)
Q_DECLARE_METATYPE(Hints)

namespace {

// An empty node in the expected Nodes lists: a position that exists in the chain but has no value
// chosen yet.
constexpr std::nullopt_t gap = std::nullopt;
constexpr auto none = SquidNodeDraft::NoHint;
constexpr auto afterEarlier = SquidNodeDraft::AboveEarlierNodes;
constexpr auto afterNode = SquidNodeDraft::AbovePreviousNode;
constexpr auto afterValue = SquidNodeDraft::AbovePreviousValue;

// Steps: "count n", "pick node value", "reset".
void runNodeSteps(SquidNodeDraft &draft, const QStringList &steps)
{
    // Each step is one string of words split on single spaces; an unknown first word stops the run
    // with qFatal, so a mistyped step cannot pass silently.
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.at(0) == QLatin1String("count"))
            draft.setCount(words.at(1).toInt());
        else if (words.at(0) == QLatin1String("pick"))
            draft.choose(words.at(1).toInt(), words.at(2).toInt());
        else if (words.at(0) == QLatin1String("reset"))
            draft.resetToDefault();
        else
            qFatal("unknown step %s", qPrintable(step));
    }
}

// Steps: "add", "remove row", "held row value", "times row value".
void runTableSteps(AaTableDraft &draft, const QStringList &steps)
{
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        // QList::value returns an empty string for a missing word and toInt then gives 0, so "add"
        // can share this parsing without reading past the end of the list.
        const int row = words.value(1).toInt();
        const int value = words.value(2).toInt();
        if (words.at(0) == QLatin1String("add"))
            draft.add();
        else if (words.at(0) == QLatin1String("remove"))
            draft.remove(row);
        else if (words.at(0) == QLatin1String("held"))
            draft.setHeldCount(row, value);
        else if (words.at(0) == QLatin1String("times"))
            draft.setMultiplier(row, value);
        else
            qFatal("unknown step %s", qPrintable(step));
    }
}

// Held counts run 2 to 9 and multipliers 1 to 8, for example {2, 1}, {3, 2} … {9, 8}. Eight rows
// is the size at which canAdd turns false in the checks below.
Table eightRows()
{
    Table rows;
    for (int i = 0; i < 8; ++i)
        rows.append({2 + i, 1 + i});
    return rows;
}

} // namespace

// Each data-driven case starts a fresh draft, replays its steps and then checks every value the
// screens read, so one case covers the whole visible state.
class TestSquidDrafts final : public QObject
{
    Q_OBJECT

private slots:
    // Floors hold the smallest value each node may take, hints say which earlier choice a node
    // conflicts with, and complete holds the chain that would be saved, or nothing.
    void nodeDraft_data()
    {
        QTest::addColumn<QList<int>>("initial");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Nodes>("nodes");
        QTest::addColumn<QList<int>>("floors");
        QTest::addColumn<Hints>("hints");
        QTest::addColumn<OptionalList>("complete");

        const QList<int> usual{2, 3, 4};
        // The chain opened as {2, 3, 4} has floors equal to its values, so there are no conflicts
        // and it can be saved unchanged.
        QTest::newRow("as opened") << usual << QStringList{} << Nodes{2, 3, 4} << QList<int>{2, 3, 4}
                                   << Hints{none, none, none} << OptionalList(usual);
        QTest::newRow("a fourth node is empty, floor 5")
            << usual << QStringList{"count 4"} << Nodes{2, 3, 4, gap} << QList<int>{2, 3, 4, 5}
            << Hints{none, none, none, none} << OptionalList();
        QTest::newRow("the fourth node chosen")
            << usual << QStringList{"count 4", "pick 3 5"} << Nodes{2, 3, 4, 5} << QList<int>{2, 3, 4, 5}
            << Hints{none, none, none, none} << OptionalList(QList<int>{2, 3, 4, 5});
        QTest::newRow("one node keeps the first") << usual << QStringList{"count 1"} << Nodes{2} << QList<int>{2}
                                                  << Hints{none} << OptionalList(QList<int>{2});
        // Floors still grow by one per position from the first node: 2 + 1 = 3 and 2 + 2 = 4, even
        // though both later nodes are empty.
        QTest::newRow("growing again gives empty nodes, not the old values")
            << usual << QStringList{"count 1", "count 3"} << Nodes{2, gap, gap} << QList<int>{2, 3, 4}
            << Hints{none, none, none} << OptionalList();
        // Floors count up from the raised value: 5 + 1 = 6 and 5 + 2 = 7. Both later nodes fall
        // below their floors, but they get different hints.
        QTest::newRow("first node raised to 5: later nodes conflict")
            << usual << QStringList{"pick 0 5"} << Nodes{5, 3, 4} << QList<int>{2, 6, 7}
            << Hints{none, afterValue, afterNode} << OptionalList();
        QTest::newRow("first node raised to 7: every value of node 3 is below its floor")
            << usual << QStringList{"pick 0 7"} << Nodes{7, 3, 4} << QList<int>{2, 8, 9}
            << Hints{none, afterValue, afterNode} << OptionalList();
        QTest::newRow("two nodes, the first raised")
            << QList<int>{2, 3} << QStringList{"pick 0 5"} << Nodes{5, 3} << QList<int>{2, 6}
            << Hints{none, afterValue} << OptionalList();
        // "pick 1 3" is below the floor of 6 and is ignored, so the conflict hint stays until 6 is
        // picked.
        QTest::newRow("a conflict is kept until the player re-chooses")
            << QList<int>{2, 3} << QStringList{"pick 0 5", "pick 1 3", "pick 1 6"} << Nodes{5, 6} << QList<int>{2, 6}
            << Hints{none, none} << OptionalList(QList<int>{5, 6});
        // The fourth floor is 8 + 1 = 9, which is above the top value of 8, so "pick 3 8" is
        // refused and the node stays empty.
        QTest::newRow("no value fits a fourth node after 6, 7, 8")
            << QList<int>{6, 7, 8} << QStringList{"count 4", "pick 3 8"} << Nodes{6, 7, 8, gap}
            << QList<int>{2, 7, 8, 9} << Hints{none, none, none, none} << OptionalList();
        // The empty node still counts as one step: the floors are 6 + 1 = 7, 6 + 2 = 8 and 6 + 3 =
        // 9. The last node's hint points past the gap to earlier nodes.
        QTest::newRow("an empty node between: distance counts, hint names earlier nodes")
            << QList<int>{2, 3} << QStringList{"count 4", "pick 3 8", "pick 0 6"} << Nodes{6, 3, gap, 8}
            << QList<int>{2, 7, 8, 9} << Hints{none, afterValue, none, afterEarlier} << OptionalList();
        // Each pick is refused for a different reason: 2 is below the floor of 3, 1 and 9 are
        // outside 2 to 8, and node indexes 3 and −1 are outside the three nodes.
        QTest::newRow("choices below the floor or outside 2 to 8 change nothing")
            << usual << QStringList{"pick 1 2", "pick 0 1", "pick 2 9", "pick 3 8", "pick -1 5"} << Nodes{2, 3, 4}
            << QList<int>{2, 3, 4} << Hints{none, none, none} << OptionalList(usual);
        QTest::newRow("counts outside 1 to 4 change nothing")
            << usual << QStringList{"count 0", "count 5"} << Nodes{2, 3, 4} << QList<int>{2, 3, 4}
            << Hints{none, none, none} << OptionalList(usual);
        QTest::newRow("reset from one node") << usual << QStringList{"count 1", "reset"} << Nodes{2, 3, 4}
                                             << QList<int>{2, 3, 4} << Hints{none, none, none} << OptionalList(usual);
        // Reset returns to the three-node chain {2, 3, 4}, whatever the count was before.
        QTest::newRow("reset from four conflicting nodes")
            << QList<int>{2, 4, 6, 8} << QStringList{"pick 0 7", "reset"} << Nodes{2, 3, 4} << QList<int>{2, 3, 4}
            << Hints{none, none, none} << OptionalList(usual);
        // start does not repair values: 3 stays below its floor of 6 and is only flagged.
        QTest::newRow("started values are taken as they are")
            << QList<int>{5, 3} << QStringList{} << Nodes{5, 3} << QList<int>{2, 6} << Hints{none, afterValue}
            << OptionalList();
    }
    // The start values are wrapped as QVariants because start takes a QVariantList, as the screens
    // would pass it.
    void nodeDraft()
    {
        QFETCH(QList<int>, initial);
        QFETCH(QStringList, steps);
        QFETCH(Nodes, nodes);
        QFETCH(QList<int>, floors);
        QFETCH(Hints, hints);
        QFETCH(OptionalList, complete);

        SquidNodeDraft draft;
        QVariantList start;
        for (const int value : initial)
            start.append(value);
        draft.start(start);
        runNodeSteps(draft, steps);

        QCOMPARE(draft.values(), nodes);
        QCOMPARE(draft.count(), nodes.size());
        for (int i = 0; i < nodes.size(); ++i) {
            QCOMPARE(draft.floor(i), floors.at(i));
            QCOMPARE(draft.hint(i), hints.at(i));
            // A node conflicts exactly when its hint is anything other than NoHint.
            QCOMPARE(draft.conflicts(i), hints.at(i) != none);
            // For every value from 2 to 8, the floor alone decides whether the value may be
            // chosen.
            for (int value = 2; value <= 8; ++value)
                QCOMPARE(draft.canChoose(i, value), value >= floors.at(i));
        }
        QCOMPARE(draft.complete(), complete);
        // Saving is allowed exactly when complete returns a chain.
        QCOMPARE(draft.canSave(), complete.has_value());
    }

    // What the sheets read: the chain, the default chain and the nodes as QML sees them.
    void nodeDraftForScreens()
    {
        SquidNodeDraft draft;
        QSignalSpy changed(&draft, &SquidNodeDraft::changed);
        // Of these mixed variants only the whole double is kept. The text "3" and the null value
        // leave their nodes empty, as the chain text below shows.
        draft.start(QVariantList{6.0, QStringLiteral("3"), QVariant()});
        QCOMPARE(draft.chainText(), QStringLiteral("×6 → ×? → ×?"));
        QCOMPARE(SquidNodeDraft::defaultChainText(), QStringLiteral("×2 → ×3 → ×4"));
        draft.choose(2, 3);
        // Node 3 sits two steps after the 6, so its floor is 8 and the choice of 3 is refused.
        QCOMPARE(draft.chainText(), QStringLiteral("×6 → ×? → ×?")); // floor of node 3 is 8
        draft.choose(2, 8);
        draft.setCount(3); // no change, no signal
        // Two signals arrive: one from start and one from the accepted choose(2, 8). Neither the
        // refused choice nor the unchanged count emits anything.
        QCOMPARE(changed.count(), 2);

        const QVariantList shown = draft.property("nodes").toList();
        QCOMPARE(shown.size(), 3);
        const QVariantMap empty = shown.at(1).toMap();
        QVERIFY(empty.value("value").isNull());
        // The empty second node reports the value just before it (6) and its floor of 6 + 1 = 7.
        QCOMPARE(empty.value("previous").toInt(), 6);
        QCOMPARE(empty.value("floor").toInt(), 7);
        const QVariantMap last = shown.at(2).toMap();
        QCOMPARE(last.value("value").toInt(), 8);
        // The previous value of the last node is null because node 2 is empty, while its 8 meets
        // its floor of 8, so it has no hint.
        QVERIFY(last.value("previous").isNull());
        QCOMPARE(last.value("hint").toInt(), int(none));
        QVERIFY(draft.property("complete").isNull());
        draft.choose(1, 7);
        // Filling the last gap with 7, its floor, makes the chain complete.
        QCOMPARE(draft.property("complete").toList(), (QVariantList{6, 7, 8}));
    }

    // Any start value that is not a list of two-number rows falls back to the single row {2, 2}.
    void tableDraft_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Table>("rows");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");

        // Builds a start value in the same variant shape that the rows property exposes.
        const auto table = [](const Table &rows) { return QVariant(AaSquidSettings::tableVariant(rows)); };
        QTest::newRow("no table set") << QVariant() << QStringList{} << Table{{2, 2}} << true << "2条×2";
        QTest::newRow("not rows of two numbers") << QVariant(QVariantList{QVariantList{2}}) << QStringList{}
                                                 << Table{{2, 2}} << true << "2条×2";
        QTest::newRow("a text cell") << QVariant(QVariantList{QVariantList{2, "x"}}) << QStringList{} << Table{{2, 2}}
                                     << true << "2条×2";
        QTest::newRow("whole doubles from the screen") << QVariant(QVariantList{QVariantList{3.0, 2.0}})
                                                       << QStringList{} << Table{{3, 2}} << true << "3条×2";
        QTest::newRow("add after [2, 2]") << QVariant() << QStringList{"add"} << Table{{2, 2}, {3, 2}} << true
                                          << "2条×2 3条×2";
        // "add" normally copies the last row with its held count raised by one, but held counts
        // stop at 15. The second add therefore repeats 15, and the equal held counts make the
        // table invalid.
        QTest::newRow("add after 15 repeats 15") << table({{14, 3}}) << QStringList{"add", "add"}
                                                 << Table{{14, 3}, {15, 3}, {15, 3}} << false << "14条×3 15条×3 15条×3";
        // An empty table adds as if the last row were {1, 1}, giving {2, 1}.
        QTest::newRow("add without rows: [1, 1] stands in") << QVariant(QVariantList{}) << QStringList{"add"}
                                                            << Table{{2, 1}} << true << "2条×1";
        QTest::newRow("no ninth row") << table(eightRows()) << QStringList{"add"} << eightRows() << true
                                      << AaSquidSettings::tableText(eightRows());
        // After removing {9, 8}, the last row is {8, 7}, so add appends {8 + 1, 7} = {9, 7}.
        QTest::newRow("delete from eight, then add")
            << table(eightRows()) << QStringList{"remove 7", "add"} << eightRows().first(7) + Table{{9, 7}} << true
            << AaSquidSettings::tableText(eightRows().first(7) + Table{{9, 7}});
        QTest::newRow("delete moves the later rows up") << table({{2, 2}, {3, 4}, {5, 6}}) << QStringList{"remove 0"}
                                                        << Table{{3, 4}, {5, 6}} << true << "3条×4 5条×6";
        QTest::newRow("the last row stays") << table({{2, 2}, {3, 4}}) << QStringList{"remove 1", "remove 0"}
                                            << Table{{2, 2}} << true << "2条×2";
        QTest::newRow("rows outside the table are left alone")
            << QVariant() << QStringList{"remove 3", "held 1 5", "times -1 5"} << Table{{2, 2}} << true << "2条×2";
        // {3, 5} adds {4, 5}, which becomes {5, 5} and then {5, 2}. The table is invalid because
        // the multiplier drops on a later row, while equal multipliers (next case) are allowed.
        QTest::newRow("a smaller multiplier below") << table({{3, 5}}) << QStringList{"add", "held 1 5", "times 1 2"}
                                                    << Table{{3, 5}, {5, 2}} << false << "3条×5 5条×2";
        QTest::newRow("equal multipliers") << table({{3, 2}}) << QStringList{"add", "held 1 5"}
                                           << Table{{3, 2}, {5, 2}} << true << "3条×2 5条×2";
        // Setting held count 3 on row 0 is ignored here, and 4 is taken even though it equals the
        // next row's count. An equal held count makes the table invalid, so held counts must
        // strictly increase.
        QTest::newRow("equal held counts, then put right")
            << table({{2, 2}, {4, 2}}) << QStringList{"held 0 3", "held 0 4"} << Table{{4, 2}, {4, 2}} << false
            << "4条×2 4条×2";
        QTest::newRow("put right again") << table({{4, 2}, {4, 2}}) << QStringList{"held 0 3"}
                                         << Table{{3, 2}, {4, 2}} << true << "3条×2 4条×2";
        QTest::newRow("held count stops at 2 and 15") << table({{2, 2}, {3, 2}}) << QStringList{"held 0 1", "held 1 16"}
                                                      << Table{{2, 2}, {15, 2}} << true << "2条×2 15条×2";
        QTest::newRow("multiplier stops at 1 and 999") << table({{2, 2}, {3, 2}})
                                                       << QStringList{"times 0 0", "times 1 1000"}
                                                       << Table{{2, 1}, {3, 999}} << true << "2条×1 3条×999";
    }
    void tableDraft()
    {
        QFETCH(QVariant, start);
        QFETCH(QStringList, steps);
        QFETCH(Table, rows);
        QFETCH(bool, valid);
        QFETCH(QString, text);

        AaTableDraft draft;
        draft.start(start);
        runTableSteps(draft, steps);
        QCOMPARE(draft.rows(), rows);
        QCOMPARE(draft.valid(), valid);
        QCOMPARE(draft.tableText(), text);
        // Adding is offered only below eight rows, and removing only while at least two rows
        // remain.
        QCOMPARE(draft.canAdd(), rows.size() < 8);
        QCOMPARE(draft.canRemove(), rows.size() >= 2);
        // The rows property that QML reads must match the settings' own variant form of the same
        // rows.
        QCOMPARE(draft.property("rows").toList(), AaSquidSettings::tableVariant(rows));
    }
};

// Runs the tests under a QCoreApplication, since no widget or window is needed.
QTEST_GUILESS_MAIN(TestSquidDrafts)
#include "tst_squiddrafts.moc"
