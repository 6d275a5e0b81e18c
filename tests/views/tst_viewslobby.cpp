// The lobby of the default edition against the model's test doubles: the status banners, the
// resume and games cards, the header, and what each tap asks of the model.

#include "BroadcastPickerView.h"
#include "Clock.h"
#include "TestClock.h"
#include "ViewsSuite.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built views plugin into the test binary, so that every QML snippet loaded
// below can name ContentView, StatusBanners and the other types of the module.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsLobbyTest final : public ViewsSuite
{
    Q_OBJECT

private slots:
    // --- Status banners -----------------------------------------------------------------

    void banners_data()
    {
        QTest::addColumn<QString>("serverBase");
        // A QVariant rather than a map, so that a row can hold no guidance at all (a null
        // variant), which differs from a guidance map whose fields are empty.
        QTest::addColumn<QVariant>("guidance");
        QTest::addColumn<QString>("receiverError");
        // The banner titles in the order they are stacked, top first.
        QTest::addColumn<QStringList>("titles");
        const QVariant guide = QVariantMap{{"title", "请打开牌桌"}, {"detail", ""}};
        QTest::newRow("none") << "ws://h" << QVariant() << "" << QStringList{};
        // With all three causes present, the order is server, guidance, then receiver, whatever
        // order the model was set in.
        QTest::newRow("all three in order") << "" << guide << "端口被占用"
                                            << QStringList{"安装包未配置云识别服务器", "请打开牌桌", "收帧服务异常"};
        QTest::newRow("guidance only") << "ws://h" << guide << "" << QStringList{"请打开牌桌"};
        // An empty map still counts as guidance, so its banner shows with an empty title and the
        // stack takes up space.
        QTest::newRow("empty guidance still a banner") << "ws://h" << QVariant(QVariantMap{{"title", ""}, {"detail", ""}}) << ""
                                                       << QStringList{""};
        // The receiver banner's title is fixed; the error text, here "x", does not show in it.
        QTest::newRow("receiver error") << "ws://h" << QVariant() << "x" << QStringList{"收帧服务异常"};
    }
    void banners()
    {
        // The model is set before the load, so the banners read these values when they are
        // created.
        model().set("serverBase", FETCHED(QString, serverBase));
        model().set("guidance", FETCHED(QVariant, guidance));
        model().set("receiverError", FETCHED(QString, receiverError));
        load("Column { objectName: \"stack\"; width: 360; StatusBanners {} }");
        // QTEST compares against the "titles" column but declares no local, so the QFETCH below
        // fetches the same list for the height check.
        QTEST(shownBannerTitles(), "titles");
        QFETCH(QStringList, titles);
        // Rendering once settles the layout; before that, implicitHeight may not yet reflect the
        // banners.
        m_view->window()->grabWindow(); // lay out first
        // No banner must leave the column with zero height; even the empty-title guidance row
        // expects a height above zero.
        QCOMPARE(item("stack")->implicitHeight() > 0, !titles.isEmpty()); // no banner, no space
    }

    // Checks the detail lines: the receiver error is repeated with a full stop added, the server
    // banner has a fixed detail, and an empty guidance detail is not shown.
    void bannerDetails()
    {
        model().set("serverBase", "");
        model().set("receiverError", "监听失败: 47010");
        model().set("guidance", QVariantMap{{"title", "t"}, {"detail", ""}});
        load("Column { width: 360; StatusBanners {} }");
        // For example, the error "监听失败: 47010" becomes "监听失败: 47010。".
        QCOMPARE(item("receiverBanner")->property("detail").toString(), QString("监听失败: 47010。"));
        QCOMPARE(item("serverBanner")->property("detail").toString(), QString("请安装最新版本后再开始录屏。"));
        // An empty detail hides the detail line instead of showing a blank one.
        QVERIFY(!ViewHarness::shown(ViewHarness::within(item("guidanceBanner"), "detail")));
    }

    // --- Lobby --------------------------------------------------------------------------

    void resumeCard_data()
    {
        QTest::addColumn<QString>("lastGame");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<bool>("cardShown");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QColor>("hintColor");
        // Opening only "ypk" in the next row hides the card, even though a last game is stored.
        const QStringList all{"wpk", "aa", "ypk", "hh"};
        QTest::newRow("no last game") << "" << all << false << false << false << "" << kDim;
        QTest::newRow("platform not open") << "holdem" << QStringList{"ypk"} << false << false << false << "" << kDim;
        // Not broadcasting with the overlay off is the only row whose hint is amber and points to
        // the platform page.
        QTest::newRow("overlay off") << "holdem" << all << false << false << true << "悬浮窗未开启,点这里进平台页开启" << kAmber;
        QTest::newRow("overlay on") << "pineapple" << all << false << true << true << "牌桌设置没变的话,点开始直接录" << kDim;
        QTest::newRow("broadcasting") << "holdem" << all << true << true << true << "点停止后在系统窗口里点「停止直播」" << kDim;
    }
    void resumeCard()
    {
        QFETCH(bool, cardShown);
        QFETCH(bool, broadcasting);
        model().set("lastGameID", FETCHED(QString, lastGame));
        m_fakes.setOpenPlatforms(FETCHED(QStringList, open));
        model().set("broadcasting", broadcasting);
        model().set("pipActive", FETCHED(bool, pip));
        load("ContentView {}");
        // The hint and colour columns of the hidden rows are never read, because of the early
        // return below.
        QCOMPARE(shown("resumeCard"), cardShown);
        if (!cardShown)
            return;
        // The resumed game is the current platform's, whatever the stored id says.
        QCOMPARE(text("resumeTitle"), QString("德州扑克 · WePoker"));
        // Broadcasting switches the state label, the button text and the button's destructive look
        // together.
        QCOMPARE(text("resumeState"), broadcasting ? QString("正在录屏") : QString("继续上次"));
        QTEST(text("resumeHint"), "hint");
        QVERIFY(sameColor(colorOf(find("resumeHint")), FETCHED(QColor, hintColor)));
        QCOMPARE(text("resumeRecord"), broadcasting ? QString("停止") : QString("开始"));
        QCOMPARE(find("resumeRecord")->property("destructive").toBool(), broadcasting);
    }

    // While broadcasting, each tap on the resume button only raises the starter's trigger by one;
    // the card never asks the model to enter a game.
    void resumeRecordOnlyIncrementsTrigger()
    {
        model().set("lastGameID", "holdem");
        model().set("broadcasting", true);
        load("ContentView {}");
        // The starter is the BroadcastStarter object that the root view exposes as its "starter"
        // property; a null here fails the test before the taps.
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        QVERIFY(starter);
        m_view->tap(item("resumeRecord"));
        m_view->tap(item("resumeRecord"));
        // Two taps give a trigger of 2, so no tap is swallowed or counted twice.
        QCOMPARE(starter->trigger(), 2);
        QVERIFY(model().calls.filter("enterGame").isEmpty());
    }

    void gamesCard_data()
    {
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<int>("columns");
        // The intro and the column count depend on how many platforms are open: one platform gets
        // the tap hint and one column, three get the shared-account sentence and two columns.
        QTest::newRow("one platform") << QStringList{"wpk"} << "点游戏进入平台页。" << 1;
        QTest::newRow("three platforms") << QStringList{"wpk", "aa", "ypk"} << "三个平台共用当前账号,切换不用重新登录。" << 2;
        QTest::newRow("none open") << QStringList{} << "" << 1;
    }
    void gamesCard()
    {
        QFETCH(QStringList, open);
        QFETCH(QString, intro);
        m_fakes.setOpenPlatforms(open);
        load("ContentView {}");
        // The empty note and the grid are exclusive: exactly one of them shows.
        QCOMPARE(shown("gamesEmpty"), open.isEmpty());
        QCOMPARE(shown("gamesGrid"), !open.isEmpty());
        if (open.isEmpty()) {
            QCOMPARE(text("gamesEmpty"), QString("暂无开放的游戏,开放后会自动显示。"));
            return;
        }
        QCOMPARE(text("gamesIntro"), intro);
        QTEST(item("gamesGrid")->property("columns").toInt(), "columns");
        // The holdem cell starts within the grid's height, so it sits inside the laid-out grid
        // rather than below it.
        QVERIFY(item("gameCell_holdem")->y() <= item("gamesGrid")->height());
    }

    void gamesLockAndCurrent_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("loginBusy");
        QTest::addColumn<QString>("lastGame");
        QTest::addColumn<bool>("pineappleLocked");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("holdemCurrent");
        // Pineapple stands for a game that can be locked, and holdem is checked to stay enabled in
        // every row.
        QTest::newRow("free") << false << false << "holdem" << false << "" << true;
        QTest::newRow("broadcasting") << true << false << "holdem" << true << "录屏识别进行中,暂不能切换游戏。请先停止系统录屏。" << true;
        // A pending login locks games just as broadcasting does, each with its own note; with no
        // last game, holdem is not marked current.
        QTest::newRow("login request") << false << true << "" << true << "登录请求进行中,请稍后切换游戏。" << false;
    }
    void gamesLockAndCurrent()
    {
        QFETCH(bool, pineappleLocked);
        QFETCH(QString, note);
        QFETCH(bool, holdemCurrent);
        model().set("broadcasting", FETCHED(bool, broadcasting));
        model().set("loginBusy", FETCHED(bool, loginBusy));
        model().set("lastGameID", FETCHED(QString, lastGame));
        load("ContentView {}");
        QCOMPARE(item("gameCell_pineapple")->isEnabled(), !pineappleLocked);
        // A locked cell is disabled and also dimmed to 0.45 opacity.
        QCOMPARE(item("gameCell_pineapple")->opacity(), pineappleLocked ? 0.45 : 1.0);
        QVERIFY(item("gameCell_holdem")->isEnabled());
        QCOMPARE(shown("gamesLockNote"), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(text("gamesLockNote"), note);
        // The badge and the isCurrent property follow lastGameID together.
        QCOMPARE(ViewHarness::shown(ViewHarness::within(item("gameCell_holdem"), "lastBadge")), holdemCurrent);
        QCOMPARE(item("gameCell_holdem")->property("isCurrent").toBool(), holdemCurrent);
    }

    void enteringAGameNavigates_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("model switches") << true;
        QTest::newRow("model refuses") << false;
    }
    void enteringAGameNavigates()
    {
        QFETCH(bool, accepted);
        // The fake's return value from enterGame decides whether the view pushes the game's page.
        model().enterGameResult = accepted;
        load("ContentView {}");
        m_view->tap(item("gameCell_pineapple"));
        QVERIFY(model().calls.contains("enterGame(pineapple)"));
        // The path gains the game only when the model accepts; a refusal leaves it empty and no
        // page is pushed.
        QCOMPARE(m_view->root()->property("path").toStringList(), accepted ? QStringList{"pineapple"} : QStringList{});
        // The page appears through the stack asynchronously, hence the retrying compare; in the
        // refused row it must stay absent.
        QTRY_COMPARE(bool(item("gamePage")), accepted);
        if (accepted)
            QCOMPARE(item("gamePage")->property("gameID").toString(), QString("pineapple"));
    }

    // Back from a game's page by keyboard, the lobby is the one that was left, scrolled as it
    // was, and its game's cell has the focus again.
    void backReturnsToTheLobbyAsLeft()
    {
        // A height of 500 is short enough for the lobby to scroll.
        ViewHarness &view = load("ContentView {}", 390, 500);
        QQuickItem *lobby = item("lobby");
        QQuickItem *scroll = ViewHarness::within(lobby, "lobbyScroll");
        QVERIFY(scroll);
        // A QPointer becomes null if the cell is destroyed while the game page is up, which the
        // QVERIFY below would then catch instead of reading a dangling pointer.
        QPointer<QQuickItem> cell = item("gameCell_pineapple");
        cell->forceActiveFocus(Qt::TabFocusReason);
        // The lobby is scrolled before leaving; after the return the offset must still be exactly
        // 120.
        scroll->setProperty("contentY", 120);
        // Space activates the focused cell, entering the game by keyboard.
        view.keys("Space");
        QTRY_VERIFY(item("gamePage"));
        // Waits for the stack's transition to finish, so the back button is focused on a settled
        // page.
        QTRY_VERIFY(atRest(item("contentView")->property("stack").value<QObject *>()));
        item("backButton")->forceActiveFocus(Qt::TabFocusReason);
        view.keys("Space");
        QTRY_VERIFY(!item("gamePage"));
        // The same object pointer shows that the lobby was kept rather than rebuilt.
        QCOMPARE(item("lobby"), lobby);
        QCOMPARE(scroll->property("contentY").toReal(), 120.0);
        QVERIFY(cell);
        // Focus may come back only after the pop transition ends, hence the retry.
        QTRY_VERIFY(cell->hasActiveFocus());
    }

    // The lobby stays under a game's page: back on it, its day picker reads the day logs
    // again, so a day gone meanwhile is no longer offered nor chosen.
    void dayPickerFollowsTheDayLogsBackFromAGame()
    {
        ViewHarness &view = load("ContentView { logDay: \"2026-12-14\" }", 390, 844);
        QQuickItem *picker = ViewHarness::within(item("lobby"), "logDayPicker");
        // Collects the "day" field of each entry of the picker's logs, in the order the picker
        // offers them.
        const auto offered = [picker] {
            QStringList days;
            for (const QVariant &log : picker->property("logs").toList())
                days << log.toMap().value("day").toString();
            return days;
        };
        QCOMPARE(ViewHarness::text(ViewHarness::within(picker, "selectedDay")), QString("12-14"));
        view.tap(item("gameCell_holdem"));
        QTRY_VERIFY(item("gamePage"));
        QTRY_VERIFY(atRest(item("contentView")->property("stack").value<QObject *>()));
        // The day logs change while the game page covers the lobby; the picker must pick them up
        // when the lobby shows again.
        m_fakes.diagFile.days = {"2026-12-16", "2026-12-15"};
        view.tap(item("backButton"));
        QTRY_VERIFY(!item("gamePage"));
        QCOMPARE(offered(), (QStringList{"2026-12-16", "2026-12-15"}));
        // The day that was chosen is no longer offered, so the choice moves to the first day
        // offered, and the short label follows it.
        QCOMPARE(m_view->root()->property("logDay").toString(), QString("2026-12-16"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(picker, "selectedDay")), QString("12-16"));
    }

    // The game page stays while any open platform still offers its game, and is closed once none
    // does.
    void closedGameReturnsToLobby()
    {
        load("ContentView {}");
        m_view->tap(item("gameCell_pineapple"));
        QTRY_VERIFY(item("gamePage"));
        // Pineapple is still offered through the open platforms left here, so the path keeps it.
        m_fakes.setOpenPlatforms({"wpk", "aa", "hh"}); // still open: stay
        // Lets the view react to the changed open set before the path is read.
        m_view->settle();
        QCOMPARE(m_view->root()->property("path").toStringList(), QStringList{"pineapple"});
        // With "hh" also closed, nothing open offers pineapple any more, so the path empties and
        // the page goes.
        m_fakes.setOpenPlatforms({"wpk", "aa"});
        m_view->settle();
        QCOMPARE(m_view->root()->property("path").toStringList(), QStringList{});
        QTRY_VERIFY(!item("gamePage"));
    }

    // The lobby follows the open set and the current platform while it is up: the games, their
    // intro and the game to resume.
    void lobbyFollowsTheOpenSet()
    {
        model().set("lastGameID", "holdem");
        load("ContentView {}");
        QCOMPARE(text("resumeTitle"), QString("德州扑克 · WePoker"));
        QVERIFY(shown("gameCell_pineapple"));
        m_fakes.setOpenPlatforms({"wpk", "ypk"});
        m_view->settle();
        QCOMPARE(text("gamesIntro"), QString("两个平台共用当前账号,切换不用重新登录。"));
        // Closing the current platform hides its game and the resume card, while a game that
        // another open platform offers stays.
        m_fakes.setOpenPlatforms({"ypk"}); // the current platform closes
        m_view->settle();
        QVERIFY(!shown("gameCell_holdem"));
        QVERIFY(shown("gameCell_pineapple"));
        QCOMPARE(text("gamesIntro"), QString("点游戏进入平台页。"));
        QVERIFY(!shown("resumeCard"));
        // Making "ypk" current brings the card back with that platform's title and marks pineapple
        // as current.
        model().set("platform", "ypk");
        m_view->settle();
        QCOMPARE(text("resumeTitle"), QString("大菠萝 · 鱼扑克"));
        QVERIFY(item("gameCell_pineapple")->property("isCurrent").toBool());
        m_fakes.setOpenPlatforms({});
        m_view->settle();
        QVERIFY(shown("gamesEmpty"));
        QVERIFY(!shown("resumeCard"));
    }

    void headerAndLogout()
    {
        // An empty account name falls back to a generic label and hides the copy button.
        model().set("accountName", "");
        model().set("expiringSoon", true);
        model().set("expiryNoticeText", "登录还有 5 分钟到期，建议现在重新登录");
        load("ContentView {}");
        QCOMPARE(text("accountName"), QString("已登录"));
        QVERIFY(!shown("copyButton"));
        // The non-breaking spaces around the count keep it joined to "约" and to its unit when the
        // line wraps.
        QCOMPARE(text("balance"), QString("WePoker · 算力 1200 · 约\u00a0120\u00a0手"));
        QCOMPARE(text("loginExpiry"), QString("有效至 12月20日 10:00"));
        QVERIFY(shown("expiryBanner"));
        QCOMPARE(text("expiryNotice"), QString("登录还有 5 分钟到期，建议现在重新登录"));
        m_view->tap(item("reloginButton"));
        m_view->tap(item("logoutButton"));
        // Each button records one call; logout passes its reason text to requireLogin.
        QVERIFY(model().calls.contains("reloginForExpiry()"));
        QVERIFY(model().calls.contains("requireLogin(已退出登录)"));
        model().set("expiringSoon", false);
        // The banner follows expiringSoon without a settle step.
        QVERIFY(!shown("expiryBanner"));
    }

    // However the balance line wraps, "约", the count and its unit stay on one line.
    void balanceKeepsTheCountWithItsUnit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("gas");
        QTest::addColumn<QString>("hands");
        // The widths and the digit counts move the wrap point to different places in the line.
        QTest::newRow("320, four-digit balance") << 320 << 1234 << "100";
        QTest::newRow("320, five-digit balance") << 320 << 12345 << "1234";
        QTest::newRow("390, four-digit balance") << 390 << 9999 << "999";
    }
    void balanceKeepsTheCountWithItsUnit()
    {
        QFETCH(QString, hands);
        model().set("gas", FETCHED(int, gas));
        model().set("remainingHandsText", hands);
        // A harness of its own so that the width can vary; a height of 1200 leaves room for the
        // whole lobby.
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->load("ContentView {}", FETCHED(int, width), 1200));
        m_view->window()->grabWindow(); // lay out
        QQuickItem *balance = item("balance");
        // The lines as the text lays them out: its own text, font and width.
        const QString shown = text("balance");
        // Lays the same text out again with the item's font, wrapping at words or anywhere, and
        // gives each line the item's width.
        QTextLayout layout(shown, balance->property("font").value<QFont>());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(balance->width());
        layout.endLayout();
        // The last "约" is the start of the part that must stay together; the text before it keeps
        // the index above 0.
        const int about = shown.lastIndexOf(QStringLiteral("约"));
        QVERIFY(about > 0);
        // The line of the last character equals the line of "约", so nothing from "约" to the end
        // has wrapped away.
        QCOMPARE(layout.lineForTextPosition(shown.length() - 1).lineNumber(), layout.lineForTextPosition(about).lineNumber());
        // Equal line counts show that this layout agrees with the item's own.
        QCOMPARE(balance->property("lineCount").toInt(), layout.lineCount());
    }

    void copyFeedbackEndsTwoSecondsAfterFirstTap()
    {
        // The shared clock is replaced so that time moves only through advance(); the last line
        // puts the shared clock back to none.
        TestClock clock;
        Clock::setShared(&clock);
        load("ContentView {}");
        m_view->tap(item("copyButton"));
        // The tap copies the fake account's e-mail to the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("player@example.com"));
        QCOMPARE(text("copyText"), QString("已复制"));
        QCOMPARE(ViewHarness::attached(find("copyButton"), "Accessible.name").toString(), QString("已复制邮箱"));
        clock.advance(1.0);
        // A second tap one second after the first does not restart the timeout.
        m_view->tap(item("copyButton"));
        clock.advance(0.9);
        QCOMPARE(text("copyText"), QString("已复制"));
        // At 2.1 s the label has reverted, although a timeout restarted by the second tap would
        // have lasted until 3.0 s.
        clock.advance(0.2); // 2.1 s after the first tap
        QCOMPARE(text("copyText"), QString("复制"));
        clock.advance(1.0);
        QCOMPARE(text("copyText"), QString("复制"));
        Clock::setShared(nullptr);
    }
};

QTEST_MAIN(ViewsLobbyTest)
#include "tst_viewslobby.moc"
