/*
 * Keeps the app's server addresses, platform choice, last game and overlay-guide flags in
 * UserDefaults, falling back to the build's info strings when nothing is stored. The constructor
 * first clears stored addresses and account and open-platform keys when the build's settings scope
 * changed. It then removes the stored addresses once. The getters read empty while the build
 * environment is not ready. importLaunchOverrides takes values from arguments or the environment.
 * normalizeServer turns typed text into a ws or wss base, using writtenAddress and outOfRangePort
 * to keep the host and path as written and to report bad ports.
 */
#include "AppSettings.h"

#include "GameCatalog.h"
#include "SettingKeys.h"

#include <BuildEnvironment.h>
#include <UserDefaults.h>

namespace {

// launchEnvironment reads these names, and importLaunchOverrides picks them by index (0 server, 1
// pineapple server, 2 dax endpoint, 3 platform), so their order matters.
const QStringList environmentVariables = {
    QStringLiteral("TAVRIN_SERVER_URL"), QStringLiteral("TAVRIN_PINEAPPLE_SERVER_URL"),
    QStringLiteral("TAVRIN_DAX_ENDPOINT"), QStringLiteral("TAVRIN_PLATFORM"),
};

// The error texts normalizeServer returns in ServerAddress::error; importLaunchOverrides logs
// them.
const QString badFormat = QStringLiteral("地址格式不对");
const QString badScheme = QStringLiteral("只支持 ws:// 或 wss://");
const QString noHost = QStringLiteral("缺少主机名/IP");
const QString badPort = QStringLiteral("端口不对");

// With these keys gone, the getters fall back to the build's info strings.
void removeAddresses(UserDefaults &defaults)
{
    defaults.remove(SettingKeys::serverBase);
    defaults.remove(SettingKeys::pineappleServerBase);
    defaults.remove(SettingKeys::daxEndpoint);
}

// The value of the first name in `names` that stands anywhere in `arguments` with a value after
// it, else the environment variable.
std::optional<QString> launchValue(const QStringList &arguments, const QStringList &names,
                                   const QHash<QString, QString> &environment, const QString &variable)
{
    // Names are tried in order, and arguments win over the environment. indexOf finds only the
    // first occurrence, and a name that is the last argument is skipped. Example: arguments
    // {"--server","x"} with names {"--server-url","--server"} give "x".
    for (const QString &name : names) {
        const qsizetype at = arguments.indexOf(name);
        if (at >= 0 && at + 1 < arguments.size())
            return arguments.at(at + 1);
    }
    if (const auto it = environment.constFind(variable); it != environment.constEnd())
        return *it;
    return std::nullopt;
}

// Where the parts of an address stand in `text`, as written: the host (between the user
// information and the port) and the path (up to the query or fragment).
struct WrittenAddress
{
    qsizetype hostStart = 0;
    qsizetype hostEnd = 0;  // a ':' before the port, or the end of the authority
    qsizetype pathStart = 0; // the end of the authority
    qsizetype pathEnd = 0;
};

std::optional<WrittenAddress> writtenAddress(const QString &text)
{
    const qsizetype start = text.indexOf(QLatin1String("://"));
    if (start < 0)
        return std::nullopt;
    WrittenAddress at;
    // The authority runs from after "://" to the first '/', '?' or '#'.
    at.pathStart = start + 3;
    while (at.pathStart < text.size() && !QStringView(u"/?#").contains(text.at(at.pathStart)))
        ++at.pathStart;
    at.pathEnd = at.pathStart;
    while (at.pathEnd < text.size() && !QStringView(u"?#").contains(text.at(at.pathEnd)))
        ++at.pathEnd;
    // The host starts after the last '@' in the authority. With no '@', lastIndexOf gives -1, so
    // max picks start + 3.
    at.hostStart = std::max(start + 3, text.lastIndexOf(QLatin1Char('@'), at.pathStart - 1) + 1);
    const qsizetype bracket = text.lastIndexOf(QLatin1Char(']'), at.pathStart - 1);
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'), at.pathStart - 1);
    const bool portColon = colon >= at.hostStart && !(bracket >= at.hostStart && colon < bracket);
    at.hostEnd = portColon ? colon : at.pathStart;
    return at;
}

// The decimal port written in the authority of `text` (after "://"), with its position, when it
// lies outside 0 to 65535: URL parsing rejects such ports outright, while they are to be
// reported as a bad port rather than a bad address.
std::optional<std::pair<qsizetype, qsizetype>> outOfRangePort(const QString &text)
{
    const auto at = writtenAddress(text);
    // No port colon means there is no port to check.
    if (!at || at->hostEnd == at->pathStart)
        return std::nullopt;
    const QString port = text.mid(at->hostEnd + 1, at->pathStart - at->hostEnd - 1);
    // Only non-empty all-ASCII-digit ports are examined; anything else is left for QUrl to reject
    // as a bad format.
    if (port.isEmpty() || !std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    bool ok = false;
    const uint value = port.toUInt(&ok);
    if (ok && value <= 65535)
        return std::nullopt;
    return std::make_pair(at->hostEnd + 1, port.size());
}

} // namespace

AppSettings &AppSettings::shared()
{
    // One instance over the standard defaults, built on first use.
    static AppSettings settings(UserDefaults::standard());
    return settings;
}

AppSettings::AppSettings(UserDefaults &defaults)
    : m_defaults(defaults)
    , m_log(DiagLog::app(QStringLiteral("settings")))
{
    resetIfEnvironmentChanged(m_defaults, BuildEnvironment::settingsScope());
    // The flag makes this removal happen once, so addresses later stored by launch overrides
    // survive restarts.
    if (!m_defaults.boolValue(SettingKeys::settingsPageRemoved)) {
        removeAddresses(m_defaults);
        m_defaults.set(SettingKeys::settingsPageRemoved, true);
    }
}

QString AppSettings::storedOrBuiltAddress(const QString &storedKey, const QString &infoKey) const
{
    // Without a ready environment every address is empty, which streamURL turns into nullopt.
    if (!BuildEnvironment::environmentReady())
        return {};
    // Any stored value is returned as is, even an empty one, unlike daxEndpoint, which skips empty
    // values.
    if (const auto stored = m_defaults.string(storedKey))
        return *stored;
    // An info string that normalizeServer rejects gives "".
    return normalizeServer(infoString(infoKey)).address.value_or(QString());
}

QString AppSettings::serverBase() const
{
    return storedOrBuiltAddress(SettingKeys::serverBase, QStringLiteral("TavrinDefaultServerURL"));
}

QString AppSettings::pineappleServerBase() const
{
    return storedOrBuiltAddress(SettingKeys::pineappleServerBase, QStringLiteral("TavrinPineappleServerURL"));
}

QString AppSettings::activeServerBase() const
{
    // The platforms in pineapplePlatforms use the pineapple server when it is set; everything else
    // uses the main server.
    if (pineapplePlatforms().contains(platform())) {
        const QString pineapple = pineappleServerBase();
        if (!pineapple.isEmpty())
            return pineapple;
    }
    return serverBase();
}

QString AppSettings::daxEndpoint() const
{
    if (!BuildEnvironment::environmentReady())
        return {};
    if (const auto stored = m_defaults.string(SettingKeys::daxEndpoint); stored && !stored->isEmpty())
        return *stored;
    return infoString(QStringLiteral("TavrinDaxEndpoint"));
}

std::optional<QUrl> AppSettings::streamURL() const
{
    const QString base = activeServerBase();
    if (base.isEmpty())
        return std::nullopt;
    const QUrl url(base + QStringLiteral("/ws/stream"), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString AppSettings::platform() const
{
    return GameCatalog::resolvePlatform(m_defaults.string(SettingKeys::platform), GameCatalog::openPlatformKeys());
}

void AppSettings::setPlatform(const QString &key)
{
    const QSet<QString> open = GameCatalog::openPlatformKeys();
    const QString resolved = GameCatalog::resolvePlatform(key, open);
    // The resolved key is stored, and it is also remembered per game under lastPlatformPrefix plus
    // the game id, which lastPlatform reads back.
    m_defaults.set(SettingKeys::platform, resolved);
    if (const auto game = GameCatalog::openGame(resolved, open))
        m_defaults.set(SettingKeys::lastPlatformPrefix + game->id, resolved);
}

std::optional<QString> AppSettings::lastGameID() const
{
    const auto stored = m_defaults.string(SettingKeys::lastGame);
    if (!stored)
        return std::nullopt;
    // The stored game is reported only while an open game has that id; the key itself stays.
    for (const Game &game : GameCatalog::openGames(GameCatalog::openPlatformKeys())) {
        if (game.id == *stored)
            return stored;
    }
    return std::nullopt;
}

std::optional<QString> AppSettings::lastPlatform(const QString &gameId) const
{
    const auto game = GameCatalog::openGameWithId(gameId, GameCatalog::openPlatformKeys());
    if (!game)
        return std::nullopt;
    // A remembered platform is returned only while it is still one of the game's platforms;
    // otherwise the game's first platform is returned.
    if (const auto stored = m_defaults.string(SettingKeys::lastPlatformPrefix + gameId)) {
        for (const GamePlatform &platform : game->platforms) {
            if (platform.key == *stored)
                return stored;
        }
    }
    return game->platforms.first().key;
}

void AppSettings::setLastGameID(const QString &gameId)
{
    m_defaults.set(SettingKeys::lastGame, gameId);
}

bool AppSettings::pipGuideDone() const
{
    return m_defaults.boolValue(SettingKeys::pipGuideDone);
}

void AppSettings::setPipGuideDone()
{
    m_defaults.set(SettingKeys::pipGuideDone, true);
}

bool AppSettings::pipStripGuideDone() const
{
    return m_defaults.boolValue(SettingKeys::pipStripGuideDone);
}

void AppSettings::setPipStripGuideDone()
{
    m_defaults.set(SettingKeys::pipStripGuideDone, true);
}

void AppSettings::adoptLastGameOnce(bool loggedIn)
{
    // The flag is set before the checks, so this runs once even when logged out or when a last
    // game already exists.
    if (m_defaults.boolValue(SettingKeys::lobbyAdopted))
        return;
    m_defaults.set(SettingKeys::lobbyAdopted, true);
    if (!loggedIn || lastGameID())
        return;
    // Adopts the current platform's game, or drops a stale last game when that platform has no
    // open game.
    if (const auto game = GameCatalog::openGame(platform(), GameCatalog::openPlatformKeys()))
        m_defaults.set(SettingKeys::lastGame, game->id);
    else
        m_defaults.remove(SettingKeys::lastGame);
}

void AppSettings::importLaunchOverrides(const QStringList &arguments, const QHash<QString, QString> &environment,
                                        const EndpointCheck &endpointHasBase)
{
    if (!BuildEnvironment::environmentReady())
        return;

    // A valid value is stored and logged. An invalid one is logged with its error text, or the raw
    // value when there is none, and the earlier stored address stays.
    const auto importAddress = [&](const QStringList &names, const QString &variable, const QString &key,
                                   const QString &setText, const QString &invalidText) {
        const auto value = launchValue(arguments, names, environment, variable);
        if (!value)
            return;
        const ServerAddress normalized = normalizeServer(*value);
        if (normalized.address) {
            m_defaults.set(key, *normalized.address);
            m_log.log(setText + *normalized.address);
        } else {
            m_log.log(invalidText + normalized.error.value_or(*value));
        }
    };
    importAddress({QStringLiteral("--server-url"), QStringLiteral("--server")}, environmentVariables.at(0),
                  SettingKeys::serverBase, QStringLiteral("启动参数设置服务器 = "), QStringLiteral("启动参数服务器地址无效:"));
    importAddress({QStringLiteral("--pineapple-server-url")}, environmentVariables.at(1), SettingKeys::pineappleServerBase,
                  QStringLiteral("启动参数设置菠萝服务器 = "), QStringLiteral("启动参数菠萝服务器地址无效:"));

    if (const auto endpoint = launchValue(arguments, {QStringLiteral("--dax-endpoint")}, environment,
                                          environmentVariables.at(2))) {
        // The endpoint is kept only when a check is given and accepts it; an empty check rejects
        // every value.
        if (endpointHasBase && endpointHasBase(*endpoint)) {
            m_defaults.set(SettingKeys::daxEndpoint, *endpoint);
            m_log.log(QStringLiteral("启动参数设置算力平台端点"));
        } else {
            m_log.log(QStringLiteral("启动参数算力平台端点无效"));
        }
    }

    if (const auto platformValue = launchValue(arguments, {QStringLiteral("--platform")}, environment,
                                               environmentVariables.at(3))) {
        // A platform that names no open game is ignored without a log line.
        if (GameCatalog::openGame(*platformValue, GameCatalog::openPlatformKeys())) {
            setPlatform(*platformValue);
            m_log.log(QStringLiteral("启动参数设置平台 = ") + *platformValue);
        }
    }
}

QHash<QString, QString> AppSettings::launchEnvironment()
{
    QHash<QString, QString> environment;
    for (const QString &name : environmentVariables) {
        const QByteArray variable = name.toLatin1();
        // A variable that is set but empty still counts. It gives "", which normalizeServer
        // returns with neither address nor error, so the raw "" is logged as invalid.
        if (qEnvironmentVariableIsSet(variable.constData()))
            environment.insert(name, qEnvironmentVariable(variable.constData()));
    }
    return environment;
}

const QSet<QString> &AppSettings::pineapplePlatforms()
{
    static const QSet<QString> platforms = {PlatformKey::ypk, PlatformKey::hh};
    return platforms;
}

AppSettings::ServerAddress AppSettings::normalizeServer(const QString &input)
{
    // Empty text gives neither an address nor an error.
    QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("ws://"));

    const auto wildPort = outOfRangePort(text);
    if (wildPort)
        text.replace(wildPort->first, wildPort->second, QStringLiteral("1"));

    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {std::nullopt, badFormat};
    const QString scheme = url.scheme();
    if (scheme.isEmpty())
        return {std::nullopt, badScheme};
    // http maps to ws and https to wss.
    if (scheme == QLatin1String("ws") || scheme == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else if (scheme == QLatin1String("wss") || scheme == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else
        return {std::nullopt, badScheme};
    if (url.host().isEmpty())
        return {std::nullopt, noHost};
    // Port 0 is rejected; an absent port (-1) passes.
    if (wildPort || url.port() == 0)
        return {std::nullopt, badPort};

    // The host and path as written: QUrl lower-cases host names and re-encodes paths. A host
    // QUrl had to convert (an international name) is taken in its converted form.
    const WrittenAddress at = *writtenAddress(text);
    QString host = text.mid(at.hostStart, at.hostEnd - at.hostStart);
    const QString parsedHost = url.host(QUrl::FullyEncoded);
    // The written host is kept when it matches QUrl's host ignoring case, bracketed or not, so its
    // case survives. Otherwise QUrl's encoded form is used, bracketed when it holds colons.
    if (host.compare(parsedHost, Qt::CaseInsensitive) != 0
        && host.compare(QLatin1Char('[') + parsedHost + QLatin1Char(']'), Qt::CaseInsensitive) != 0)
        host = parsedHost.contains(QLatin1Char(':')) ? QLatin1Char('[') + parsedHost + QLatin1Char(']') : parsedHost;
    QString path = text.mid(at.pathStart, at.pathEnd - at.pathStart);
    if (path.endsWith(QLatin1String("/ws/stream")))
        path.chop(10);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);

    // The port is written only when given explicitly.
    const QString composed = url.scheme() + QLatin1String("://") + host
        + (url.port() >= 0 ? QLatin1Char(':') + QString::number(url.port()) : QString()) + path;
    if (!QUrl(composed, QUrl::StrictMode).isValid())
        return {std::nullopt, badFormat};
    return {composed, std::nullopt};
}

void AppSettings::resetIfEnvironmentChanged(UserDefaults &defaults, const QString &current)
{
    // In production scopes a missing stamp reads as "unstamped", which forces a reset. Elsewhere a
    // missing stamp reads as the current scope, so nothing is cleared. Example: current "dev" with
    // no stamp keeps its settings.
    const bool production = current == QLatin1String("production") || current.startsWith(QLatin1String("production-"));
    const QString stored = defaults.string(SettingKeys::scopeStamp).value_or(production ? QStringLiteral("unstamped") : current);
    if (stored != current) {
        removeAddresses(defaults);
        const QStringList keys = defaults.keys();
        for (const QString &key : keys) {
            if (key.startsWith(SettingKeys::accountPrefix) || key.startsWith(SettingKeys::openPlatformsPrefix))
                defaults.remove(key);
        }
    }
    // The stamp is written on every construction.
    defaults.set(SettingKeys::scopeStamp, current);
}

QString AppSettings::infoString(const QString &key)
{
    return BuildEnvironment::string(key).trimmed();
}
