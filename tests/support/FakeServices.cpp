/*
 * Implements the test doubles' operations and their registration. The model double keeps every
 * value as an entry of a property map, refuses any key the real AppModel does not publish, and
 * recomputes two derived flags after each change. Its operations append a text record of each call
 * to `calls`, and selectAdviceModel also applies the state change a screen relies on. FakeServices
 * registers the doubles by address beside the real read-only services under the module "Tavrin",
 * and reset() brings all of them back to a known logged-in state.
 */
#include "FakeServices.h"

#include "AaTableDraft.h"
#include "AppModel.h"
#include "GameCatalog.h"
#include "InfoDictionary.h"
#include "QmlTypes.h"
#include "SquidNodeDraft.h"

#include <QDateTime>
#include <QtQml/qqml.h>

FakeAppModel::FakeAppModel(QObject *parent) : QQmlPropertyMap(this, parent) {}

void FakeAppModel::set(const QString &key, const QVariant &value)
{
    // The catalogue keeps its own current platform, so a "platform" value is passed to it as well
    // as stored in the map.
    if (key == QLatin1String("platform"))
        GameCatalog::setCurrentPlatform(value.toString()); // as the model tells the catalogue
    insertProperty(key, value);
    derive();
}

void FakeAppModel::insertProperty(const QString &key, const QVariant &value)
{
    // qFatal ends the run on any key that AppModel's meta-object lacks, so a misspelt or dropped
    // property fails at once instead of quietly adding a new map entry.
    if (AppModel::staticMetaObject.indexOfProperty(key.toLatin1().constData()) < 0)
        qFatal("AppModel has no property \"%s\"", qPrintable(key));
    insert(key, value);
}

// Every set() and selectAdviceModel() ends here, so the computed entries always match the values
// just stored.
void FakeAppModel::derive()
{
    // True only when not broadcasting, with no session, no login in progress and no platform being
    // bound; for example, a sessionID of "s1" makes it false whatever the other values are.
    insertProperty(QStringLiteral("canChangePlatform"),
                   !value(QStringLiteral("broadcasting")).toBool() && value(QStringLiteral("sessionID")).toString().isEmpty()
                       && !value(QStringLiteral("loginBusy")).toBool()
                       && value(QStringLiteral("bindingPlatform")).toString().isEmpty());
    insertProperty(QStringLiteral("adviceModelPending"),
                   value(QStringLiteral("selectedAdviceModel")) != value(QStringLiteral("activeAdviceModel")));
}

// Every call reports enterGameResult; reset() puts it back to true.
bool FakeAppModel::enterGame(const QString &gameID)
{
    calls << QStringLiteral("enterGame(%1)").arg(gameID);
    return enterGameResult;
}

void FakeAppModel::updatePlatform(const QString &key)
{
    calls << QStringLiteral("updatePlatform(%1)").arg(key);
}

void FakeAppModel::selectAdviceModel(const QString &raw)
{
    calls << QStringLiteral("selectAdviceModel(%1)").arg(raw);
    // A repeat of the current selection is recorded but changes nothing, and derive() does not
    // run.
    if (raw == value(QStringLiteral("selectedAdviceModel")).toString())
        return;
    insert(QStringLiteral("selectedAdviceModel"), raw);
    // Without a session the new model becomes active at once; during one only the selection moves,
    // so with sessionID "s1" and "heron" active, selecting another model leaves "heron" active and
    // derive() makes adviceModelPending true.
    if (value(QStringLiteral("sessionID")).toString().isEmpty())
        insert(QStringLiteral("activeAdviceModel"), raw);
    derive();
}

void FakeAppModel::setSquidManual(const QVariantList &multipliers)
{
    QStringList parts;
    // Each multiplier is recorded as an integer: [2, 3, 4] gives "setSquidManual([2,3,4])".
    for (const QVariant &m : multipliers)
        parts << QString::number(m.toInt());
    calls << QStringLiteral("setSquidManual([%1])").arg(parts.join(QLatin1Char(',')));
}

void FakeAppModel::setAaSquid(const QVariant &table)
{
    // A null or invalid table is recorded as "setAaSquid(null)".
    if (table.isNull() || !table.isValid()) {
        calls << QStringLiteral("setAaSquid(null)");
        return;
    }
    QStringList rows;
    for (const QVariant &row : table.toList()) {
        const QVariantList cells = row.toList();
        // Only a row's first two cells are recorded, and a missing cell reads as 0, so [[8, 999]]
        // gives "setAaSquid([[8,999]])".
        rows << QStringLiteral("[%1,%2]").arg(cells.value(0).toInt()).arg(cells.value(1).toInt());
    }
    calls << QStringLiteral("setAaSquid([%1])").arg(rows.join(QLatin1Char(',')));
}

QVariantList FakeDiagFile::availableLogs() const
{
    QList<DiagFile::DayLog> logs;
    for (const QString &day : days)
        logs.append({day, {QStringLiteral("/logs/diag-") + day + QStringLiteral(".log")}, 100});
    // The day list goes through the real DiagFileQml::entries, so QML receives entries of the real
    // model's shape, in the order of `days`.
    return DiagFileQml::entries(logs);
}

template<typename T>
static void registerReal(const char *uri, const char *name)
{
    // The engine calls this factory when it first needs the singleton, so each engine gets its own
    // new instance of the real service.
    qmlRegisterSingletonType<T>(uri, 1, 0, name, [](QQmlEngine *, QJSEngine *) -> QObject * { return new T; });
}

void FakeServices::applyInfo()
{
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(info));
}

void FakeServices::registerTypes()
{
    // The module "Tavrin" of these doubles is the one registered here (doubles and real
    // services); the app's own module description would ask for the app's plugin.
    Q_CLEANUP_RESOURCE(qmake_Tavrin);
    const char *uri = "Tavrin";
    // The model, the overlay and the day-log list are registered by address, so they must outlive
    // every engine that uses them, and loaded QML reads their changes directly.
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "AppModel", &model);
    qmlRegisterSingletonInstance<GameCatalogState>(uri, 1, 0, "GameCatalog", &GameCatalogState::shared());
    registerReal<SquidSettingsQml>(uri, "SquidSettings");
    qmlRegisterType<SquidNodeDraft>(uri, 1, 0, "SquidNodeDraft");
    qmlRegisterType<AaTableDraft>(uri, 1, 0, "AaTableDraft");
    registerReal<AppSettingsQml>(uri, "AppSettings");
    registerReal<BuildEnvironmentQml>(uri, "BuildEnvironment");
    registerReal<AppInfoQml>(uri, "AppInfo");
    registerReal<AdviceModelOptionsQml>(uri, "AdviceModelOptions");
    registerReal<GamePageRulesQml>(uri, "GamePageRules");
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "RemoteHUD", &hud);
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "DiagFile", &diagFile);
}

void FakeServices::setOpenPlatforms(const QStringList &keys)
{
    // The catalogue receives a set, losing order and duplicates, while the model's list keeps
    // them.
    GameCatalog::setOpenPlatformKeys(QSet<QString>(keys.begin(), keys.end()));
    model.set(QStringLiteral("openPlatforms"), keys);
}

void FakeServices::setLongestSquidValues(const QString &platform)
{
    QVariantList rows;
    // Held counts 8 through 15 give eight rows, each at 999.
    for (int held = 8; held <= 15; ++held)
        rows << QVariant(QVariantList{held, 999});
    // The platform is set first so the catalogue's current platform is `platform` when the tables
    // arrive.
    model.set(QStringLiteral("platform"), platform);
    model.set(QStringLiteral("aaSquid"), QVariantMap{{"hasTable", true}, {"multiplierTable", rows}});
    model.set(QStringLiteral("squidManual"), QVariantMap{{"multipliers", QVariantList{5, 6, 7, 8}}});
}

void FakeServices::reset()
{
    // set() checks each key against AppModel, so this map also lists what the double publishes;
    // with these values the derived entries end with canChangePlatform true and adviceModelPending
    // false.
    const QVariantMap state{
        {"serverBase", "ws://127.0.0.1:47020"}, {"platform", "wpk"}, {"lastGameID", ""},
        {"loginRequired", false}, {"loginBusy", false}, {"loginMessage", "登录你的账号"},
        {"verifyCodeSent", false}, {"verifyCodeCooldown", 0}, {"accountName", "player@example.com"},
        {"gas", 1200}, {"gasKnown", true}, {"profileRefreshing", false}, {"profileRefreshFailed", false},
        {"loginExpiry", QDateTime(QDate(2026, 12, 20), QTime(10, 0))}, {"expiringSoon", false},
        {"broadcasting", false}, {"pipActive", false}, {"pipMinimized", false}, {"pipGuideDone", false}, {"pipStripGuideDone", false},
        {"receiverError", ""}, {"sessionID", ""}, {"advice", ""}, {"adviceTransport", ""},
        {"guidance", QVariant()},
        {"squidManual", QVariantMap{{"multipliers", QVariantList{2, 3, 4}}}},
        {"aaSquid", QVariantMap{{"hasTable", false}, {"multiplierTable", QVariantList{}}}},
        {"selectedAdviceModel", "heron"}, {"activeAdviceModel", "heron"},
        {"logReportBusy", false}, {"logReportMessage", ""}, {"logReportOK", false},
        {"remainingHandsText", "120"}, {"loginExpiryText", "12月20日 10:00"}, {"expiryNoticeText", ""},
        {"daxEndpoint", "ws://127.0.0.1:47030"}, {"handCost", 0},
        {"uplinkState", QVariantMap{{"kind", "idle"}}}, {"welcome", QVariant()},
        {"capture", QVariant::fromValue(CaptureInfo{})}, {"workerStatus", QVariant()},
        {"hud", QVariant::fromValue(HudFrameInfo{})}, {"gatewayError", QVariant()},
        {"uplinkStats", QVariantMap{}}, {"loopback", QVariant::fromValue(LoopbackCountersInfo{})},
        {"extensionHeartbeat", QVariant()}, {"bindingPlatform", ""}, {"bindingError", ""},
    };
    for (auto it = state.begin(); it != state.end(); ++it)
        model.set(it.key(), it.value());
    // Clears the previous test's records; set() itself records nothing.
    model.calls.clear();
    model.enterGameResult = true;
    hud.isActive = false;
    hud.desiredActive = false;
    hud.calls.clear();
    // The fields are written directly, not through their properties, so the signal is emitted by
    // hand for bindings to read the reset values.
    emit hud.changed();
    diagFile.days = {QStringLiteral("2026-12-15"), QStringLiteral("2026-12-14")};
    info = {{"CFBundleDisplayName", "Tavrin"}, {"CFBundleShortVersionString", "1.0.0"},
            {"CFBundleIdentifier", "com.tavrin.app"}, {"BroadcastExtensionID", "com.tavrin.app.broadcast"},
            {"TavrinEnvironment", "development"}, {"TavrinSupportHost", "127.0.0.1"},
            {"TavrinSupportURL", "http://127.0.0.1:47040/support"}};
    // The real services read the dictionary only once it is installed.
    applyInfo();
    setOpenPlatforms({QStringLiteral("wpk"), QStringLiteral("aa"), QStringLiteral("ypk"), QStringLiteral("hh")});
}
