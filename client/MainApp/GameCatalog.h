#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// One poker platform of a game.
struct GamePlatform
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString title MEMBER title)

public:
    QString key;   // "wpk", "aa", "ypk", "hh"
    QString title; // display title
    bool operator==(const GamePlatform &) const = default;
};

// One game of the catalogue with its platforms in display order.
struct Game
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString mark MEMBER mark)
    Q_PROPERTY(QList<GamePlatform> platforms MEMBER platforms)

public:
    QString id;    // "holdem", "pineapple"
    QString title;
    QString mark;  // one-character badge of the game's tile
    QList<GamePlatform> platforms;
    bool operator==(const Game &) const = default;
};

// The platform keys of the catalogue.
namespace PlatformKey {
inline const QString wpk = QStringLiteral("wpk");
inline const QString aa = QStringLiteral("aa");
inline const QString ypk = QStringLiteral("ypk");
inline const QString hh = QStringLiteral("hh");
} // namespace PlatformKey

// The fixed catalogue of games and platforms, the set of platform keys open at the moment,
// the model's current platform, and pure lookups over them.
namespace GameCatalog {

const QList<Game> &all();

// The open platform keys: first read from the build settings (supported ∩ open), then replaced
// by the model. Main thread only.
QSet<QString> openPlatformKeys();
void setOpenPlatformKeys(const QSet<QString> &keys);
// The model's current platform key, told by the model whenever it changes; "" until then.
// Main thread only.
QString currentPlatform();
void setCurrentPlatform(const QString &key);

// Platform keys of a comma list; pieces are trimmed of blanks and tabs, empty ones dropped.
QSet<QString> parse(const QString &list);
// The catalogue restricted to the open set; games without an open platform are left out.
QList<Game> openGames(const QSet<QString> &open);
std::optional<Game> openGame(const QString &platformKey, const QSet<QString> &open);
std::optional<Game> openGameWithId(const QString &gameId, const QSet<QString> &open);
// The first open game's first platform; "wpk" when nothing is open.
QString defaultPlatform(const QSet<QString> &open);
// The key when an open game has it, else defaultPlatform(open).
QString resolvePlatform(const std::optional<QString> &key, const QSet<QString> &open);
// The title of the key in the whole catalogue; the key itself when unknown.
QString platformTitle(const QString &key);
// 0 to 10 as Chinese numerals ("两" for 2), other values as decimal text.
QString countText(qint64 n);

} // namespace GameCatalog

// The catalogue as the screens of both editions follow it: the open games and the game of the
// current platform as properties that change with the open set and the current platform.
// Games are {id, title, mark, platforms: [{key, title}]}; a missing game is null. One per
// process, main thread only.
class GameCatalogState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GameCatalogState)
    Q_PROPERTY(QVariantList openGames READ openGames NOTIFY openGamesChanged)
    // The open game that holds the current platform; null when none does.
    Q_PROPERTY(QVariant currentGame READ currentGame NOTIFY currentGameChanged)

public:
    static GameCatalogState &shared();

    QVariantList openGames() const;
    QVariant currentGame() const;
    // The open game with that id; null when that game is not open.
    Q_INVOKABLE QVariant gameWithId(const QString &id) const;
    Q_INVOKABLE QString platformTitle(const QString &key) const;
    Q_INVOKABLE QString countText(qint64 n) const;

signals:
    void openGamesChanged();
    void currentGameChanged();

private:
    GameCatalogState();
    // Takes the open set and the current platform as they are now; tells what changed.
    void update();
    friend void GameCatalog::setOpenPlatformKeys(const QSet<QString> &keys);
    friend void GameCatalog::setCurrentPlatform(const QString &key);

    QList<Game> m_openGames;
    std::optional<Game> m_currentGame;
};
