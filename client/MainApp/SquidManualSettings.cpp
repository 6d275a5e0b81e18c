/*
 * Implements the rules for the squid node multipliers: the check of a finished list, the helpers
 * that judge a partly filled node list in the editor, the display and log texts, and the load and
 * store of the list under its defaults key. Loading removes the legacy key, turns each stored
 * element into an int through StoredNumber::smallInteger, and passes the result through
 * sanitized(). A missing list, a non-integer element or a list that breaks the rules therefore
 * yields [2, 3, 4]. Storing writes the list as given and does not validate it.
 */
#include "SquidManualSettings.h"

#include "SettingKeys.h"
#include "StoredNumber.h"

#include <UserDefaults.h>

#include <QStringList>

#include <algorithm>
#include <limits>

bool SquidManualSettings::multipliersValid(const QList<int> &multipliers)
{
    // An empty list and a list of five or more nodes both fail here, before any value is looked
    // at.
    if (multipliers.isEmpty() || multipliers.size() > 4)
        return false;
    // Starting at 0 means the first value is held only to the 2 to 8 range; after that, [2, 2]
    // fails on its second value because 2 <= 2.
    int previous = 0;
    for (const int value : multipliers) {
        if (value < 2 || value > 8 || value <= previous)
            return false;
        previous = value;
    }
    return true;
}

std::optional<QList<int>> SquidManualSettings::completeMultipliers(const QList<std::optional<int>> &nodes)
{
    QList<int> values;
    for (const auto &node : nodes) {
        if (!node)
            return std::nullopt;
        values.append(*node);
    }
    if (!multipliersValid(values))
        return std::nullopt;
    return values;
}

int SquidManualSettings::nodeFloor(const QList<std::optional<int>> &nodes, int index)
{
    qint64 floor = 2; // wide enough that no sum overflows
    // Only set nodes before index raise the floor. Example: for nodes [3, empty, ?] and index 2,
    // node 0 gives 3 + 2 = 5, which leaves room for a strictly increasing value at node 1.
    for (int j = 0; j < index && j < nodes.size(); ++j) {
        if (nodes.at(j))
            floor = std::max(floor, qint64(*nodes.at(j)) + (index - j));
    }
    // A floor above int range is cut to INT_MAX, so such a node can never be chosen.
    return int(std::min<qint64>(floor, std::numeric_limits<int>::max()));
}

QString SquidManualSettings::chainText(const QList<std::optional<int>> &nodes)
{
    QStringList parts;
    for (const auto &node : nodes)
        parts.append(node ? QStringLiteral("×%1").arg(*node) : QStringLiteral("×?"));
    return parts.join(QStringLiteral(" → "));
}

SquidManualSettings SquidManualSettings::sanitized() const
{
    return multipliersValid(multipliers) ? *this : SquidManualSettings{};
}

QString SquidManualSettings::logText() const
{
    QStringList parts;
    for (const int value : multipliers)
        parts.append(QStringLiteral("×%1").arg(value));
    return QStringLiteral("翻倍倍率=") + parts.join(QStringLiteral("→")) + QStringLiteral("(%1个节点)").arg(multipliers.size());
}

namespace SquidManualStore {

SquidManualSettings load(UserDefaults &defaults)
{
    defaults.remove(SettingKeys::squidExtraSquids);
    const auto stored = defaults.array(SettingKeys::squidMultipliers);
    if (!stored)
        return {};
    SquidManualSettings settings;
    // The struct starts with the default [2, 3, 4], so it is emptied before the stored values are
    // appended.
    settings.multipliers.clear();
    for (const QVariant &element : *stored) {
        const auto value = StoredNumber::smallInteger(element);
        // A single unreadable element discards the whole list instead of keeping the readable
        // part.
        if (!value)
            return {};
        settings.multipliers.append(*value);
    }
    // A stored empty list also ends here, and sanitized() replaces it with the default.
    return settings.sanitized();
}

void store(UserDefaults &defaults, const SquidManualSettings &settings)
{
    QVariantList list;
    for (const int value : settings.multipliers)
        list.append(value);
    defaults.set(SettingKeys::squidMultipliers, list);
}

} // namespace SquidManualStore
