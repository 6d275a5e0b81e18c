/*
 * Exposes the app's C++ state and rules to QML as singletons. Each wrapper hands a call straight
 * to its C++ counterpart and converts the result into strings, lists and maps that QML can read.
 * The helpers in the anonymous namespace turn QML lists of numbers into the optional integer lists
 * and tables the squid rules expect. A single AppModel is held in a guarded pointer: it is created
 * on first use or by createAppModel, and is parented to the application object once one exists.
 */
#include "QmlTypes.h"

#include "AdviceModelSetting.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "BrandUI.h"
#include "DiagFile.h"
#include "GamePageRules.h"
#include "SquidManualSettings.h"

#include <BuildEnvironment.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <algorithm>

namespace {

// QPointer resets itself to null when the model is deleted. A later appModel() call then builds a
// fresh one instead of returning a dangling reference.
QPointer<AppModel> g_model;

QStringList sorted(const QSet<QString> &keys)
{
    // A QSet has no stable order, so the keys are sorted to give QML the same list on every read.
    QStringList list(keys.begin(), keys.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Integer entries stay, anything else (null, text) is an empty node.
QList<std::optional<int>> nodeList(const QVariantList &nodes)
{
    QList<std::optional<int>> list;
    for (const QVariant &v : nodes) {
        bool ok = false;
        const int n = v.toInt(&ok);
        // Strings count as empty even when their text is numeric, because of the type check. For
        // example, 3 stays 3, while "3" and null both become nullopt.
        list.append(ok && !v.isNull() && v.typeId() != QMetaType::QString ? std::optional<int>(n) : std::nullopt);
    }
    return list;
}

// None when an entry is not an integer.
std::optional<QList<int>> intsOf(const QVariantList &values)
{
    QList<int> list;
    // Stops at the first empty node. An empty input list yields an empty list, not nullopt.
    for (const auto &n : nodeList(values)) {
        if (!n)
            return std::nullopt;
        list.append(*n);
    }
    return list;
}

std::optional<AaSquidSettings::Table> tableOf(const QVariantList &rows)
{
    AaSquidSettings::Table table;
    for (const QVariant &row : rows) {
        // A row that is not a list converts to an empty list, so it adds an empty row instead of
        // failing here.
        const auto numbers = intsOf(row.toList());
        if (!numbers)
            return std::nullopt;
        table.append(*numbers);
    }
    return table;
}

} // namespace

namespace QmlTypes {

AppModel &appModel()
{
    // A model made by createAppModel is created without a parent. It is parented on the next call
    // here, once an application object exists.
    if (!g_model)
        g_model = new AppModel; // parented below; lives until the application object goes away
    // When this is called before QCoreApplication exists, the model stays unparented until a later
    // call finds the application.
    if (!g_model->parent() && QCoreApplication::instance())
        g_model->setParent(QCoreApplication::instance());
    return *g_model;
}

void createAppModel(AppModelServices services)
{
    // Must run before any appModel() call. In release builds the check is gone and an existing
    // model would simply be replaced in the pointer.
    Q_ASSERT_X(!g_model, "QmlTypes::createAppModel", "the model exists already");
    g_model = new AppModel(std::move(services));
}

AppModel *existingAppModel()
{
    // Null when no model was created yet or the application object has already deleted it.
    return g_model.data();
}

} // namespace QmlTypes

AppModel *AppModelForeign::create(QQmlEngine *, QJSEngine *engine)
{
    AppModel &model = QmlTypes::appModel();
    // CppOwnership keeps the QML engine from deleting the process-wide model when it collects
    // garbage or shuts down.
    engine->setObjectOwnership(&model, QJSEngine::CppOwnership);
    return &model;
}

GameCatalogState *GameCatalogForeign::create(QQmlEngine *, QJSEngine *engine)
{
    GameCatalogState &state = GameCatalogState::shared();
    engine->setObjectOwnership(&state, QJSEngine::CppOwnership);
    return &state;
}

RemoteHUD *RemoteHUDForeign::create(QQmlEngine *, QJSEngine *engine)
{
    RemoteHUD &hud = RemoteHUD::shared();
    engine->setObjectOwnership(&hud, QJSEngine::CppOwnership);
    return &hud;
}

QString BrandUIQml::current() const
{
    // Any edition other than vex reports "nu".
    return isVex() ? QStringLiteral("vex") : QStringLiteral("nu");
}

bool BrandUIQml::isVex() const
{
    return BrandUI::current() == BrandUI::Edition::vex;
}

QString AppInfoQml::version() const
{
    return AppInfo::version();
}

QString AppInfoQml::build() const
{
    return AppInfo::build();
}

QString AppInfoQml::displayName() const
{
    return BuildEnvironment::string(QStringLiteral("CFBundleDisplayName"));
}

QString BuildEnvironmentQml::string(const QString &key) const
{
    return BuildEnvironment::string(key);
}

bool BuildEnvironmentQml::environmentReady() const
{
    return BuildEnvironment::environmentReady();
}

QString BuildEnvironmentQml::supportMarkdown() const
{
    return BuildEnvironment::supportMarkdown();
}

QStringList AppSettingsQml::pineapplePlatforms() const
{
    return sorted(AppSettings::pineapplePlatforms());
}

QString AppSettingsQml::lastPlatform(const QString &gameId) const
{
    // A game with no recorded platform reads as an empty string.
    return AppSettings::shared().lastPlatform(gameId).value_or(QString());
}

QVariantList DiagFileQml::availableLogs() const
{
    return entries(DiagFile::availableLogs());
}

QVariantList DiagFileQml::entries(const QList<DiagFile::DayLog> &logs)
{
    QVariantList days;
    for (const DiagFile::DayLog &day : logs)
        days.append(QVariantMap{{QStringLiteral("day"), day.day},
                                {QStringLiteral("files"), day.files},
                                {QStringLiteral("bytes"), day.bytes}});
    return days;
}

QVariantList SquidSettingsQml::defaultMultipliers() const
{
    QVariantList list;
    for (int v : SquidManualSettings::defaultMultipliers())
        list.append(v);
    return list;
}

bool SquidSettingsQml::multipliersValid(const QVariantList &multipliers) const
{
    const auto list = intsOf(multipliers);
    // A list with any non-integer entry is rejected before the rule itself is asked.
    return list && SquidManualSettings::multipliersValid(*list);
}

QVariant SquidSettingsQml::completeMultipliers(const QVariantList &nodes) const
{
    // Empty nodes are kept as nullopt, so the rule sees where the gaps are.
    const auto complete = SquidManualSettings::completeMultipliers(nodeList(nodes));
    if (!complete)
        return QVariant::fromValue(nullptr);
    QVariantList list;
    for (int v : *complete)
        list.append(v);
    return list;
}

int SquidSettingsQml::nodeFloor(const QVariantList &nodes, int index) const
{
    return SquidManualSettings::nodeFloor(nodeList(nodes), index);
}

QString SquidSettingsQml::chainText(const QVariantList &nodes) const
{
    return SquidManualSettings::chainText(nodeList(nodes));
}

bool SquidSettingsQml::tableValid(const QVariantList &table) const
{
    const auto rows = tableOf(table);
    return rows && AaSquidSettings::tableValid(*rows);
}

QString SquidSettingsQml::tableText(const QVariantList &table) const
{
    const auto rows = tableOf(table);
    // An empty string when any cell is not an integer.
    return rows ? AaSquidSettings::tableText(*rows) : QString();
}

QVariantList AdviceModelOptionsQml::all() const
{
    QVariantList list;
    for (const AdviceModelSetting model : AdviceModel::allCases()) {
        list.append(QVariantMap{{QStringLiteral("raw"), AdviceModel::rawValue(model)},
                                {QStringLiteral("title"), AdviceModel::title(model)},
                                {QStringLiteral("detail"), AdviceModel::detail(model)}});
    }
    return list;
}

QString AdviceModelOptionsQml::title(const QString &raw) const
{
    const auto model = AdviceModel::fromRawValue(raw);
    // An unknown raw value is shown as itself, so a value stored by another build still displays.
    return model ? AdviceModel::title(*model) : raw;
}

QString AdviceModelOptionsQml::detail(const QString &raw) const
{
    const auto model = AdviceModel::fromRawValue(raw);
    return model ? AdviceModel::detail(*model) : QString();
}

QString GamePageRulesQml::guideCard(const QString &platform, bool pipActive, bool guideDone,
                                    bool stripGuideDone) const
{
    using GamePageRules::GuideCard;
    // Only the platform's membership in the pineapple set reaches the rule, not its name.
    switch (GamePageRules::guideCard(AppSettings::pineapplePlatforms().contains(platform),
                                     pipActive, guideDone, stripGuideDone)) {
    case GuideCard::block:
        return QStringLiteral("block");
    case GuideCard::strip:
        return QStringLiteral("strip");
    case GuideCard::none:
        break;
    }
    // Reached for GuideCard::none and for any value outside the listed cases.
    return QStringLiteral("none");
}

QString GamePageRulesQml::platformRowStatus(bool on, bool canChangePlatform, bool bindingPending,
                                            bool bindingFailed) const
{
    using GamePageRules::PlatformRowStatus;
    switch (GamePageRules::platformRowStatus(on, canChangePlatform, bindingPending, bindingFailed)) {
    case PlatformRowStatus::binding:
        return QStringLiteral("binding");
    case PlatformRowStatus::bindingFailed:
        return QStringLiteral("bindingFailed");
    case PlatformRowStatus::inUse:
        return QStringLiteral("inUse");
    case PlatformRowStatus::locked:
        return QStringLiteral("locked");
    case PlatformRowStatus::choosable:
        break;
    }
    // The fallback covers choosable and any unlisted status.
    return QStringLiteral("choosable");
}
