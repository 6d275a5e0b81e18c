#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class UserDefaults;

// The squid multiplier table of platform "aa": rows of (held count, multiplier), or not set.
// A valid table has 1 to 8 rows; held counts 2 to 15, strictly increasing; multipliers 1 to
// 999, never decreasing.
struct AaSquidSettings
{
    using Table = QList<QList<int>>;

    std::optional<Table> multiplierTable;

    bool operator==(const AaSquidSettings &) const = default;

    static bool tableValid(const Table &table);
    // "2条×5 3条×8".
    static QString tableText(const Table &table);
    // "AA翻倍倍率表=" and the table text, or "未设置".
    QString logText() const;
    // {} when equal to `previous`; otherwise {"squid_multipliers": the table as a list of
    // lists, or a null QVariant (std::nullptr_t) when not set}.
    QVariantMap changedFields(const AaSquidSettings &previous) const;
    // The table as a QVariantList of two-integer QVariantLists.
    static QVariantList tableVariant(const Table &table);
};

// Loads and stores the multiplier table in the user defaults.
namespace AaSquidStore {

// Removes the earlier layout's key, then reads the stored table (not set unless it is a valid
// list of lists of integers).
AaSquidSettings load(UserDefaults &defaults);
// Writes the table, or removes the key when not set.
void store(UserDefaults &defaults, const AaSquidSettings &settings);

} // namespace AaSquidStore
