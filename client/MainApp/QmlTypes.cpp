#include "QmlTypes.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "BrandUI.h"
#include "DiagFile.h"
#include "GameCatalog.h"

#include <BuildEnvironment.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <algorithm>

namespace {

QPointer<AppModel> g_model;

QSet<QString> keySet(const QStringList &keys)
{
    return QSet<QString>(keys.begin(), keys.end());
}

QStringList sorted(const QSet<QString> &keys)
{
    QStringList list(keys.begin(), keys.end());
    std::sort(list.begin(), list.end());
    return list;
}

QVariantMap gameMap(const Game &game)
{
    QVariantList platforms;
    for (const GamePlatform &p : game.platforms)
        platforms.append(QVariantMap{{QStringLiteral("key"), p.key}, {QStringLiteral("title"), p.title}});
    return {{QStringLiteral("id"), game.id},
            {QStringLiteral("title"), game.title},
            {QStringLiteral("mark"), game.mark},
            {QStringLiteral("platforms"), platforms}};
}

QVariant gameValue(const std::optional<Game> &game)
{
    return game ? QVariant(gameMap(*game)) : QVariant::fromValue(nullptr);
}

} // namespace

namespace QmlTypes {

AppModel &appModel()
{
    if (!g_model)
        g_model = new AppModel; // parented below; lives until the application object goes away
    if (!g_model->parent() && QCoreApplication::instance())
        g_model->setParent(QCoreApplication::instance());
    return *g_model;
}

AppModel *existingAppModel()
{
    return g_model.data();
}

} // namespace QmlTypes

AppModel *AppModelForeign::create(QQmlEngine *, QJSEngine *engine)
{
    AppModel &model = QmlTypes::appModel();
    engine->setObjectOwnership(&model, QJSEngine::CppOwnership);
    return &model;
}

RemoteHUD *RemoteHUDForeign::create(QQmlEngine *, QJSEngine *engine)
{
    RemoteHUD &hud = RemoteHUD::shared();
    engine->setObjectOwnership(&hud, QJSEngine::CppOwnership);
    return &hud;
}

QString BrandUIQml::current() const
{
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
    return BuildEnvironment::string(QStringLiteral("TavrinEnvironmentReady")) == QLatin1String("YES");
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
    return AppSettings::shared().lastPlatform(gameId).value_or(QString());
}

QVariantList GameCatalogQml::all() const
{
    QVariantList games;
    for (const Game &game : GameCatalog::all())
        games.append(gameMap(game));
    return games;
}

QStringList GameCatalogQml::openPlatformKeys() const
{
    return sorted(GameCatalog::openPlatformKeys());
}

QVariantList GameCatalogQml::openGames(const QStringList &open) const
{
    QVariantList games;
    for (const Game &game : GameCatalog::openGames(keySet(open)))
        games.append(gameMap(game));
    return games;
}

QVariant GameCatalogQml::openGame(const QString &platformKey, const QStringList &open) const
{
    return gameValue(GameCatalog::openGame(platformKey, keySet(open)));
}

QVariant GameCatalogQml::openGameWithId(const QString &gameId, const QStringList &open) const
{
    return gameValue(GameCatalog::openGameWithId(gameId, keySet(open)));
}

QString GameCatalogQml::platformTitle(const QString &key) const
{
    return GameCatalog::platformTitle(key);
}

QString GameCatalogQml::countText(qint64 n) const
{
    return GameCatalog::countText(n);
}

QVariantList DiagFileQml::availableLogs() const
{
    QVariantList days;
    for (const DiagFile::DayLog &day : DiagFile::availableLogs())
        days.append(QVariantMap{{QStringLiteral("day"), day.day},
                                {QStringLiteral("files"), day.files},
                                {QStringLiteral("bytes"), day.bytes}});
    return days;
}
