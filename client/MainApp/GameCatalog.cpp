/*
 * Keeps a fixed game catalogue, a process-wide set of open platform keys and a current platform
 * key, and derives open games, defaults and titles from them. The two setters replace a shared
 * value and then call GameCatalogState::update. That call recomputes its cached open games and
 * current game and emits a signal for each one that changed. Games reach QML as variant maps, and
 * a missing game as null.
 */
#include "GameCatalog.h"

#include <BuildEnvironment.h>

namespace GameCatalog {

namespace {

QSet<QString> &openKeys()
{
    // Built on the first call only, as the intersection of the two build lists. For example, "wpk,
    // aa" and "aa,hh" give {"aa"}.
    static QSet<QString> keys = parse(BuildEnvironment::string(QStringLiteral("TavrinSupportedPlatforms")))
        & parse(BuildEnvironment::string(QStringLiteral("TavrinOpenPlatforms")));
    return keys;
}

QString &currentKey()
{
    static QString key;
    return key;
}

QString trimBlanks(const QString &text)
{
    // Only spaces and tabs are trimmed; newlines and other white space stay in the key.
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

const QList<Game> &all()
{
    // Platforms are in display order, and defaultPlatform takes the first open one, so this order
    // decides the default.
    static const QList<Game> games = {
        {QStringLiteral("holdem"), QStringLiteral("德州扑克"), QStringLiteral("德"),
         {{PlatformKey::wpk, QStringLiteral("WePoker")}, {PlatformKey::aa, QStringLiteral("AaPoker")}}},
        {QStringLiteral("pineapple"), QStringLiteral("大菠萝"), QStringLiteral("菠"),
         {{PlatformKey::ypk, QStringLiteral("鱼扑克")}, {PlatformKey::hh, QStringLiteral("HH 菠萝")}}},
    };
    return games;
}

QSet<QString> openPlatformKeys()
{
    return openKeys();
}

void setOpenPlatformKeys(const QSet<QString> &keys)
{
    // Stored before update, which rereads the shared values to decide which signals to emit.
    openKeys() = keys;
    GameCatalogState::shared().update();
}

QString currentPlatform()
{
    return currentKey();
}

void setCurrentPlatform(const QString &key)
{
    currentKey() = key;
    GameCatalogState::shared().update();
}

QSet<QString> parse(const QString &list)
{
    QSet<QString> keys;
    // Example: " wpk, ,aa\t" gives the pieces " wpk", " " and "aa\t"; trimming keeps {"wpk", "aa"}
    // and drops the blank piece.
    const QStringList pieces = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString key = trimBlanks(piece);
        if (!key.isEmpty())
            keys.insert(key);
    }
    return keys;
}

QList<Game> openGames(const QSet<QString> &open)
{
    QList<Game> games;
    for (const Game &game : all()) {
        // Copies keep catalogue order. Example: open {"aa","ypk"} keeps holdem with only aa and
        // pineapple with only ypk; an empty set gives no games.
        Game restricted = game;
        restricted.platforms.clear();
        for (const GamePlatform &platform : game.platforms) {
            if (open.contains(platform.key))
                restricted.platforms.append(platform);
        }
        if (!restricted.platforms.isEmpty())
            games.append(restricted);
    }
    return games;
}

std::optional<Game> openGame(const QString &platformKey, const QSet<QString> &open)
{
    // Searches only open games, so a known but closed key gives none, and the game found lists
    // only its open platforms.
    for (const Game &game : openGames(open)) {
        for (const GamePlatform &platform : game.platforms) {
            if (platform.key == platformKey)
                return game;
        }
    }
    return std::nullopt;
}

std::optional<Game> openGameWithId(const QString &gameId, const QSet<QString> &open)
{
    for (const Game &game : openGames(open)) {
        if (game.id == gameId)
            return game;
    }
    return std::nullopt;
}

QString defaultPlatform(const QSet<QString> &open)
{
    const QList<Game> games = openGames(open);
    // Example: open {"hh"} gives "hh"; an empty open set gives wpk even though wpk is not open.
    return games.isEmpty() ? PlatformKey::wpk : games.first().platforms.first().key;
}

QString resolvePlatform(const std::optional<QString> &key, const QSet<QString> &open)
{
    if (key && openGame(*key, open))
        return *key;
    return defaultPlatform(open);
}

QString platformTitle(const QString &key)
{
    for (const Game &game : all()) {
        for (const GamePlatform &platform : game.platforms) {
            if (platform.key == key)
                return platform.title;
        }
    }
    return key;
}

QString countText(qint64 n)
{
    static const QStringList numerals = {
        QStringLiteral("零"), QStringLiteral("一"), QStringLiteral("两"), QStringLiteral("三"),
        QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"),
        QStringLiteral("八"), QStringLiteral("九"), QStringLiteral("十"),
    };
    // Checked before the index cast; negatives and values above ten become decimal text, so 11
    // gives "11".
    if (n >= 0 && n <= 10)
        return numerals.at(int(n));
    return QString::number(n);
}

} // namespace GameCatalog

namespace {

QVariant gameValue(const std::optional<Game> &game)
{
    if (!game)
        return QVariant::fromValue(nullptr);
    QVariantList platforms;
    for (const GamePlatform &p : game->platforms)
        platforms.append(QVariantMap{{QStringLiteral("key"), p.key}, {QStringLiteral("title"), p.title}});
    return QVariantMap{{QStringLiteral("id"), game->id},
                       {QStringLiteral("title"), game->title},
                       {QStringLiteral("mark"), game->mark},
                       {QStringLiteral("platforms"), platforms}};
}

} // namespace

GameCatalogState &GameCatalogState::shared()
{
    static GameCatalogState *instance = new GameCatalogState; // lives as long as the process
    return *instance;
}

// Both initialisers read openPlatformKeys, whose first call builds the open set from the build
// environment; no signal is emitted here.
GameCatalogState::GameCatalogState()
    : m_openGames(GameCatalog::openGames(GameCatalog::openPlatformKeys()))
    , m_currentGame(GameCatalog::openGame(GameCatalog::currentPlatform(), GameCatalog::openPlatformKeys()))
{
}

void GameCatalogState::update()
{
    const QSet<QString> open = GameCatalog::openPlatformKeys();
    const QList<Game> games = GameCatalog::openGames(open);
    const std::optional<Game> current = GameCatalog::openGame(GameCatalog::currentPlatform(), open);
    // Both comparisons use the old members, so they come before the assignments. Emitting only
    // after both stores lets a slot that reads either property see the new state.
    const bool gamesChanged = games != m_openGames;
    const bool currentChanged = current != m_currentGame;
    m_openGames = games;
    m_currentGame = current;
    if (gamesChanged)
        emit openGamesChanged();
    if (currentChanged)
        emit currentGameChanged();
}

QVariantList GameCatalogState::openGames() const
{
    QVariantList games;
    for (const Game &game : m_openGames)
        games.append(gameValue(game));
    return games;
}

QVariant GameCatalogState::currentGame() const
{
    return gameValue(m_currentGame);
}

QVariant GameCatalogState::gameWithId(const QString &id) const
{
    // Uses the live open set rather than the cache; the two agree because both setters call
    // update.
    return gameValue(GameCatalog::openGameWithId(id, GameCatalog::openPlatformKeys()));
}

QString GameCatalogState::platformTitle(const QString &key) const
{
    return GameCatalog::platformTitle(key);
}

QString GameCatalogState::countText(qint64 n) const
{
    return GameCatalog::countText(n);
}
