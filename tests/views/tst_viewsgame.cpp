// The game page of the default edition and its cards against the model's and the overlay's test
// doubles: the platform card, the advice model, the control and advice cards, the example sheet.

#include "BroadcastPickerView.h"
#include "ViewsSuite.h"

#include <QAccessible>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Checks the game page's cards through ViewsSuite against test doubles. model().set() feeds the
// model double's properties, and model().calls records each method the view invokes on it. m_fakes
// supplies the open platform set, the overlay double (hud) and the info dictionary. Most tests are
// data-driven: a _data slot declares columns and rows, and the test reads them with QFETCH,
// FETCHED or QTEST. State is set before load() so the component sees it when it is created. Some
// tests change state afterwards to check that bindings follow.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsGameTest final : public ViewsSuite
{
    Q_OBJECT

private slots:
    // --- Platform card ------------------------------------------------------------------

    void platformCardLocks_data()
    {
        // Three inputs can each lock the platform card. The expected note is empty only when the
        // card is free.
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("loginBusy");
        QTest::addColumn<bool>("binding");
        QTest::addColumn<QString>("note");
        QTest::newRow("free") << false << false << false << "";
        QTest::newRow("broadcasting") << true << false << false << "录屏识别进行中,暂不能切换平台。请先停止系统录屏。";
        QTest::newRow("login request") << false << true << false << "登录请求进行中,请稍后切换平台。";
        // bindingPlatform alone, without broadcasting, gives the same note as broadcasting.
        QTest::newRow("binding only") << false << false << true << "录屏识别进行中,暂不能切换平台。请先停止系统录屏。";
    }
    void platformCardLocks()
    {
        QFETCH(QString, note);
        model().set("broadcasting", FETCHED(bool, broadcasting));
        model().set("loginBusy", FETCHED(bool, loginBusy));
        // The bool column becomes a platform string: "wpk" when binding, "" otherwise.
        model().set("bindingPlatform", FETCHED(bool, binding) ? "wpk" : "");
        load("PlatformCard { width: 360; game: GameCatalog.gameWithId(\"holdem\") }");
        QCOMPARE(text("platformIntro"), QString("选择你要识别的牌局 App。两个平台共用当前账号,切换不用重新登录。"));
        QCOMPARE(shown("platformLockNote"), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(text("platformLockNote"), note);
        // Locked rows are dimmed to 0.45, and free rows stay fully opaque.
        QCOMPARE(item("platformRow_aa")->opacity(), note.isEmpty() ? 1.0 : 0.45);
        m_view->tap(item("platformRow_aa"));
        // A tap reaches the model only when no note is shown. In the "login request" row, for
        // example, no updatePlatform(aa) call is recorded.
        QCOMPARE(model().calls.contains("updatePlatform(aa)"), note.isEmpty());
        // The row itself carries no text. Its visible words sit in children such as the badge.
        QCOMPARE(text("platformRow_wpk").isEmpty(), true);
        // The badges are the same in every row, whether the card is locked or not.
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("platformRow_wpk"), "badge")), QString("使用中"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("platformRow_aa"), "badge")), QString("切换"));
    }

    void platformCardSinglePlatform()
    {
        // With only wpk open, the intro drops the sentence about the shared account and the aa row
        // is not created.
        m_fakes.setOpenPlatforms({"wpk"});
        load("PlatformCard { width: 360; game: GameCatalog.gameWithId(\"holdem\") }");
        QCOMPARE(text("platformIntro"), QString("你要识别的牌局 App。"));
        QVERIFY(item("platformRow_wpk"));
        QVERIFY(!item("platformRow_aa"));
    }

    // --- Advice model -------------------------------------------------------------------

    void adviceModelBadges_data()
    {
        // Columns give each option's expected badge and the pending note. An empty pending value
        // means the note is hidden.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("heronBadge");
        QTest::addColumn<QString>("heronxBadge");
        QTest::addColumn<QString>("pending");
        QTest::newRow("both heron") << "heron" << "heron" << "已选择" << "选择" << "";
        // A tier chosen while another is still active shows 下一手生效 on the chosen option. The note
        // then names the tier this hand keeps using.
        QTest::newRow("heronx chosen in a hand") << "heronx" << "heron" << "选择" << "下一手生效" << "本手继续使用普通档";
        QTest::newRow("heron chosen in a hand") << "heron" << "heronx" << "下一手生效" << "选择" << "本手继续使用强力档";
    }
    void adviceModelBadges()
    {
        QFETCH(QString, pending);
        model().set("selectedAdviceModel", FETCHED(QString, selected));
        model().set("activeAdviceModel", FETCHED(QString, active));
        load("AdviceModelCard { width: 360 }");
        // Finds the "optionBadge" child inside the named option and returns its text.
        auto badge = [&](const char *option) {
            return ViewHarness::text(ViewHarness::within(item(QString::fromLatin1(option)), "optionBadge"));
        };
        QTEST(badge("adviceOption_heron"), "heronBadge");
        QTEST(badge("adviceOption_heronx"), "heronxBadge");
        QCOMPARE(shown("adviceModelPending"), !pending.isEmpty());
        if (!pending.isEmpty())
            QCOMPARE(text("adviceModelPending"), pending);
    }

    void adviceModelTapsAndLabel()
    {
        load("AdviceModelCard { width: 360 }");
        QObject *heron = find("adviceOption_heron");
        // The name read from the Accessible attached property joins the tier's label, its
        // description and its badge text.
        QCOMPARE(ViewHarness::attached(heron, "Accessible.name").toString(), QString("AI 档位 普通，响应更快，适合日常对局，已选择"));
        m_view->tap(item("adviceOption_heron"));
        // Tapping the tier that is already selected still calls selectAdviceModel, exactly once.
        QCOMPARE(model().calls, QStringList{"selectAdviceModel(heron)"});
        // Once sessionID is non-empty, a tap on the other tier leaves its badge at 下一手生效.
        model().set("sessionID", "s1");
        m_view->tap(item("adviceOption_heronx"));
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("adviceOption_heronx"), "optionBadge")), QString("下一手生效"));
    }

    // --- Game page ----------------------------------------------------------------------

    void gamePageCards_data()
    {
        // "guide" names the one guide card expected to show, or is empty for none. "requirements"
        // is the number of requirement rows that are visible.
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<bool>("blockDone");
        QTest::addColumn<bool>("stripDone");
        QTest::addColumn<QString>("guide");
        QTest::addColumn<bool>("squid");
        QTest::addColumn<int>("requirements");
        QTest::newRow("wpk, overlay off") << "wpk" << false << false << false << "" << true << 3;
        QTest::newRow("wpk, overlay on") << "wpk" << true << false << false << "pipGuideCard" << true << 3;
        // With the block guide done on aa, no guide card shows and one requirement row fewer is
        // visible (2 instead of 3).
        QTest::newRow("aa, guide done") << "aa" << true << true << false << "" << true << 2;
        // ypk and hh pages use the strip guide and hide the squid settings card.
        QTest::newRow("ypk strip guide") << "ypk" << true << false << false << "pipStripGuideCard" << false << 3;
        QTest::newRow("hh strip done") << "hh" << true << false << true << "" << false << 3;
    }
    void gamePageCards()
    {
        QFETCH(QString, platform);
        QFETCH(QString, guide);
        model().set("platform", platform);
        model().set("pipActive", FETCHED(bool, pip));
        model().set("pipGuideDone", FETCHED(bool, blockDone));
        model().set("pipStripGuideDone", FETCHED(bool, stripDone));
        // wpk and aa carry holdem and the others pineapple, so the loaded game always matches the
        // row's platform.
        const QString game = platform == "wpk" || platform == "aa" ? "holdem" : "pineapple";
        auto &view = load(QStringLiteral("GamePageView { gameID: \"%1\"; starter: BroadcastStarter {} }").arg(game));
        QCOMPARE(shown("pipGuideCard"), guide == "pipGuideCard");
        QCOMPARE(shown("pipStripGuideCard"), guide == "pipStripGuideCard");
        QTEST(shown("squidSettingsCard"), "squid");
        QVERIFY(shown("platformCard"));
        // all() may return hidden rows, so only the shown ones are counted.
        int rows = 0;
        for (QQuickItem *row : view.all("requirementRow"))
            rows += ViewHarness::shown(row) ? 1 : 0;
        QTEST(rows, "requirements");
        // The setup card is one accessibility container; its rows stay reachable inside it.
        QCOMPARE(ViewHarness::attached(find("setupCard"), "Accessible.role").toInt(), int(QAccessible::Grouping));
        QCOMPARE(text("navTitle"), game == "holdem" ? QString("德州扑克") : QString("大菠萝"));
    }

    void gamePageNotOpen()
    {
        // pineapple's platforms are left out of the open set. The page then has no title and no
        // platform card, but it keeps its control card.
        m_fakes.setOpenPlatforms({"wpk", "aa"});
        load("GamePageView { gameID: \"pineapple\"; starter: BroadcastStarter {} }");
        QCOMPARE(text("navTitle"), QString());
        QVERIFY(!shown("platformCard"));
        QVERIFY(shown("controlCard"));
    }

    // The page's game follows the open set while the page is up.
    void gamePageFollowsTheOpenSet()
    {
        model().set("platform", "ypk");
        load("GamePageView { gameID: \"pineapple\"; starter: BroadcastStarter {} }");
        QVERIFY(shown("platformRow_hh"));
        // Opening ypk while the page is up swaps the hh row for the ypk row and shortens the
        // intro.
        m_fakes.setOpenPlatforms({"wpk", "aa", "ypk"});
        // Lets the bindings on the open set update before the checks.
        m_view->settle();
        QVERIFY(shown("platformRow_ypk"));
        QVERIFY(!shown("platformRow_hh"));
        QCOMPARE(text("platformIntro"), QString("你要识别的牌局 App。"));
        QCOMPARE(text("navTitle"), QString("大菠萝"));
        // Closing ypk again takes the pineapple game away from the page, together with its title
        // and platform card.
        m_fakes.setOpenPlatforms({"wpk", "aa"});
        m_view->settle();
        QCOMPARE(text("navTitle"), QString());
        QVERIFY(!shown("platformCard"));
    }

    void controlCard_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<QString>("step1");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("toggle");
        QTest::newRow("idle") << false << false << "开始录屏" << "开始" << "开启";
        QTest::newRow("broadcasting, overlay on") << true << true << "停止录屏" << "停止" << "关闭";
    }
    void controlCard()
    {
        // "broadcasting" is also needed for the detail text, which is not a column, so it is
        // fetched into a local.
        QFETCH(bool, broadcasting);
        model().set("broadcasting", broadcasting);
        model().set("pipActive", FETCHED(bool, pip));
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        auto stepText = [&](const char *step, const char *part) {
            return ViewHarness::text(ViewHarness::within(ViewHarness::within(item(QString::fromLatin1(step)), "stepText"), QString::fromLatin1(part)));
        };
        QTEST(stepText("step1", "title"), "step1");
        QCOMPARE(stepText("step1", "detail"), broadcasting ? QString("在弹出的系统窗口里点「停止直播」") : QString("点按钮 → 选「Tavrin」→ 开始直播"));
        QCOMPARE(stepText("step2", "title"), QString("切到 WePoker"));
        QTEST(text("recordButton"), "record");
        QTEST(text("overlayToggle"), "toggle");
        // The BroadcastStarter declared in the QML is read back from the root. trigger() counts
        // its starts, so one tap gives 1.
        auto *starter = m_view->root()->property("starter").value<BroadcastStarter *>();
        m_view->tap(item("recordButton"));
        QCOMPARE(starter->trigger(), 1);
    }

    void overlayToggle_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("inactive: start") << false << QStringList{"open()"};
        QTest::newRow("active: stop") << true << QStringList{"stop()"};
    }
    void overlayToggle()
    {
        // The overlay double's state is set before load. A tap then records open() when the
        // overlay is inactive and stop() when it is active.
        m_fakes.hud.isActive = FETCHED(bool, active);
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        m_view->tap(item("overlayToggle"));
        QTEST(m_fakes.hud.calls, "calls");
    }

    // Both buttons of the control card frame their label 64 by 36 and pad it further in their
    // own style, so the overlay toggle is no smaller than the record button.
    void controlButtonFrames_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("record") << "recordButton";
        QTest::newRow("overlay toggle") << "overlayToggle";
    }
    void controlButtonFrames()
    {
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        QQuickItem *button = item(FETCHED(QString, button));
        auto *label = button->property("contentItem").value<QQuickItem *>();
        QCOMPARE(QSizeF(label->width(), label->height()), QSizeF(64, 36));
        const qreal padding = button->property("leftPadding").toReal() + button->property("rightPadding").toReal();
        QVERIFY(padding > 0);
        // With 64 by 36 for the label, a left and right padding of 12 each would give a width of
        // 88. The height adds the top and bottom padding in the same way.
        QCOMPARE(button->width(), 64 + padding);
        QCOMPARE(button->height(), 36 + button->property("topPadding").toReal() + button->property("bottomPadding").toReal());
    }

    // The guide cards at the window's smallest width: the header wraps inside the card, and no
    // text leaves it or overlaps another.
    void guideCardsAtTheNarrowestWidth_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("card");
        QTest::newRow("block") << "wpk" << "pipGuideCard";
        QTest::newRow("strip") << "ypk" << "pipStripGuideCard";
    }
    void guideCardsAtTheNarrowestWidth()
    {
        QFETCH(QString, platform);
        model().set("platform", platform);
        model().set("pipActive", true);
        const QString game = platform == "wpk" ? "holdem" : "pineapple";
        // A fresh harness on the same engine lets this test choose its own window size, 320 wide.
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->load(QStringLiteral("GamePageView { gameID: \"%1\"; starter: BroadcastStarter {} }").arg(game), 320, 2400));
        m_view->window()->grabWindow(); // lay out
        // shownItem picks the visible instance of the card.
        QQuickItem *card = shownItem(FETCHED(QString, card));
        QVERIFY(card);
        // The faults are joined into one string, so a failure prints every fault, not only the
        // first.
        QCOMPARE(ViewHarness::textLayoutFaults(card).join('\n'), QString());
    }

    void guideButtonsFinish()
    {
        model().set("pipActive", true);
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        QCOMPARE(text("minimizedPill"), QString("待完成"));
        model().set("pipMinimized", true);
        // The pill's text follows pipMinimized while the page is up.
        QCOMPARE(text("minimizedPill"), QString("✓ 已完成"));
        m_view->tap(item("blockGuideDone"));
        // The done button of the block guide calls finishPipGuide() and nothing else.
        QCOMPARE(model().calls, QStringList{"finishPipGuide()"});
    }

    void adviceCard_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<bool>("cardShown");
        QTest::newRow("development") << "development" << "加注 2/3 池" << true;
        // A missing key behaves like "development": the card shows. "production" hides it, and so
        // does an empty advice.
        QTest::newRow("key absent") << "" << "加注" << true;
        QTest::newRow("production") << "production" << "加注" << false;
        QTest::newRow("no advice") << "development" << "" << false;
    }
    void adviceCard()
    {
        QFETCH(QString, environment);
        if (environment.isEmpty())
            m_fakes.info.remove("TavrinEnvironment");
        else
            m_fakes.info["TavrinEnvironment"] = environment;
        // Pushes the edited info dictionary into the doubles before the page is loaded.
        m_fakes.applyInfo();
        model().set("advice", FETCHED(QString, advice));
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        QTEST(shown("adviceCard"), "cardShown");
        // The transport line stays hidden in every row.
        QVERIFY(!shown("adviceTransport"));
    }

    void exampleSheetFollowsPlatform()
    {
        model().set("platform", "aa");
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        m_view->tap(item("showExampleButton"));
        QTRY_VERIFY(shown("exampleTitle"));
        QCOMPARE(text("exampleTitle"), QString("AaPoker 牌桌设置示例"));
        // The title follows a platform change while the sheet is open.
        model().set("platform", "wpk");
        QCOMPARE(text("exampleTitle"), QString("WePoker 牌桌设置示例"));
        m_view->tap(item("exampleDone"));
        // The flag clears at once, but the sheet's items leave later, hence the retried check
        // below.
        QCOMPARE(m_view->root()->property("showDisplayProfileExample").toBool(), false);
        QTRY_VERIFY(!item("exampleTitle"));
    }

    // The rows feed examplePicturesShow further down, because Qt Test pairs a _data slot with its
    // test by name.
    void examplePicturesShow_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("AaPoker") << "aa";
        QTest::newRow("WePoker") << "wpk";
    }

    // Each picture keeps its aspect and at most its own size, also in a wide window.
    void examplePicturesKeepTheirSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("natural");
        QTest::newRow("phone") << 390 << false;
        QTest::newRow("wide window") << 1200 << true;
    }
    void examplePicturesKeepTheirSize()
    {
        QFETCH(int, width);
        // The harness is rebuilt so that the window can take the row's width.
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", width, 900));
        m_view->tap(item("showExampleButton"));
        QTRY_VERIFY(shown("exampleTitle"));
        for (const char *column : {"exampleDefault", "exampleRequired"}) {
            QQuickItem *picture = ViewHarness::within(find(QString::fromLatin1(column)), "exampleImage");
            QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
                        // "natural" is true only in the wide window, where the picture is checked
                        // against its own size.
                        const QString fault = pictureSizeFault(picture, FETCHED(bool, natural));
            QVERIFY2(fault.isEmpty(), qPrintable(QLatin1String(column) + QStringLiteral(": ") + fault));
        }
    }

    // The sheet scrolls where the window is shorter than its content: in a landscape window or
    // on a small phone the mouse wheel brings the entry text into view, whole.
    void exampleEntryComesIntoView_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("landscape window") << QSize(1200, 600);
        QTest::newRow("small phone") << QSize(320, 568);
    }
    void exampleEntryComesIntoView()
    {
        QFETCH(QSize, window);
        m_view = std::make_unique<ViewHarness>(*m_engine);
        QVERIFY(m_view->load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", window.width(),
                             window.height()));
        m_view->tap(item("showExampleButton"));
        QTRY_VERIFY(shown("exampleTitle"));
        QTRY_COMPARE(ViewHarness::within(item("exampleDefault"), "exampleImage")->property("status").toInt(), 1);
        // Retried until wheeledIntoView reports the entry as wholly inside the scroll area.
        QTRY_VERIFY(wheeledIntoView(item("exampleEntry"), item("exampleScroll")));
    }

    // The rounded-corner mask covers only the corners: inside its frame each picture shows.
    void examplePicturesShow()
    {
        model().set("platform", FETCHED(QString, platform));
        load("GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }");
        m_view->tap(item("showExampleButton"));
        QTRY_VERIFY(shown("exampleTitle"));
        for (const char *column : {"exampleDefault", "exampleRequired"}) {
            QQuickItem *picture = ViewHarness::within(find(QString::fromLatin1(column)), "exampleImage");
            QVERIFY(picture);
            QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
            // Wait for the sheet to come to rest (the same place two looks apart), then read
            // the drawn pixels.
            QRectF frame;
            // Compares the picture's scene rectangle with the one seen at the previous call and
            // keeps the new one. The first call compares against an empty QRectF and so fails
            // unless the frame is empty, which means two equal looks in a row are needed.
            const auto atRest = [&] {
                const QRectF now = picture->mapRectToScene(picture->boundingRect());
                const bool same = now == frame;
                frame = now;
                return same;
            };
            QTRY_VERIFY(atRest());
            const QImage drawn = m_view->window()->grabWindow();
            // Insets the frame by 24 px on each side to keep the rounded corners out of the
            // sample, then clips it to the grabbed image. A 200 by 150 frame, for example, gives
            // 152 by 102.
            const QRect inside = frame.toAlignedRect().adjusted(24, 24, -24, -24) & drawn.rect();
            // At least 21 px must remain on each axis, or the sample would say little.
            QVERIFY2(inside.width() > 20 && inside.height() > 20, column);
            int background = 0;
            // Every second pixel in both directions is tested against the sheet's background
            // colour.
            for (int y = inside.top(); y <= inside.bottom(); y += 2)
                for (int x = inside.left(); x <= inside.right(); x += 2)
                    background += sameColor(drawn.pixelColor(x, y), rgb(11 / 255.0, 9 / 255.0, 7 / 255.0)) ? 1 : 0;
            // Counts the pixels the loops visit. For 152 by 102 that is 76 times 51, which gives
            // 3876.
            const int samples = ((inside.width() + 1) / 2) * ((inside.height() + 1) / 2);
            // The test fails when a tenth or more of the samples match the background, for example
            // 387 or more of 3876.
            QVERIFY2(background < samples / 10, qPrintable(QStringLiteral("%1: %2 of %3 samples are background")
                                                               .arg(QLatin1String(column)).arg(background).arg(samples)));
        }
    }
};

QTEST_MAIN(ViewsGameTest)
#include "tst_viewsgame.moc"
