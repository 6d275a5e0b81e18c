/*
 * Checks, formats and converts the aa squid multiplier table, and reads and writes it in the user
 * defaults. AaSquidStore::load turns the stored array into a Table through tableFrom and keeps it
 * only when tableValid accepts it, so any malformed or out-of-range stored value loads as not set.
 * store writes the tableVariant form, the same list-of-lists shape that load reads back.
 */
#include "AaSquidSettings.h"

#include "SettingKeys.h"
#include "StoredNumber.h"

#include <UserDefaults.h>

#include <QStringList>

bool AaSquidSettings::tableValid(const Table &table)
{
    if (table.isEmpty() || table.size() > 8)
        return false;
    // Starting both previous values at 1 lets the first row pass with any count of 2 or more and
    // any multiplier of 1 or more. Example: [[2,5],[3,8]] passes, [[2,5],[2,8]] fails on the
    // repeated count, and [[2,5],[3,4]] fails on the falling multiplier.
    int previousCount = 1;
    int previousMultiplier = 1;
    for (const QList<int> &row : table) {
        if (row.size() != 2)
            return false;
        const int count = row.at(0);
        const int multiplier = row.at(1);
        if (count < 2 || count > 15 || count <= previousCount)
            return false;
        if (multiplier < 1 || multiplier > 999 || multiplier < previousMultiplier)
            return false;
        previousCount = count;
        previousMultiplier = multiplier;
    }
    return true;
}

QString AaSquidSettings::tableText(const Table &table)
{
    QStringList rows;
    for (const QList<int> &row : table) {
        QStringList numbers;
        for (const int value : row)
            numbers.append(QString::number(value));
        rows.append(numbers.join(QStringLiteral("条×")));
    }
    return rows.join(QLatin1Char(' '));
}

QString AaSquidSettings::logText() const
{
    return QStringLiteral("AA翻倍倍率表=") + (multiplierTable ? tableText(*multiplierTable) : QStringLiteral("未设置"));
}

QVariantMap AaSquidSettings::changedFields(const AaSquidSettings &previous) const
{
    // Equality compares the optional tables, so two unset tables, or two tables with identical
    // rows, report no change.
    if (*this == previous)
        return {};
    return {{QStringLiteral("squid_multipliers"),
             multiplierTable ? QVariant(tableVariant(*multiplierTable)) : QVariant::fromValue(nullptr)}};
}

QVariantList AaSquidSettings::tableVariant(const Table &table)
{
    QVariantList rows;
    for (const QList<int> &row : table) {
        QVariantList numbers;
        for (const int value : row)
            numbers.append(value);
        rows.append(QVariant(numbers));
    }
    return rows;
}

namespace AaSquidStore {

namespace {

std::optional<AaSquidSettings::Table> tableFrom(const QVariantList &stored)
{
    AaSquidSettings::Table table;
    for (const QVariant &rowValue : stored) {
        if (rowValue.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QList<int> row;
        const QVariantList numbers = rowValue.toList();
        for (const QVariant &number : numbers) {
            const auto value = StoredNumber::smallInteger(number);
            if (!value)
                return std::nullopt;
            row.append(*value);
        }
        table.append(row);
    }
    return table;
}

} // namespace

AaSquidSettings load(UserDefaults &defaults)
{
    // The old key is removed before the read and on every path, including when no table is stored.
    defaults.remove(SettingKeys::aaExtraSquids);
    const auto stored = defaults.array(SettingKeys::aaMultiplierTable);
    if (!stored)
        return {};
    // An empty stored list gives an empty table, which tableValid rejects, so it loads as not set
    // like any malformed entry.
    const auto table = tableFrom(*stored);
    if (!table || !AaSquidSettings::tableValid(*table))
        return {};
    return {table};
}

void store(UserDefaults &defaults, const AaSquidSettings &settings)
{
    if (settings.multiplierTable)
        defaults.set(SettingKeys::aaMultiplierTable, AaSquidSettings::tableVariant(*settings.multiplierTable));
    else
        defaults.remove(SettingKeys::aaMultiplierTable);
}

} // namespace AaSquidStore
