#pragma once

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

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
// and pure lookups over them.
namespace GameCatalog {

const QList<Game> &all();

// The open platform keys: first read from the build settings (supported ∩ open), then replaced
// by the model. Main thread only.
QSet<QString> openPlatformKeys();
void setOpenPlatformKeys(const QSet<QString> &keys);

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
