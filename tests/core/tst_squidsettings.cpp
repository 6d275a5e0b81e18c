/*
 * Checks the squid settings code: the manual multiplier chain, the AA held-count table, the stores
 * that read and write both through UserDefaults, and the advice-model choice. The manual chain is
 * tested for validation, for sanitizing back to the default 2, 3, 4, for the node-editor helpers
 * and for its log text. The table is tested for validation, text and changed-field diffs. Each
 * data-driven slot takes its rows from the matching _data slot, and init gives every row a fresh
 * defaults file so that no stored key carries over between rows.
 */
#include "AaSquidSettings.h"
#include "AdviceModelSetting.h"
#include "SettingKeys.h"
#include "SquidManualSettings.h"

#include <UserDefaults.h>

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using Nodes = QList<std::optional<int>>;
using Table = AaSquidSettings::Table;
using OptionalTable = std::optional<Table>;
using OptionalList = std::optional<QList<int>>;
// QTest::addColumn and QFETCH can only carry types registered as metatypes, so these aliases must
// be declared before the data tables use them.
Q_DECLARE_METATYPE(Nodes)
Q_DECLARE_METATYPE(OptionalTable)
Q_DECLARE_METATYPE(OptionalList)

namespace {

// Marks an unfilled node in the Nodes rows, so a row reads as a plain list such as {2, gap, 5}.
constexpr std::nullopt_t gap = std::nullopt;

// Builds the raw list values that the store tests write into the defaults, so each element can
// have its own type, as in {2, "3"}.
QVariantList variants(std::initializer_list<QVariant> values)
{
    return QVariantList(values);
}

} // namespace

class TestSquidSettings final : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void multipliersValid_data();
    void multipliersValid();
    void nodeEditor_data();
    void nodeEditor();
    void manualTexts();
    void tableValid_data();
    void tableValid();
    void tableTexts();
    void changedFields();
    void manualStore_data();
    void manualStore();
    void tableStore_data();
    void tableStore();
    void adviceModel_data();
    void adviceModel();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so at teardown it is destroyed before the temporary directory holding
    // its file.
    std::unique_ptr<UserDefaults> m_defaults;
};

// Runs before every row of every slot, so each row starts on a new, empty defaults.json.
void TestSquidSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
}

// Going by these rows, a valid list has one to four strictly rising values, each from 2 to 8.
void TestSquidSettings::multipliersValid_data()
{
    QTest::addColumn<QList<int>>("multipliers");
    QTest::addColumn<bool>("valid");

    QTest::newRow("default") << QList<int>{2, 3, 4} << true;
    QTest::newRow("one") << QList<int>{2} << true;
    QTest::newRow("widest") << QList<int>{2, 8} << true;
    QTest::newRow("four") << QList<int>{2, 4, 6, 8} << true;
    QTest::newRow("empty") << QList<int>{} << false;
    QTest::newRow("five") << QList<int>{2, 3, 4, 5, 6} << false;
    QTest::newRow("equal") << QList<int>{2, 2} << false;
    QTest::newRow("falling") << QList<int>{3, 2} << false;
    QTest::newRow("below range") << QList<int>{1} << false;
    QTest::newRow("above range") << QList<int>{9} << false;
    QTest::newRow("negative") << QList<int>{-3, 2} << false;
}

void TestSquidSettings::multipliersValid()
{
    QFETCH(QList<int>, multipliers);
    QFETCH(bool, valid);
    QCOMPARE(SquidManualSettings::multipliersValid(multipliers), valid);
    const SquidManualSettings settings {multipliers};
    // An invalid list is not kept: sanitized swaps it for the default {2, 3, 4}, while a valid
    // list passes through unchanged.
    QCOMPARE(settings.sanitized().multipliers, valid ? multipliers : QList<int>({2, 3, 4}));
}

// Going by these rows, a node's floor is the last filled value before the index plus its distance,
// or 2 when nothing is filled before it. Complete multipliers exist only when every node is filled
// and the list is valid. The chain joins the nodes with " → " and shows a gap as ×?.
void TestSquidSettings::nodeEditor_data()
{
    QTest::addColumn<Nodes>("nodes");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("floor");
    QTest::addColumn<OptionalList>("complete");
    QTest::addColumn<QString>("chain");

    // For example, with index 3 the last filled node is 5 at index 2, one step back, so the floor
    // is 5 + 1 = 6. In the next row the 2 at index 0 is two steps back from index 2, so the floor
    // is 4.
    QTest::newRow("gap in the middle") << Nodes{2, gap, 5} << 3 << 6 << OptionalList() << "×2 → ×? → ×5";
    QTest::newRow("gap counts distance") << Nodes{2, gap, 4} << 2 << 4 << OptionalList() << "×2 → ×? → ×4";
    QTest::newRow("single node") << Nodes{4} << 1 << 5 << OptionalList(QList<int>{4}) << "×4";
    QTest::newRow("two gaps") << Nodes{gap, gap} << 2 << 2 << OptionalList() << "×? → ×?";
    QTest::newRow("first node") << Nodes{7, 8} << 0 << 2 << OptionalList(QList<int>{7, 8}) << "×7 → ×8";
    QTest::newRow("falling") << Nodes{5, 3} << 1 << 6 << OptionalList() << "×5 → ×3";
    QTest::newRow("rising") << Nodes{3, 5} << 2 << 6 << OptionalList(QList<int>{3, 5}) << "×3 → ×5";
    QTest::newRow("empty") << Nodes{} << 0 << 2 << OptionalList() << "";
    // The floor stays at the int maximum instead of wrapping past it. The node is still printed,
    // but the list is not complete, because it is out of range.
    QTest::newRow("huge node") << Nodes{std::numeric_limits<int>::max()} << 1 << std::numeric_limits<int>::max()
                               << OptionalList() << QStringLiteral("×%1").arg(std::numeric_limits<int>::max());
}

void TestSquidSettings::nodeEditor()
{
    QFETCH(Nodes, nodes);
    QFETCH(int, index);
    QFETCH(int, floor);
    QFETCH(OptionalList, complete);
    QFETCH(QString, chain);

    QCOMPARE(SquidManualSettings::nodeFloor(nodes, index), floor);
    QCOMPARE(SquidManualSettings::completeMultipliers(nodes), complete);
    QCOMPARE(SquidManualSettings::chainText(nodes), chain);
}

void TestSquidSettings::manualTexts()
{
    // The log joins the chain with "→" and no spaces, then adds the node count.
    QCOMPARE(SquidManualSettings().logText(), QStringLiteral("翻倍倍率=×2→×3→×4(3个节点)"));
    QCOMPARE(SquidManualSettings{{5}}.logText(), QStringLiteral("翻倍倍率=×5(1个节点)"));
}

void TestSquidSettings::tableValid_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<bool>("valid");

    // Going by these rows, a table has one to eight rows of exactly two numbers. Held counts run
    // from 2 to 15 and strictly rise; multipliers run from 1 to 999 and never fall.
    QTest::newRow("equal multipliers") << Table{{2, 5}, {3, 5}} << true;
    QTest::newRow("bounds") << Table{{2, 1}, {15, 999}} << true;
    QTest::newRow("eight rows") << Table{{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}} << true;
    QTest::newRow("nine rows") << Table{{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {10, 9}} << false;
    QTest::newRow("held count 1") << Table{{1, 5}} << false;
    QTest::newRow("held count 16") << Table{{16, 5}} << false;
    QTest::newRow("equal held counts") << Table{{2, 5}, {2, 6}} << false;
    QTest::newRow("falling multiplier") << Table{{2, 5}, {3, 4}} << false;
    QTest::newRow("multiplier 1000") << Table{{2, 1000}} << false;
    QTest::newRow("multiplier 0") << Table{{2, 0}} << false;
    QTest::newRow("one number") << Table{{2}} << false;
    QTest::newRow("three numbers") << Table{{2, 5, 6}} << false;
    QTest::newRow("empty") << Table{} << false;
}

void TestSquidSettings::tableValid()
{
    QFETCH(Table, table);
    QFETCH(bool, valid);
    QCOMPARE(AaSquidSettings::tableValid(table), valid);
}

void TestSquidSettings::tableTexts()
{
    QCOMPARE(AaSquidSettings::tableText({{2, 5}, {3, 8}}), QStringLiteral("2条×5 3条×8"));
    QCOMPARE(AaSquidSettings::tableText({}), QString());
    const AaSquidSettings oneRow {Table{{4, 10}}};
    QCOMPARE(oneRow.logText(), QStringLiteral("AA翻倍倍率表=4条×10"));
    QCOMPARE(AaSquidSettings().logText(), QStringLiteral("AA翻倍倍率表=未设置"));
}

void TestSquidSettings::changedFields()
{
    const AaSquidSettings set {Table{{2, 5}, {3, 8}}};
    const AaSquidSettings unset;
    // changedFields compares the receiver against the argument. Equal settings give an empty map,
    // whether the table is set or unset.
    QCOMPARE(set.changedFields(set), QVariantMap());
    QCOMPARE(unset.changedFields(unset), QVariantMap());
    QCOMPARE(set.changedFields(unset),
             QVariantMap({{"squid_multipliers", QVariantList{QVariantList{2, 5}, QVariantList{3, 8}}}}));
    // Going from a set table to none still reports the key, with a null value, so the caller can
    // clear it instead of leaving it untouched.
    const QVariantMap cleared = unset.changedFields(set);
    QCOMPARE(cleared.keys(), QStringList({"squid_multipliers"}));
    // A null QVariant reports typeId Nullptr, unlike an invalid QVariant, which is how a clear is
    // told apart from an absent key.
    QCOMPARE(cleared.value("squid_multipliers").typeId(), int(QMetaType::Nullptr));
}

void TestSquidSettings::manualStore_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QList<int>>("loaded");

    // Every row that cannot be read as a valid list of whole ints falls back to the default. This
    // covers text, fractions, Booleans, NaN, values beyond int and a value that is not a list at
    // all. Whole-valued doubles are accepted.
    QTest::newRow("nothing") << QVariant() << QList<int>{2, 3, 4};
    QTest::newRow("valid") << QVariant(variants({3, 5, 7})) << QList<int>{3, 5, 7};
    QTest::newRow("whole doubles") << QVariant(variants({2.0, 6.0})) << QList<int>{2, 6};
    QTest::newRow("invalid list") << QVariant(variants({5, 3})) << QList<int>{2, 3, 4};
    QTest::newRow("a text element") << QVariant(variants({2, "3"})) << QList<int>{2, 3, 4};
    QTest::newRow("a fraction") << QVariant(variants({2, 3.5})) << QList<int>{2, 3, 4};
    QTest::newRow("a Boolean") << QVariant(variants({2, true})) << QList<int>{2, 3, 4};
    QTest::newRow("out of range doubles") << QVariant(variants({1e300, std::nan("")})) << QList<int>{2, 3, 4};
    QTest::newRow("beyond int") << QVariant(variants({qint64(1) << 33})) << QList<int>{2, 3, 4};
    QTest::newRow("not a list") << QVariant("2,3") << QList<int>{2, 3, 4};
}

void TestSquidSettings::manualStore()
{
    QFETCH(QVariant, stored);
    QFETCH(QList<int>, loaded);

    m_defaults->set(SettingKeys::squidMultipliers, stored);
    // Loading also removes squidExtraSquids, whatever the multipliers row holds, as the check
    // below shows.
    m_defaults->set(SettingKeys::squidExtraSquids, variants({1}));
    QCOMPARE(SquidManualStore::load(*m_defaults).multipliers, loaded);
    QVERIFY(!m_defaults->contains(SettingKeys::squidExtraSquids));

    // A store followed by a load must round-trip a valid list, even after a row that fell back to
    // the default.
    SquidManualStore::store(*m_defaults, SquidManualSettings{QList<int>{2, 8}});
    QCOMPARE(SquidManualStore::load(*m_defaults).multipliers, QList<int>({2, 8}));
}

void TestSquidSettings::tableStore_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<OptionalTable>("loaded");

    // Anything but a valid list of two-number lists loads as no table, including an empty list.
    QTest::newRow("nothing") << QVariant() << OptionalTable();
    QTest::newRow("valid") << QVariant(variants({variants({2, 5}), variants({3, 5})})) << OptionalTable(Table{{2, 5}, {3, 5}});
    QTest::newRow("invalid table") << QVariant(variants({variants({2, 5}), variants({2, 6})})) << OptionalTable();
    QTest::newRow("flat list") << QVariant(variants({2, 5})) << OptionalTable();
    QTest::newRow("text inside") << QVariant(variants({variants({2, "5"})})) << OptionalTable();
    QTest::newRow("empty") << QVariant(QVariantList()) << OptionalTable();
}

void TestSquidSettings::tableStore()
{
    QFETCH(QVariant, stored);
    QFETCH(OptionalTable, loaded);

    m_defaults->set(SettingKeys::aaMultiplierTable, stored);
    // Loading drops aaExtraSquids as well, as the check two lines below shows.
    m_defaults->set(SettingKeys::aaExtraSquids, 3);
    QCOMPARE(AaSquidStore::load(*m_defaults).multiplierTable, loaded);
    QVERIFY(!m_defaults->contains(SettingKeys::aaExtraSquids));

    AaSquidStore::store(*m_defaults, {Table{{4, 2}}});
    QCOMPARE(AaSquidStore::load(*m_defaults).multiplierTable, OptionalTable(Table{{4, 2}}));
    // Storing settings without a table removes the key rather than writing an empty value.
    AaSquidStore::store(*m_defaults, {});
    QVERIFY(!m_defaults->contains(SettingKeys::aaMultiplierTable));
}

void TestSquidSettings::adviceModel_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<AdviceModelSetting>("loaded");

    // Only the exact lowercase text "heronx" selects heronx; upper case, numbers and a missing
    // value all load as heron.
    QTest::newRow("nothing") << QVariant() << AdviceModelSetting::heron;
    QTest::newRow("heronx") << QVariant("heronx") << AdviceModelSetting::heronx;
    QTest::newRow("heron") << QVariant("heron") << AdviceModelSetting::heron;
    QTest::newRow("other case") << QVariant("HERONX") << AdviceModelSetting::heron;
    QTest::newRow("number") << QVariant(1) << AdviceModelSetting::heron;
}

void TestSquidSettings::adviceModel()
{
    QFETCH(QVariant, stored);
    QFETCH(AdviceModelSetting, loaded);

    m_defaults->set(SettingKeys::adviceModel, stored);
    QCOMPARE(AdviceModel::load(*m_defaults), loaded);
    AdviceModel::store(*m_defaults, AdviceModelSetting::heronx);
    // The store writes the raw text, which a plain string read gets back.
    QCOMPARE(m_defaults->string(SettingKeys::adviceModel), std::optional<QString>("heronx"));
    // rawValue and fromRawValue must round-trip whichever value the row loaded.
    QCOMPARE(AdviceModel::fromRawValue(AdviceModel::rawValue(loaded)), loaded);
    QCOMPARE(AdviceModel::title(AdviceModelSetting::heron), QStringLiteral("普通"));
    QCOMPARE(AdviceModel::title(AdviceModelSetting::heronx), QStringLiteral("强力"));
    QCOMPARE(AdviceModel::detail(AdviceModelSetting::heron), QStringLiteral("响应更快，适合日常对局"));
    QCOMPARE(AdviceModel::detail(AdviceModelSetting::heronx), QStringLiteral("思考能力更强，需要更长思考时间"));
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSquidSettings)
#include "tst_squidsettings.moc"
