/*
 * Maps each AdviceModelSetting to its raw string, its title and its one-line detail, and loads or
 * stores the choice under SettingKeys::adviceModel as that raw string.
 */
#include "AdviceModelSetting.h"

#include "SettingKeys.h"

#include <UserDefaults.h>

namespace AdviceModel {

QList<AdviceModelSetting> allCases()
{
    return {AdviceModelSetting::heron, AdviceModelSetting::heronx};
}

QString rawValue(AdviceModelSetting model)
{
    // Every value other than heronx gives "heron", so rawValue and fromRawValue turn each of the
    // two cases into the other form and back.
    return model == AdviceModelSetting::heronx ? QStringLiteral("heronx") : QStringLiteral("heron");
}

QString title(AdviceModelSetting model)
{
    return model == AdviceModelSetting::heronx ? QStringLiteral("强力") : QStringLiteral("普通");
}

QString detail(AdviceModelSetting model)
{
    return model == AdviceModelSetting::heronx ? QStringLiteral("思考能力更强，需要更长思考时间")
                                               : QStringLiteral("响应更快，适合日常对局");
}

std::optional<AdviceModelSetting> fromRawValue(const QString &raw)
{
    // The lookup compares against each case's raw value exactly, so a differently cased "HeronX"
    // or an empty string gives nullopt.
    for (const AdviceModelSetting model : allCases()) {
        if (rawValue(model) == raw)
            return model;
    }
    return std::nullopt;
}

AdviceModelSetting load(const UserDefaults &defaults)
{
    // Compares the stored string directly rather than using fromRawValue. A stored "heron", an
    // unknown string and a missing key all come out as heron.
    return defaults.string(SettingKeys::adviceModel) == QStringLiteral("heronx") ? AdviceModelSetting::heronx
                                                                   : AdviceModelSetting::heron;
}

void store(UserDefaults &defaults, AdviceModelSetting model)
{
    defaults.set(SettingKeys::adviceModel, rawValue(model));
}

} // namespace AdviceModel
