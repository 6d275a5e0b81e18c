#pragma once

#include <QList>
#include <QString>

#include <optional>

class UserDefaults;

// The squid node multipliers of platform "wpk": one to four multipliers, each 2 to 8, strictly
// increasing, in node order.
struct SquidManualSettings
{
    QList<int> multipliers = defaultMultipliers();

    bool operator==(const SquidManualSettings &) const = default;

    static QList<int> defaultMultipliers() { return {2, 3, 4}; }

    static bool multipliersValid(const QList<int> &multipliers);
    // The editor's nodes as integers when none is empty and the list is valid.
    static std::optional<QList<int>> completeMultipliers(const QList<std::optional<int>> &nodes);
    // The smallest value node `index` may take: 2, and more than every set earlier node by at
    // least its distance from it.
    static int nodeFloor(const QList<std::optional<int>> &nodes, int index);
    // "×2 → ×? → ×4".
    static QString chainText(const QList<std::optional<int>> &nodes);

    // The value itself when valid, else the default [2, 3, 4].
    SquidManualSettings sanitized() const;
    // "翻倍倍率=×2→×3→×4(3个节点)".
    QString logText() const;
};

// Loads and stores the node multipliers in the user defaults.
namespace SquidManualStore {

// Removes the earlier layout's key, then reads the stored list (sanitized; the default when
// absent or not a list of integers).
SquidManualSettings load(UserDefaults &defaults);
void store(UserDefaults &defaults, const SquidManualSettings &settings);

} // namespace SquidManualStore
