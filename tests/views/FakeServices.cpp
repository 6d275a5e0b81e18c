/*
 * Test doubles for the services the QML views use, registered as QML singletons under the module
 * URI. FakeAppModel is a property map whose keys the views bind to: each set() recomputes two
 * derived flags, and its invokable methods append a text record to `calls` instead of acting.
 * FakeGameCatalog builds its game list from a fixed catalogue, keeping only platforms whose keys
 * are in `open`. FakeServices owns one instance of each double, and reset() restores a baseline:
 * model keys, cleared call logs, HUD flags, log days and the open platforms, which are applied
 * last through setOpenPlatforms.
 */
#include "FakeServices.h"

#include <QtQml/qqml.h>

namespace {

struct CatalogGame
{
    QString id, title, mark;
    QList<QPair<QString, QString>> platforms;
};

// Built once on first use and shared by every catalog query; openGames() lists games in this
// order.
const QList<CatalogGame> &catalogue()
{
    static const QList<CatalogGame> games{
        {QStringLiteral("holdem"), QStringLiteral("德州扑克"), QStringLiteral("德"),
         {{QStringLiteral("wpk"), QStringLiteral("WePoker")}, {QStringLiteral("aa"), QStringLiteral("AaPoker")}}},
        {QStringLiteral("pineapple"), QStringLiteral("大菠萝"), QStringLiteral("菠"),
         {{QStringLiteral("ypk"), QStringLiteral("鱼扑克")}, {QStringLiteral("hh"), QStringLiteral("HH 菠萝")}}},
    };
    return games;
}

} // namespace

FakeAppModel::FakeAppModel(QObject *parent) : QQmlPropertyMap(this, parent) {}

void FakeAppModel::set(const QString &key, const QVariant &value)
{
    insert(key, value);
    derive();
}

// canChangePlatform is true only when not broadcasting, there is no session ID, and neither login
// nor binding is in flight. adviceModelPending compares selected with active: "heronx" selected
// against "heron" active gives true.
void FakeAppModel::derive()
{
    insert(QStringLiteral("canChangePlatform"),
           !value(QStringLiteral("broadcasting")).toBool() && value(QStringLiteral("sessionID")).toString().isEmpty()
               && !value(QStringLiteral("loginBusy")).toBool() && !value(QStringLiteral("bindingInFlight")).toBool());
    insert(QStringLiteral("adviceModelPending"),
           value(QStringLiteral("selectedAdviceModel")) != value(QStringLiteral("activeAdviceModel")));
}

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
    // Re-selecting the current model records the call and changes nothing, without re-deriving.
    if (raw == value(QStringLiteral("selectedAdviceModel")).toString())
        return;
    insert(QStringLiteral("selectedAdviceModel"), raw);
    // Outside a session the choice takes effect at once, so pending stays false; with a session ID
    // such as "s1", active keeps its old value and pending becomes true.
    if (value(QStringLiteral("sessionID")).toString().isEmpty())
        insert(QStringLiteral("activeAdviceModel"), raw);
    derive();
}

// Records only, with each multiplier as an integer: [2, 3, 4] gives "setSquidManual([2,3,4])".
void FakeAppModel::setSquidManual(const QVariantList &multipliers)
{
    QStringList parts;
    for (const QVariant &m : multipliers)
        parts << QString::number(m.toInt());
    calls << QStringLiteral("setSquidManual([%1])").arg(parts.join(QLatin1Char(',')));
}

void FakeAppModel::setAaSquid(const QVariant &table)
{
    // A null or invalid table is logged as "setAaSquid(null)".
    if (table.isNull() || !table.isValid()) {
        calls << QStringLiteral("setAaSquid(null)");
        return;
    }
    QStringList rows;
    for (const QVariant &row : table.toList()) {
        const QVariantList cells = row.toList();
        // Missing cells read as 0 through QList::value, so every row is printed as a pair;
        // {{3,2},{5,3}} gives "setAaSquid([[3,2],[5,3]])".
        rows << QStringLiteral("[%1,%2]").arg(cells.value(0).toInt()).arg(cells.value(1).toInt());
    }
    calls << QStringLiteral("setAaSquid([%1])").arg(rows.join(QLatin1Char(',')));
}

static QVariantMap gameValue(const CatalogGame &game, const QStringList &open)
{
    QVariantList platforms;
    for (const auto &[key, title] : game.platforms)
        if (open.contains(key))
            platforms << QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("title"), title}};
    // A game with no open platform becomes an empty map, which openGames() drops; with open =
    // {"wpk"} only the first game is listed, with that single platform.
    if (platforms.isEmpty())
        return {};
    return {{QStringLiteral("id"), game.id}, {QStringLiteral("title"), game.title},
            {QStringLiteral("mark"), game.mark}, {QStringLiteral("platforms"), platforms}};
}

QVariantList FakeGameCatalog::openGames() const
{
    QVariantList games;
    for (const CatalogGame &game : catalogue())
        if (const QVariantMap g = gameValue(game, open); !g.isEmpty())
            games << g;
    return games;
}

QVariant FakeGameCatalog::openGame(const QString &platformKey) const
{
    // Returns the first open game in catalogue order that lists the key.
    for (const QVariant &g : openGames())
        for (const QVariant &p : g.toMap().value(QStringLiteral("platforms")).toList())
            if (p.toMap().value(QStringLiteral("key")) == platformKey)
                return g;
    // A null QVariant that QML sees as null.
    return QVariant::fromValue(nullptr);
}

QVariant FakeGameCatalog::openGameWithId(const QString &gameID) const
{
    for (const QVariant &g : openGames())
        if (g.toMap().value(QStringLiteral("id")) == gameID)
            return g;
    return QVariant::fromValue(nullptr);
}

QString FakeGameCatalog::platformTitle(const QString &key) const
{
    // Searches the whole catalogue, whatever is open; an unknown key is returned unchanged as its
    // own title.
    for (const CatalogGame &game : catalogue())
        for (const auto &[k, title] : game.platforms)
            if (k == key)
                return title;
    return key;
}

QString FakeGameCatalog::countText(qint64 n) const
{
    static const QStringList numerals{"零", "一", "两", "三", "四", "五", "六", "七", "八", "九", "十"};
    // Counts 0 to 10 return the list entry at index n; anything else, negative included, is
    // printed as decimal digits, so 12 gives "12".
    return n >= 0 && n <= 10 ? numerals.at(n) : QString::number(n);
}

QVariantList FakeDiagFile::availableLogs() const
{
    QVariantList logs;
    for (const QString &day : days)
        logs << QVariantMap{{QStringLiteral("day"), day}, {QStringLiteral("size"), 100}};
    return logs;
}

void FakeServices::registerTypes()
{
    const char *uri = "Tavrin";
    // The members' addresses are registered, so this FakeServices must outlive every engine that
    // resolves these singletons.
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "AppModel", &model);
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "GameCatalog", &catalog);
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "BuildEnvironment", &environment);
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "AppInfo", &info);
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "AppSettings", &settings);
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "RemoteHUD", &hud);
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "DiagFile", &diagFile);
}

void FakeServices::setOpenPlatforms(const QStringList &keys)
{
    catalog.open = keys;
    // Keeps the catalog's filter and the model's openPlatforms key in step; model.set also re-runs
    // derive().
    model.set(QStringLiteral("openPlatforms"), keys);
}

void FakeServices::reset()
{
    const QVariantMap state{
        {"serverBase", "ws://127.0.0.1:47020"}, {"platform", "wpk"}, {"lastGameID", ""},
        {"loginRequired", false}, {"loginBusy", false}, {"loginMessage", "登录你的账号"},
        {"verifyCodeSent", false}, {"verifyCodeCooldown", 0}, {"accountName", "player@example.com"},
        {"gas", 1200}, {"expiringSoon", false}, {"broadcasting", false}, {"pipActive", false},
        {"pipMinimized", false}, {"pipGuideDone", false}, {"pipStripGuideDone", false},
        {"receiverError", ""}, {"sessionID", ""}, {"advice", ""}, {"adviceTransport", ""},
        {"guidance", QVariant()},
        {"squidManual", QVariantMap{{"multipliers", QVariantList{2, 3, 4}}}},
        {"aaSquid", QVariantMap{{"hasTable", false}, {"multiplierTable", QVariantList{}}}},
        {"selectedAdviceModel", "heron"}, {"activeAdviceModel", "heron"},
        {"logReportBusy", false}, {"logReportMessage", ""}, {"logReportOK", false},
        {"remainingHandsText", "120"}, {"loginExpiryText", "12月20日 10:00"}, {"expiryNoticeText", ""},
        {"bindingInFlight", false},
    };
    // insert() skips derive(); the derived flags are brought up to date by the set() inside the
    // final setOpenPlatforms call.
    for (auto it = state.begin(); it != state.end(); ++it)
        model.insert(it.key(), it.value());
    model.calls.clear();
    model.enterGameResult = true;
    hud.isActive = false;
    hud.desiredActive = false;
    hud.calls.clear();
    // Emitted so anything bound to the HUD double rereads the flags just reset.
    emit hud.changed();
    diagFile.days = {QStringLiteral("2026-12-15"), QStringLiteral("2026-12-14")};
    environment.strings[QStringLiteral("TavrinEnvironment")] = QStringLiteral("development");
    setOpenPlatforms({QStringLiteral("wpk"), QStringLiteral("aa"), QStringLiteral("ypk"), QStringLiteral("hh")});
}
