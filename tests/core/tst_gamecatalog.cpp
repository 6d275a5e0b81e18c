/*
 * Exercises GameCatalog and the shared GameCatalogState. A comma-separated setting is parsed into
 * a set of open platform keys, and the built-in games, each with an id, names and platforms, are
 * filtered by that set. Lookups pick a default platform, resolve a key and find open games against
 * the set. The state object hands the open games and the current platform's game to screens as
 * QVariant maps and signals when they change. Slots run in declaration order, so
 * openSetStartsFromBuildSettings runs first and later tests set the open set themselves.
 */
#include "GameCatalog.h"

#include <InfoDictionary.h>

#include <QSignalSpy>
#include <QTest>

using Keys = QSet<QString>;
using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

class TestGameCatalog final : public QObject
{
    Q_OBJECT

private slots:
    void openSetStartsFromBuildSettings();
    void parse_data();
    void parse();
    void openGames_data();
    void openGames();
    void lookups_data();
    void lookups();
    void platformTitle_data();
    void platformTitle();
    void countText_data();
    void countText();
    void stateFollowsOpenSetAndPlatform();
    void gameWithId_data();
    void gameWithId();
};

namespace {

// The id of a game as the screens get it; "" for null.
QString idOf(const QVariant &game)
{
    // A QVariant holding nullptr is how the state reports no game.
    if (game.typeId() == QMetaType::Nullptr)
        return QString();
    return game.toMap().value(QStringLiteral("id")).toString();
}

// The platform keys of a game as the screens get it.
QStringList keysOf(const QVariant &game)
{
    QStringList keys;
    for (const QVariant &platform : game.toMap().value(QStringLiteral("platforms")).toList())
        keys << platform.toMap().value(QStringLiteral("key")).toString();
    return keys;
}

} // namespace

void TestGameCatalog::openSetStartsFromBuildSettings()
{
    // Must be the first reading of the open set in this process.
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(
        {{"TavrinSupportedPlatforms", "wpk, aa,ypk"}, {"TavrinOpenPlatforms", " aa ,ypk,hh"}}));
    QCOMPARE(GameCatalog::openPlatformKeys(), Keys({"aa", "ypk"}));
    InfoDictionary::setMainForTesting(std::nullopt);
    // With the override cleared, the setter replaces the set directly.
    GameCatalog::setOpenPlatformKeys({"hh"});
    QCOMPARE(GameCatalog::openPlatformKeys(), Keys({"hh"}));
}

void TestGameCatalog::parse_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<Keys>("keys");

    // Spaces and tabs are trimmed and empty pieces are skipped.
    QTest::newRow("blanks and an empty piece") << " wpk ,\taa\t,, hh" << Keys({"wpk", "aa", "hh"});
    QTest::newRow("empty") << "" << Keys();
    QTest::newRow("only commas and blanks") << ", ,\t," << Keys();
    QTest::newRow("case kept") << "WPK" << Keys({"WPK"});
    // A newline is not trimmed and stays part of the key.
    QTest::newRow("newline not trimmed") << "wpk\n,aa" << Keys({"wpk\n", "aa"});
    // The result is a set, so repeats collapse.
    QTest::newRow("duplicates") << "aa,aa" << Keys({"aa"});
}

void TestGameCatalog::parse()
{
    QFETCH(QString, list);
    QFETCH(Keys, keys);
    QCOMPARE(GameCatalog::parse(list), keys);
}

void TestGameCatalog::openGames_data()
{
    QTest::addColumn<Keys>("open");
    QTest::addColumn<QList<Game>>("games");

    // Index 1 of the built-in list is pineapple, whose platforms are ypk and hh.
    const Game pineapple = GameCatalog::all().at(1);
    QTest::newRow("all open") << Keys({"wpk", "aa", "ypk", "hh"}) << GameCatalog::all();
    // A game keeps only its open platforms, and the games keep catalog order, holdem before
    // pineapple.
    QTest::newRow("one of each")
        << Keys({"aa", "hh"})
        << QList<Game>{{"holdem", "德州扑克", "德", {{"aa", "AaPoker"}}}, {"pineapple", "大菠萝", "菠", {{"hh", "HH 菠萝"}}}};
    // Unknown keys such as zz are ignored and add nothing.
    QTest::newRow("pineapple only") << Keys({"ypk", "hh", "zz"}) << QList<Game>{pineapple};
    QTest::newRow("none") << Keys() << QList<Game>();
    // Keys compare case-sensitively, so WPK opens nothing.
    QTest::newRow("unknown keys") << Keys({"WPK"}) << QList<Game>();
}

void TestGameCatalog::openGames()
{
    QFETCH(Keys, open);
    QFETCH(QList<Game>, games);
    QCOMPARE(GameCatalog::openGames(open), games);
}

void TestGameCatalog::lookups_data()
{
    QTest::addColumn<Keys>("open");
    QTest::addColumn<QString>("defaultPlatform");
    QTest::addColumn<OptionalText>("key");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<OptionalText>("gameOfKey");
    QTest::addColumn<bool>("holdemOpen");

    // In these rows the default is the first open platform in the order wpk, aa, ypk, hh, or wpk
    // when nothing is open. A closed key resolves to that default and names no open game, while
    // holdem stays open through aa.
    QTest::newRow("aa and hh, closed key") << Keys({"aa", "hh"}) << "aa" << OptionalText("wpk") << "aa" << OptionalText()
                                           << true;
    QTest::newRow("aa and hh, open key") << Keys({"aa", "hh"}) << "aa" << OptionalText("hh") << "hh"
                                         << OptionalText("pineapple") << true;
    QTest::newRow("ypk only") << Keys({"ypk"}) << "ypk" << OptionalText("ypk") << "ypk" << OptionalText("pineapple")
                              << false;
    QTest::newRow("nothing open") << Keys() << "wpk" << OptionalText("wpk") << "wpk" << OptionalText() << false;
    // With no key, resolvePlatform returns the default.
    QTest::newRow("no key") << Keys({"wpk", "aa"}) << "wpk" << OptionalText() << "wpk" << OptionalText() << true;
    // An open key that no game uses resolves to the default and finds no game.
    QTest::newRow("key of no game") << Keys({"aa", "zz"}) << "aa" << OptionalText("zz") << "aa" << OptionalText() << true;
}

void TestGameCatalog::lookups()
{
    QFETCH(Keys, open);
    QFETCH(QString, defaultPlatform);
    QFETCH(OptionalText, key);
    QFETCH(QString, resolved);
    QFETCH(OptionalText, gameOfKey);
    QFETCH(bool, holdemOpen);

    QCOMPARE(GameCatalog::defaultPlatform(open), defaultPlatform);
    QCOMPARE(GameCatalog::resolvePlatform(key, open), resolved);
    const auto game = key ? GameCatalog::openGame(*key, open) : std::nullopt;
    QCOMPARE(game ? OptionalText(game->id) : OptionalText(), gameOfKey);
    // A game found by key must list only open platforms, as in openGames.
    if (game) {
        for (const GamePlatform &platform : game->platforms)
            QVERIFY(open.contains(platform.key));
    }
    QCOMPARE(GameCatalog::openGameWithId(QStringLiteral("holdem"), open).has_value(), holdemOpen);
}

void TestGameCatalog::platformTitle_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::newRow("hh") << "hh" << "HH 菠萝";
    QTest::newRow("ypk") << "ypk" << "鱼扑克";
    QTest::newRow("wpk") << "wpk" << "WePoker";
    QTest::newRow("unknown") << "zz" << "zz";
}

void TestGameCatalog::platformTitle()
{
    QFETCH(QString, key);
    QFETCH(QString, title);
    // Titles come from the whole catalog: with nothing open, known keys still get their titles and
    // an unknown key comes back unchanged.
    GameCatalog::setOpenPlatformKeys({});
    QCOMPARE(GameCatalog::platformTitle(key), title);
}

void TestGameCatalog::countText_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    // Only 0, 2 and 10 get a word in these rows; 11 and -1 come back as digits.
    QTest::newRow("0") << qint64(0) << "零";
    QTest::newRow("2") << qint64(2) << "两";
    QTest::newRow("10") << qint64(10) << "十";
    QTest::newRow("11") << qint64(11) << "11";
    QTest::newRow("-1") << qint64(-1) << "-1";
}

void TestGameCatalog::countText()
{
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(GameCatalog::countText(n), text);
}

// The open games and the current platform's game change, and say so, exactly when the open set
// or the current platform changes what they are.
void TestGameCatalog::stateFollowsOpenSetAndPlatform()
{
    // One transition: the open set and platform to apply, the expected games and current game, and
    // which signals must fire.
    struct Step
    {
        const char *what;
        Keys open;
        QString platform;
        QStringList games; // "id:key,key"
        QString current;   // "id:key,key", "" for null
        bool gamesNotified;
        bool currentNotified;
    };
    // Steps run in order, each starting from the state the previous step left.
    const QList<Step> steps{
        {"start", {"wpk", "aa", "ypk", "hh"}, "wpk", {"holdem:wpk,aa", "pineapple:ypk,hh"}, "holdem:wpk,aa", true, true},
        {"same game, other platform", {"wpk", "aa", "ypk", "hh"}, "aa", {"holdem:wpk,aa", "pineapple:ypk,hh"},
         "holdem:wpk,aa", false, false},
        {"platforms of both games close", {"aa", "hh"}, "aa", {"holdem:aa", "pineapple:hh"}, "holdem:aa", true, true},
        {"same set again", {"aa", "hh"}, "aa", {"holdem:aa", "pineapple:hh"}, "holdem:aa", false, false},
        {"current platform closes", {"hh"}, "aa", {"pineapple:hh"}, "", true, true},
        {"platform of the open game", {"hh"}, "hh", {"pineapple:hh"}, "pineapple:hh", false, true},
        {"platform of no game", {"hh"}, "zz", {"pineapple:hh"}, "", false, true},
        {"nothing open", {}, "zz", {}, "", true, false},
    };
    const auto describe = [](const QVariant &game) {
        return game.typeId() == QMetaType::Nullptr ? QString() : idOf(game) + ':' + keysOf(game).join(',');
    };
    // Both inputs are reset before the spies attach, so the start step is a real change from
    // empty.
    GameCatalog::setOpenPlatformKeys({});
    GameCatalog::setCurrentPlatform(QString());
    GameCatalogState &state = GameCatalogState::shared();
    QSignalSpy gamesChanged(&state, &GameCatalogState::openGamesChanged);
    QSignalSpy currentChanged(&state, &GameCatalogState::currentGameChanged);
    for (const Step &step : steps) {
        gamesChanged.clear();
        currentChanged.clear();
        // Each step calls both setters. A signal may fire at most once per step, and not at all
        // when neither call changes its value.
        GameCatalog::setOpenPlatformKeys(step.open);
        GameCatalog::setCurrentPlatform(step.platform);
        QStringList games;
        for (const QVariant &game : state.openGames())
            games << describe(game);
        QVERIFY2(games == step.games, step.what);
        QVERIFY2(describe(state.currentGame()) == step.current, step.what);
        // Signals follow values, not calls. In the second step the platform moves from wpk to aa,
        // but holdem with both platforms stays current. In the last step the current game was
        // already null, so no current-game signal fires.
        QVERIFY2(!gamesChanged.isEmpty() == step.gamesNotified, step.what);
        QVERIFY2(!currentChanged.isEmpty() == step.currentNotified, step.what);
        QVERIFY2(gamesChanged.size() <= 1 && currentChanged.size() <= 1, step.what);
    }
}

void TestGameCatalog::gameWithId_data()
{
    QTest::addColumn<Keys>("open");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("keys"); // empty: null
    QTest::newRow("open game, its open platforms") << Keys({"aa", "hh"}) << "holdem" << QStringList{"aa"};
    QTest::newRow("closed game") << Keys({"aa"}) << "pineapple" << QStringList{};
    QTest::newRow("unknown id") << Keys({"wpk", "aa", "ypk", "hh"}) << "chess" << QStringList{};
}

void TestGameCatalog::gameWithId()
{
    QFETCH(Keys, open);
    QFETCH(QString, id);
    QFETCH(QStringList, keys);
    GameCatalog::setOpenPlatformKeys(open);
    // gameWithId gives the game with only its open platforms, or a null QVariant when the game is
    // closed or unknown.
    const QVariant game = GameCatalogState::shared().gameWithId(id);
    QCOMPARE(idOf(game), keys.isEmpty() ? QString() : id);
    QCOMPARE(keysOf(game), keys);
}

QTEST_GUILESS_MAIN(TestGameCatalog)
#include "tst_gamecatalog.moc"
