#pragma once

#include <QList>
#include <QString>

#include <optional>

class UserDefaults;

// The advice model the gateway uses: the fast one or the stronger one. Stored and sent as its
// raw value.
enum class AdviceModelSetting {
    heron,  // "heron", "普通"
    heronx, // "heronx", "强力"
};

namespace AdviceModel {

// Every case, in display order.
QList<AdviceModelSetting> allCases();
QString rawValue(AdviceModelSetting model);
QString title(AdviceModelSetting model);
// One line on what the model is good for, as the option lists show it.
QString detail(AdviceModelSetting model);
std::optional<AdviceModelSetting> fromRawValue(const QString &raw);

// The stored choice: exactly "heronx" is heronx, anything else or nothing is heron.
AdviceModelSetting load(const UserDefaults &defaults);
void store(UserDefaults &defaults, AdviceModelSetting model);

} // namespace AdviceModel
