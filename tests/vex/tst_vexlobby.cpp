// The Vex lobby offscreen against the test double of the model: the account chip, the expiry
// banner, the status banners, the resume or first-use card with the record button, the games
// section and the log-report entry, and what each tap asks of the model and the navigation.

#include "VexSuite.h"

#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <tuple>

// Drives the lobby view offscreen through the VexSuite harness and checks its visible texts,
// tones, layout choices, accessibility names and taps. The QML snippet hosts the lobby next to a
// navigation object that logs every call, and the lobby and a hidden picker share one
// BroadcastStarter. Each test first sets model values or the open platforms, then loads the scene,
// or changes values after loading to check that the lobby follows them live. Taps are checked
// through the logged navigation calls, the model's call list or the starter's trigger count.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

namespace {

// The lobby with a stand-in of the root: it records what the lobby asks of the navigation and,
// as the root does, holds the hidden system picker.
const char *kLobby = R"(
Item {
    property alias lobby: lobby
    property alias nav: nav
    property alias starter: starter
    BroadcastStarter { id: starter }
    QtObject {
        id: nav
        property var path: []
        property var scrollTarget: null
        property var calls: []
        function push(route) { calls = calls.concat(["push " + route]) }
        function enterGame(id) { calls = calls.concat(["enterGame " + id]) }
        function pop() { calls = calls.concat(["pop"]) }
    }
    VexLobby {
        id: lobby
        anchors.fill: parent
        nav: nav
        starter: starter
    }
    BroadcastHiddenPicker { starter: starter }
}
)";

// Reference colours for the resume hint, compared exactly against the hint's color property in
// resumeCard.
QColor rgb(int r, int g, int b) { return QColor(r, g, b); }
const QColor kWarning = rgb(255, 197, 107);
const QColor kTextSecondary = rgb(185, 201, 226);

} // namespace

// Test slots run in declaration order. Each one sets up model values and open platforms before
// calling load(), so the lobby is built from that state. Slots that change values after load()
// test live updates instead.
class tst_VexLobby final : public VexSuite
{
    Q_OBJECT

private:
    // Tall enough that every section is on screen for a tap.
    void load(int width = 390) { VexSuite::load(QString::fromUtf8(kLobby), width, 2000); }
    // The header and the single game row draw their candidate layouts twice and show one.
    bool shown(const QString &name) { return shownItem(name) != nullptr; }
    // Reads the text of the visible candidate. If nothing with that name is shown, the null item
    // goes straight to ViewHarness::text.
    QString text(const QString &name) { return ViewHarness::text(shownItem(name)); }
    static QString accessibleName(QQuickItem *it) { return ViewHarness::attached(it, "Accessible.name").toString(); }
    // The calls list is reached through the root's nav alias. It keeps the order of the calls and
    // includes every one made since load().
    QStringList navCalls() { return m_view->root()->property("nav").value<QObject *>()->property("calls").toStringList(); }
    // The BroadcastStarter is shared with the lobby. Its trigger count rises once for each record
    // tap, so a test can count them.
    QObject *starter() { return m_view->root()->property("starter").value<QObject *>(); }
    void openPlatforms(const QStringList &keys) { m_fakes.setOpenPlatforms(keys); }

private slots:
    // --- Header ------------------------------------------------------------------------

    void accountChip_data()
    {
        QTest::addColumn<bool>("gasKnown");
        QTest::addColumn<int>("gas");
        QTest::addColumn<int>("handCost");
        QTest::addColumn<QString>("chip");
        // 2000 gas at 10 per hand gives the 200 hands shown. With a hand cost of 0, the chip falls
        // back to the raw balance. When gasKnown is false, the balance is replaced by a dash even
        // though gas is set.
        QTest::newRow("hands") << true << 2000 << 10 << "约 200 手";
        QTest::newRow("balance") << true << 1200 << 0 << "算力 1,200";
        QTest::newRow("unknown") << false << 1200 << 10 << "算力 \u2014";
    }
    void accountChip()
    {
        QFETCH(bool, gasKnown);
        QFETCH(int, gas);
        QFETCH(int, handCost);
        QFETCH(QString, chip);
        // The English locale makes the balance group as 1,200. The default locale goes back to C
        // at the end so later tests format without grouping.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        model().set("gasKnown", gasKnown);
        model().set("gas", gas);
        model().set("handCost", handCost);
        load();
        QCOMPARE(text("accountChipText"), chip);
        // The chip's accessibility name is a fixed prefix followed by exactly the visible chip
        // text.
        QCOMPARE(accessibleName(shownItem("accountChip")), "账号与算力，" + chip);
        m_view->tap(shownItem("accountChip"));
        QCOMPARE(navCalls(), QStringList{"push account"});
        QLocale::setDefault(QLocale::c());
    }

    // The chip sits beside the title while both fit, else under it.
    void headerStacksWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("candidate");
        // The index picks between the header's two candidate layouts: 0 puts the chip beside the
        // title, and 1 puts it under the title.
        QTest::newRow("phone") << 390 << 0;
        QTest::newRow("narrow") << 200 << 1;
    }
    void headerStacksWhenNarrow()
    {
        QFETCH(int, width);
        load(width);
        QTEST(item("headerFits")->property("chosenIndex").toInt(), "candidate");
        QQuickItem *chip = shownItem("accountChip");
        QQuickItem *name = shownItem("brandName");
        QVERIFY(chip && name);
        const QPointF chipAt = chip->mapToScene(QPointF(0, 0));
        const QPointF nameAt = name->mapToScene(QPointF(0, 0));
        if (width == 390)
            QVERIFY(chipAt.x() > nameAt.x());
        else
            QVERIFY(chipAt.y() > nameAt.y() + name->height() - 1);
    }

    void missingNameAndVersion()
    {
        // The app name and the version are both removed from the bundle info before the lobby
        // loads. The name then hides entirely, while the version falls back to "--".
        m_fakes.info.remove("CFBundleDisplayName");
        m_fakes.info.remove("CFBundleShortVersionString");
        m_fakes.applyInfo();
        load();
        QVERIFY(!shown("brandName"));
        QCOMPARE(text("versionText"), QString("--"));
        QCOMPARE(accessibleName(item("versionRow")), QString("版本 --"));
    }

    // --- Expiry banner -------------------------------------------------------------------

    void expiryBanner_data()
    {
        QTest::addColumn<bool>("expiringSoon");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("tone");
        QTest::newRow("not expiring") << false << "" << "";
        // The two shown rows set the same flag and differ only in the notice text, yet expect
        // different tones, so the lobby's tone has to come from the notice text.
        QTest::newRow("expires soon") << true << "登录还有 5 分钟到期，建议现在重新登录" << "warning";
        QTest::newRow("expired") << true << "登录已过期，请重新登录" << "error";
    }
    void expiryBanner()
    {
        QFETCH(bool, expiringSoon);
        QFETCH(QString, notice);
        QFETCH(QString, tone);
        model().set("expiringSoon", expiringSoon);
        model().set("expiryNoticeText", notice);
        load();
        QCOMPARE(shown("expiryBanner"), expiringSoon);
        // With no banner there is nothing more to check, so the row ends here.
        if (!expiringSoon)
            return;
        QQuickItem *banner = item("expiryBanner");
        QCOMPARE(banner->property("title").toString(), notice);
        QCOMPARE(banner->property("tone").toString(), tone);
        QCOMPARE(banner->property("symbol").toString(), QString("clock"));
        QQuickItem *relogin = item("reloginButton");
        QCOMPARE(ViewHarness::text(relogin), QString("重新登录"));
        QCOMPARE(relogin->property("tone").toString(), tone);
        // The relogin button takes the banner's tone and stays at its own width rather than
        // filling the row.
        QCOMPARE(relogin->property("fullWidth").toBool(), false);
        m_view->tap(relogin);
        QCOMPARE(model().calls, QStringList{"reloginForExpiry()"});
    }

    // --- Status banners --------------------------------------------------------------------

    void statusBanners()
    {
        load();
        QCOMPARE(shownBannerTitles(), QStringList());

        // These three values are set after load(), so the banners must appear live. They are
        // listed in a fixed order: server, guidance, receiver.
        model().set("serverBase", "");
        model().set("guidance", QVariantMap{{"title", "请调整牌桌"}, {"detail", "<b>把桌布调成默认</b>"}});
        model().set("receiverError", "端口 47010 被占用");
        QCOMPARE(shownBannerTitles(), (QStringList{"安装包未配置云识别服务器", "请调整牌桌", "收帧服务异常"}));
        QCOMPARE(item("serverBanner")->property("detail").toString(), QString("请安装最新版本后再开始录屏。"));
        QCOMPARE(item("serverBanner")->property("symbol").toString(), QString("server.rack"));
        QCOMPARE(item("guidanceBanner")->property("tone").toString(), QString("warning"));
        // An empty symbol leaves the banner to use its tone's default icon.
        QCOMPARE(item("guidanceBanner")->property("symbol").toString(), QString()); // the tone's own
        // The guidance detail reaches the banner unchanged, markup included.
        QCOMPARE(item("guidanceBanner")->property("detail").toString(), QString("<b>把桌布调成默认</b>"));
        QCOMPARE(item("receiverBanner")->property("tone").toString(), QString("error"));
        // The receiver error is shown with a full stop added after the model's text.
        QCOMPARE(item("receiverBanner")->property("detail").toString(), QString("端口 47010 被占用。"));

        // A guidance with empty texts still shows; only its absence hides it.
        model().set("guidance", QVariantMap{{"title", ""}, {"detail", ""}});
        QVERIFY(shown("guidanceBanner"));
        model().set("guidance", QVariant());
        QVERIFY(!shown("guidanceBanner"));
    }

    // --- Resume or first use ----------------------------------------------------------------

    void resumeOrFirstUse_data()
    {
        QTest::addColumn<QString>("lastGameID");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("firstUse");
        // The open keys cover both games, two platforms each. The current platform key decides
        // which game counts as current.
        const QStringList all{"wpk", "aa", "ypk", "hh"};
        QTest::newRow("never entered") << "" << "wpk" << all << false << true;
        QTest::newRow("entered before") << "holdem" << "wpk" << all << true << false;
        // Only the presence of a last game counts; the card shows the current game.
        QTest::newRow("last game other than current") << "pineapple" << "wpk" << all << true << false;
        // A last game alone is not enough: the resume card also needs the current platform to be
        // open. When it is closed, the first-use card takes over.
        QTest::newRow("current platform closed") << "holdem" << "wpk" << QStringList{"ypk"} << false << true;
        // With nothing open, neither card shows and the lobby shows only the empty games state.
        QTest::newRow("nothing open") << "holdem" << "wpk" << QStringList{} << false << false;
    }
    void resumeOrFirstUse()
    {
        QFETCH(QString, lastGameID);
        QFETCH(QString, platform);
        QFETCH(QStringList, open);
        model().set("lastGameID", lastGameID);
        model().set("platform", platform);
        openPlatforms(open);
        load();
        QTEST(shown("resumeCard"), "resume");
        QTEST(shown("firstUseCard"), "firstUse");
        if (shown("firstUseCard")) {
            QStringList steps;
            // The three first-use steps are read in item order and must match the expected list
            // exactly.
            for (QQuickItem *step : m_view->all("firstUseStep"))
                steps << ViewHarness::text(step);
            QCOMPARE(steps, (QStringList{"选择下面的游戏，进入平台页", "按「识别环境」示例调整牌桌设置",
                                         "开启悬浮窗，开始录屏后切到牌局 App"}));
        }
    }

    // The lobby follows the open set and the current platform while it is up.
    void followsTheOpenSet()
    {
        model().set("lastGameID", "holdem");
        load();
        // With all platforms open and the default platform, the resume title joins the current
        // game and platform names.
        QCOMPARE(text("resumeTitle"), QString("德州扑克 · WePoker"));
        QVERIFY(shown("gameTile_pineapple"));
        // openPlatforms changes the fakes after load(), and settle() lets the bindings catch up
        // before anything is checked.
        openPlatforms({"ypk", "hh"}); // the current platform closes
        m_view->settle();
        QVERIFY(!shown("resumeCard"));
        QVERIFY(shown("firstUseCard"));
        // Only one open game is left, so it shows as a single row rather than a tile.
        QVERIFY(shown("gameRow_pineapple"));
        QVERIFY(!shown("gameTile_holdem"));
        model().set("platform", "hh");
        m_view->settle();
        // lastGameID is still holdem, yet the card now shows the other game. This follows the
        // current platform, as the resumeOrFirstUse rows require.
        QCOMPARE(text("resumeTitle"), QString("大菠萝 · HH 菠萝"));
        QVERIFY(shown("lastUsedTag"));
        openPlatforms({});
        m_view->settle();
        QVERIFY(shown("noGames"));
        QVERIFY(!shown("resumeCard"));
        QVERIFY(!shown("firstUseCard"));
    }

    void resumeCard_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("pipActive");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QColor>("hintColor");
        QTest::addColumn<QString>("record");
        // The hint turns to the warning colour only when the overlay is off and there is no
        // broadcast. While broadcasting, the stop hint and the secondary colour win whatever the
        // overlay says.
        QTest::newRow("overlay off") << false << false << "继续上次" << "悬浮窗未开启，点这里进平台页开启" << kWarning << "开始录屏";
        QTest::newRow("overlay on") << false << true << "继续上次" << "牌桌设置没变的话，点开始直接录屏" << kTextSecondary << "开始录屏";
        QTest::newRow("broadcasting") << true << true << "正在录屏" << "点停止后在系统窗口里点「停止直播」" << kTextSecondary << "停止录屏";
        QTest::newRow("broadcasting, overlay off") << true << false << "正在录屏" << "点停止后在系统窗口里点「停止直播」" << kTextSecondary << "停止录屏";
    }
    void resumeCard()
    {
        QFETCH(bool, broadcasting);
        QFETCH(bool, pipActive);
        QFETCH(QString, state);
        QFETCH(QString, record);
        model().set("lastGameID", "pineapple");
        model().set("platform", "hh");
        model().set("broadcasting", broadcasting);
        model().set("pipActive", pipActive);
        load();
        QCOMPARE(text("resumeState"), state);
        QCOMPARE(text("resumeTitle"), QString("大菠萝 · HH 菠萝"));
        QTEST(text("resumeHint"), "hint");
        QTEST(shownItem("resumeHint")->property("color").value<QColor>(), "hintColor");
        // The resume button's accessibility name is built from the state text, the game name, the
        // platform name and a fixed suffix.
        QCOMPARE(accessibleName(item("resumeButton")), state + " 大菠萝 HH 菠萝，进入平台页");

        QQuickItem *button = item("recordButton");
        QCOMPARE(ViewHarness::text(button), record);
        QCOMPARE(accessibleName(button), record);
        // Stop is the error-toned secondary button across the whole width, 50 high.
        QCOMPARE(button->property("tone").isValid(), broadcasting);
        if (broadcasting) {
            QCOMPARE(button->property("tone").toString(), QString("error"));
            QCOMPARE(button->property("fullWidth").toBool(), true);
            QCOMPARE(button->height(), 50.0);
        }
        // In every state the record button is exactly as wide as the resume button above it.
        QCOMPARE(button->width(), item("resumeButton")->width());

        m_view->tap(button);
        // Tapping record only raises the starter's trigger from 0 to 1. The resume tap that
        // follows must navigate by itself, without the record tap having added anything to the
        // navigation log.
        QCOMPARE(starter()->property("trigger").toLongLong(), 1);
        m_view->tap(item("resumeButton"));
        QCOMPARE(navCalls(), QStringList{"enterGame pineapple"});
    }

    void resumeChevronFollowsTheTitle_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("phone") << 390 << false;
        QTest::newRow("too narrow for the title") << 240 << true;
    }
    // The chevron follows the resume card's title at 6, centred beside it, not at the card's
    // far edge; a title wider than the card wraps and leaves the chevron its room.
    void resumeChevronFollowsTheTitle()
    {
        model().set("lastGameID", "holdem");
        // FETCHED reads the row's width in place of a QFETCH line.
        load(FETCHED(int, width));
        // grabWindow forces a full layout pass so that the mapped geometry below is final.
        m_view->window()->grabWindow(); // lay out
        QQuickItem *title = shownItem("resumeTitle");
        QQuickItem *chevron = shownItem("resumeChevron");
        QQuickItem *card = item("resumeButton");
        const QRectF titleRect = title->mapRectToItem(card, QRectF(0, 0, title->width(), title->height()));
        const QRectF chevronRect = chevron->mapRectToItem(card, QRectF(0, 0, chevron->width(), chevron->height()));
        QVERIFY(std::abs(chevronRect.left() - (titleRect.right() + 6)) < 0.5); // the layout rounds to pixels
        QVERIFY(std::abs(chevronRect.center().y() - titleRect.center().y()) <= 1.0);
        // The title takes its natural width, capped at the card width minus the chevron and the
        // 6-pixel gap. At 240 pixels the cap is smaller than the natural width, so the title
        // wraps.
        QVERIFY(std::abs(title->width() - std::min(title->implicitWidth(), card->width() - chevron->width() - 6)) < 0.5);
        // The chevron never goes past the card's right edge; half a pixel is allowed for rounding.
        QVERIFY(chevronRect.right() <= card->width() + 0.5);
        QCOMPARE(title->width() < title->implicitWidth(), FETCHED(bool, wraps));
    }

    void recordButtonFollowsTheBroadcast()
    {
        model().set("lastGameID", "holdem");
        load();
        QCOMPARE(ViewHarness::text(item("recordButton")), QString("开始录屏"));
        // The broadcast flag flips after load(), and both the label and the state text must update
        // without a settle.
        model().set("broadcasting", true);
        QCOMPARE(ViewHarness::text(item("recordButton")), QString("停止录屏"));
        QCOMPARE(text("resumeState"), QString("正在录屏"));
        m_view->tap(item("recordButton"));
        // The stop tap goes through the same starter trigger as start, so one tap gives a count of
        // 1.
        QCOMPARE(starter()->property("trigger").toLongLong(), 1);
    }

    // The run-status tags read the binding state and the link state of the model.
    void runStatusTags()
    {
        model().set("lastGameID", "holdem");
        model().set("broadcasting", true);
        model().set("uplinkState", QVariantMap{{"kind", "streaming"}});
        load();
        // The three tags are always read in the order recording, connection, overlay.
        auto tags = [this] {
            QStringList texts;
            for (const char *name : {"recordingTag", "connectionTag", "overlayTag"})
                texts << ViewHarness::text(item(QString::fromLatin1(name)));
            return texts;
        };
        // pipActive is never set here, so the overlay tag reports the overlay as off in every
        // step.
        QCOMPARE(tags(), (QStringList{"录屏中", "云识别已连接", "悬浮窗未开启"}));
        model().set("bindingPlatform", "wpk");
        // A binding in progress takes the connection tag over from the streaming uplink.
        QCOMPARE(tags(), (QStringList{"录屏中", "正在绑定设备", "悬浮窗未开启"}));
        model().set("bindingPlatform", "");
        model().set("bindingError", "网络不可达或响应异常");
        // bindingError takes over once bindingPlatform is cleared, and turns the tag to the error
        // tone.
        QCOMPARE(tags(), (QStringList{"录屏中", "设备绑定失败", "悬浮窗未开启"}));
        QCOMPARE(item("connectionTag")->property("tone").toString(), QString("error"));
        // The group's accessibility name joins the three tag texts with the full-width comma.
        QCOMPARE(accessibleName(item("runStatusTags")), QString("录屏中，设备绑定失败，悬浮窗未开启"));
    }

    // A failed programmatic press brings the manual row into the resume card.
    void manualBroadcastRow()
    {
        model().set("lastGameID", "holdem");
        // An empty display name makes the manual hint quote an empty app name.
        m_fakes.info.insert("CFBundleDisplayName", "");
        m_fakes.applyInfo();
        // With the picker's button reported missing, the starter cannot press it programmatically
        // and has to ask for a manual tap.
        BroadcastPicker::setButtonMissingForTesting(true);
        load();
        QVERIFY(!shown("broadcastManualRow"));
        m_view->tap(item("recordButton"));
        // needsManualTap is set after the tap has been handled, so the check polls for it.
        QTRY_VERIFY(starter()->property("needsManualTap").toBool());
        QVERIFY(shown("broadcastManualRow"));
        QCOMPARE(text("manualHint"), QString("系统录屏需手动开启：请点右侧按钮 → 选「」"));
        QVERIFY(item("manualPicker"));
    }

    // --- Games ------------------------------------------------------------------------------

    void gamesLayout_data()
    {
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("tiles");
        // With no open platform, the intro is hidden and no rows or tiles exist.
        QTest::newRow("none") << QStringList{} << "" << QStringList{} << QStringList{};
        QTest::newRow("one game, one platform") << QStringList{"wpk"} << "点游戏进入平台页，完成设置后开始录屏。"
                                                << QStringList{"gameRow_holdem"} << QStringList{};
        // The intro changes with the number of open platforms: one, two or four.
        QTest::newRow("one game, two platforms") << QStringList{"wpk", "aa"} << "两个平台共用当前账号，切换不用重新登录。"
                                                 << QStringList{"gameRow_holdem"} << QStringList{};
        QTest::newRow("two games") << QStringList{"wpk", "aa", "ypk", "hh"} << "四个平台共用当前账号，切换不用重新登录。"
                                   << QStringList{} << QStringList{"gameTile_holdem", "gameTile_pineapple"};
    }
    void gamesLayout()
    {
        QFETCH(QStringList, open);
        QFETCH(QString, intro);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, tiles);
        openPlatforms(open);
        // Broadcasting would lock the other games, yet with none open the lock note must stay
        // hidden.
        model().set("broadcasting", true); // no lock note without a game, whatever the lock says
        load();
        QCOMPARE(shown("noGames"), open.isEmpty());
        QCOMPARE(shown("gamesIntro"), !open.isEmpty());
        if (!open.isEmpty())
            QCOMPARE(text("gamesIntro"), intro);
        for (const QString &name : rows)
            QVERIFY2(shown(name), qPrintable(name));
        QCOMPARE(shown("gamesGrid"), !tiles.isEmpty());
        for (const QString &name : tiles)
            QVERIFY2(shown(name), qPrintable(name));
        if (tiles.size() == 2) { // side by side in one grid row, equally wide
            QQuickItem *left = item(tiles[0]);
            QQuickItem *right = item(tiles[1]);
            QCOMPARE(left->y() + left->height() / 2, right->y() + right->height() / 2);
            // The tiles sit in one row with at least a 12-pixel gap; half a pixel is allowed for
            // rounding.
            QVERIFY(right->x() >= left->x() + left->width() + 12 - 0.5);
            QVERIFY(qAbs(left->width() - right->width()) < 1);
        }
        if (open.isEmpty())
            QVERIFY(!shown("lockNote"));
    }

    void gameLocks_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("loginBusy");
        QTest::addColumn<QStringList>("locked");
        QTest::addColumn<QString>("note");
        QTest::newRow("free") << "wpk" << false << false << QStringList{} << "";
        // Recording on one game's platform locks only the other game. A busy login request on the
        // other game's platform locks the first game instead.
        QTest::newRow("recording: others locked") << "wpk" << true << false << QStringList{"pineapple"}
                                                  << "录屏识别进行中，暂不能切换游戏。请先停止系统录屏。";
        QTest::newRow("login request") << "ypk" << false << true << QStringList{"holdem"} << "登录请求进行中，请稍后切换游戏。";
        // A platform that belongs to no game leaves no current game, so recording locks both.
        QTest::newRow("no current game: all locked") << "xx" << true << false << QStringList{"holdem", "pineapple"}
                                                     << "录屏识别进行中，暂不能切换游戏。请先停止系统录屏。";
    }
    void gameLocks()
    {
        QFETCH(QString, platform);
        QFETCH(bool, broadcasting);
        QFETCH(bool, loginBusy);
        QFETCH(QStringList, locked);
        QFETCH(QString, note);
        model().set("platform", platform);
        model().set("broadcasting", broadcasting);
        model().set("loginBusy", loginBusy);
        load();
        for (const QString &id : {QStringLiteral("holdem"), QStringLiteral("pineapple")}) {
            QQuickItem *tile = item("gameTile_" + id);
            const bool isLocked = locked.contains(id);
            QCOMPARE(tile->isEnabled(), !isLocked);
            // A locked tile is disabled, drawn at half opacity and shows a lock symbol. Its
            // accessibility name gains the same fixed suffix whichever reason locked it.
            QCOMPARE(tile->opacity(), isLocked ? 0.5 : 1.0);
            QCOMPARE(ViewHarness::shown(ViewHarness::within(tile, "lockSymbol")), isLocked);
            QCOMPARE(accessibleName(tile).endsWith("，录屏中不能切换"), isLocked);
            // Every tile is tapped, locked or not. The navigation log checked below proves that
            // locked tiles ignore the tap.
            m_view->tap(tile);
        }
        QCOMPARE(shown("lockNote"), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(text("lockNoteText"), note);
        // Only the games that are not locked react to a tap.
        QStringList entered;
        for (const QString &id : {QStringLiteral("holdem"), QStringLiteral("pineapple")})
            if (!locked.contains(id))
                entered << "enterGame " + id;
        QCOMPARE(navCalls(), entered);
    }

    void gameLabels_data()
    {
        QTest::addColumn<QString>("lastGameID");
        QTest::addColumn<QString>("holdem");
        QTest::addColumn<QString>("pineapple");
        QTest::newRow("first visit") << "" << "游戏 德州扑克，WePoker、AaPoker" << "游戏 大菠萝，鱼扑克、HH 菠萝";
        // Only the current game gets the last-used suffix and tag. The other game never does,
        // whatever lastGameID holds.
        QTest::newRow("last used") << "holdem" << "游戏 德州扑克，WePoker、AaPoker，上次使用" << "游戏 大菠萝，鱼扑克、HH 菠萝";
    }
    // Accessibility labels and the last-used tag, which only the current game carries.
    void gameLabels()
    {
        QFETCH(QString, lastGameID);
        model().set("lastGameID", lastGameID);
        load();
        QQuickItem *holdem = item("gameTile_holdem");
        QQuickItem *pineapple = item("gameTile_pineapple");
        QTEST(accessibleName(holdem), "holdem");
        QTEST(accessibleName(pineapple), "pineapple");
        QCOMPARE(ViewHarness::shown(ViewHarness::within(holdem, "lastUsedTag")), !lastGameID.isEmpty());
        QVERIFY(!ViewHarness::shown(ViewHarness::within(pineapple, "lastUsedTag")));
        QCOMPARE(ViewHarness::text(ViewHarness::within(holdem, "gamePlatforms")), QString("WePoker · AaPoker"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(holdem, "gameMark")), QString("♠"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(pineapple, "gameMark")), QString("菠"));
        // The current game's card border thickens from 1 to 1.5 when it was used last.
        QCOMPARE(ViewHarness::within(holdem, "gameCard")->property("border").value<QObject *>()->property("width").toReal(),
                 lastGameID.isEmpty() ? 1.0 : 1.5);
    }

    // A narrow single row moves the last-used tag under the platform line.
    void singleRowStacksWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("candidate");
        QTest::newRow("phone") << 390 << 0;
        QTest::newRow("narrow") << 200 << 1;
    }
    void singleRowStacksWhenNarrow()
    {
        QFETCH(int, width);
        // One open platform gives a single row, here with the last-used tag, so both candidate
        // layouts have something to place.
        openPlatforms({"wpk"});
        model().set("lastGameID", "holdem");
        load(width);
        // Candidate 1 is the stacked layout, picked at 200 pixels where the tag no longer fits
        // beside the platform line.
        QTEST(item("gameRowFits")->property("chosenIndex").toInt(), "candidate");
        QVERIFY(shown("lastUsedTag"));
        QCOMPARE(accessibleName(item("gameRow_holdem")), QString("游戏 德州扑克，WePoker，上次使用"));
        m_view->tap(item("gameRow_holdem"));
        QCOMPARE(navCalls(), QStringList{"enterGame holdem"});
    }

    // The single row and the tiles take taps inside their rounded card only.
    void gamesTapInsideTheirRounding_data()
    {
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("game");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("taken");
        // Each entry pairs a row name with the open set that gives a single row or a pair of
        // tiles, and the item to click.
        const QList<std::tuple<const char *, QStringList, const char *>> games{
            {"single row", {"wpk"}, "gameRow_holdem"},
            {"tile", {"wpk", "ypk"}, "gameTile_holdem"},
        };
        for (const auto &[name, open, game] : games) {
            // Both cards get the same two probes: (2,2) lies outside the rounded corner, while
            // (6,6) lies inside it.
            QTest::addRow("%s, corner beyond the rounding", name) << open << game << QPointF(2, 2) << false;
            QTest::addRow("%s, by the corner inside", name) << open << game << QPointF(6, 6) << true;
        }
    }
    void gamesTapInsideTheirRounding()
    {
        openPlatforms(FETCHED(QStringList, open));
        load();
        m_view->window()->grabWindow(); // lay out
        QQuickItem *game = item(FETCHED(QString, game));
        // A real mouse click at a scene point exercises the card's own hit test, which a tap on
        // the item's centre would not.
        QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, game->mapToScene(FETCHED(QPointF, at)).toPoint());
        m_view->settle();
        QCOMPARE(navCalls(), FETCHED(bool, taken) ? QStringList{"enterGame holdem"} : QStringList{});
    }

    // --- More --------------------------------------------------------------------------------

    void moreSection()
    {
        load();
        // The version comes from the bundle info set up by the fakes, so it reads 1.0.0 when
        // nothing has removed it.
        QCOMPARE(text("versionText"), QString("1.0.0"));
        QCOMPARE(item("feedbackRow")->property("title").toString(), QString("日志上报"));
        m_view->tap(item("feedbackRow"));
        QCOMPARE(navCalls(), QStringList{"push feedback"});
    }
};

// QTEST_MAIN builds the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(tst_VexLobby)
#include "tst_vexlobby.moc"
