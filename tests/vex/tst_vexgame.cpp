// The Vex game page and its cards, offscreen, against the test doubles of the model and the
// overlay controller: what the user sees in each state and what each tap calls.

#include "BroadcastPickerView.h"
#include "Clock.h"
#include "TestClock.h"
#include "VexSuite.h"

#include <QAccessible>
#include <QQuickItem>
#include <QPointer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// Links the statically built QML plugins so the page and card types resolve in `load`.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

namespace {

// `%1` takes the game ID. Each page gets its own BroadcastStarter, which `starter()` reads back to
// count triggers and force the manual row.
const char *kPage = "VexGamePageView { gameID: \"%1\"; starter: BroadcastStarter {} }";

QString pageFor(const QString &gameID) { return QString::fromLatin1(kPage).arg(gameID); }

// Wraps a kind string as the map the model exposes for `uplinkState`.
QVariantMap uplink(const QString &kind) { return {{"kind", kind}}; }

} // namespace

class VexGameTest final : public VexSuite
{
    Q_OBJECT

private:
    // Defaults to a 3200-high window so the whole column fits without scrolling, and settles
    // before returning so callers see the final bindings.
    VexHarness &load(const QString &qml, int width = 390, int height = 3200)
    {
        VexSuite::load(qml, width, height).settle();
        return *m_view;
    }
    // The first item of that name that is on screen (a two-layout row keeps both layouts).
    QQuickItem *item(const QString &name, QQuickItem *within = nullptr) { return shownItem(name, within); }
    // "Shown" means an on-screen item of that name exists; a hidden item counts as absent.
    bool shown(const QString &name) { return item(name) != nullptr; }
    QString text(const QString &name, QQuickItem *within = nullptr) { return ViewHarness::text(item(name, within)); }
    QString accessibleName(QQuickItem *item) { return ViewHarness::attached(item, "Accessible.name").toString(); }
    BroadcastStarter *starter() { return m_view->root()->property("starter").value<BroadcastStarter *>(); }
    // Moves the view so the bottom of its content meets the bottom of the flickable.
    static void scrollToEnd(QQuickItem *flickable)
    {
        flickable->setProperty("contentY", flickable->property("contentHeight").toDouble() - flickable->height());
    }
    // If the target is null, QVERIFY records the failure and returns from this helper only, before
    // the harness is asked to tap it.
    void tap(QQuickItem *target)
    {
        QVERIFY(target);
        m_view->tap(target);
        m_view->settle();
    }

private slots:
    void init()
    {
        // Each test starts from reset fakes, an idle uplink and no binding, so
        // connection-dependent rows begin in their neutral state.
        reset();
        model().set("uplinkState", uplink("idle"));
        model().set("bindingPlatform", "");
        model().set("bindingError", "");
    }

    // --- Page sections ------------------------------------------------------------------

    void sections_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<bool>("blockDone");
        QTest::addColumn<bool>("stripDone");
        QTest::addColumn<QString>("guide");
        // The guide column names the guide card expected on screen; an empty string means no guide
        // card at all.
        QTest::newRow("wpk, overlay off") << "wpk" << false << false << false << "";
        QTest::newRow("wpk, overlay on") << "wpk" << true << false << false << "pipGuideCard";
        QTest::newRow("wpk, guide done") << "wpk" << true << true << false << "";
        // AA uses the block guide although its strip guide is marked done, because the strip flag
        // does not apply to it.
        QTest::newRow("aa, overlay on") << "aa" << true << false << true << "pipGuideCard";
        QTest::newRow("ypk, overlay on") << "ypk" << true << false << false << "pipStripGuideCard";
        QTest::newRow("ypk, overlay off") << "ypk" << false << false << false << "";
        // HH takes the strip guide, so the strip being done hides every guide even though the
        // block guide is not done.
        QTest::newRow("hh, strip done, block not") << "hh" << true << false << true << "";
    }
    void sections()
    {
        QFETCH(QString, platform);
        QFETCH(QString, guide);
        model().set("platform", platform);
        model().set("pipActive", FETCHED(bool, pip));
        model().set("pipGuideDone", FETCHED(bool, blockDone));
        model().set("pipStripGuideDone", FETCHED(bool, stripDone));
        // WPK and AA belong to the hold'em page and the others to pineapple, so each row's
        // platform is open for the page it loads.
        const QString game = platform == "wpk" || platform == "aa" ? "holdem" : "pineapple";
        load(pageFor(game));

        QCOMPARE(m_view->root()->property("title").toString(), game == "holdem" ? QString("德州扑克") : QString("大菠萝"));
        QCOMPARE(text("vexNavigationTitle"), m_view->root()->property("title").toString());
        QCOMPARE(shown("pipGuideCard"), guide == "pipGuideCard");
        QCOMPARE(shown("pipStripGuideCard"), guide == "pipStripGuideCard");
        // The squid settings card appears only for WPK and AA.
        QCOMPARE(shown("vexSquidSettingsCard"), platform == "wpk" || platform == "aa");
        // Column order: platform, setup, control, guide (when shown), advice model, feedback.
        QList<QQuickItem *> order{item("platformCard"), item("setupCard"), item("controlCard")};
        if (!guide.isEmpty())
            order << item(guide);
        order << item("adviceModelCard") << item("feedbackEntry");
        // Each section must sit strictly lower in the scene than the one before it; starting from
        // −1 lets the first section sit at y 0.
        qreal last = -1;
        for (QQuickItem *section : order) {
            QVERIFY(section);
            const qreal y = section->mapToScene({0, 0}).y();
            QVERIFY(y > last);
            last = y;
        }
        QVERIFY(shown("actionBar"));
    }

    void gameNotOpen()
    {
        // Only WPK and AA are open, so the pineapple page has no platform of its own.
        m_fakes.setOpenPlatforms({"wpk", "aa"});
        load(pageFor("pineapple"));
        // With its game not open, the page has an empty title and no platform card, but the other
        // sections still show.
        QCOMPARE(m_view->root()->property("title").toString(), QString());
        QVERIFY(!shown("platformCard"));
        for (const char *section : {"setupCard", "controlCard", "adviceModelCard", "feedbackEntry", "actionBar"})
            QVERIFY2(shown(QString::fromLatin1(section)), section);
    }

    // --- Recording control card ---------------------------------------------------------

    void steps_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("step1Title");
        QTest::addColumn<QString>("step1Hint");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("step2Title");
        QTest::addColumn<QString>("step3Title");
        QTest::addColumn<QString>("overlayButton");
        QTest::addColumn<QString>("overlayTone");
        QTest::addColumn<QString>("overlayName");
        QTest::newRow("idle") << false << false << "Tavrin" << "wpk"
                              << "开始系统录屏" << "点底部「开始录屏」→ 选「Tavrin」→ 开始直播" << "未录屏"
                              << "切到 WePoker" << "悬浮窗未开启" << "开启" << "info" << "开启悬浮窗";
        QTest::newRow("recording with the overlay") << true << true << "Tavrin" << "aa"
                              << "系统录屏已开启" << "停止时点底部「停止录屏」，在系统窗口里点「停止直播」" << "录屏中"
                              << "切到 AaPoker" << "悬浮窗已开启" << "关闭" << "" << "关闭悬浮窗";
        // Without a display name, the hint keeps its empty quotes rather than falling back to
        // another name.
        QTest::newRow("no display name") << false << true << "" << "ypk"
                              << "开始系统录屏" << "点底部「开始录屏」→ 选「」→ 开始直播" << "未录屏"
                              << "切到 鱼扑克" << "悬浮窗已开启" << "关闭" << "" << "关闭悬浮窗";
        // An unknown key "zz" appears verbatim in the switch step's title.
        QTest::newRow("platform not in the catalogue") << false << false << "Tavrin" << "zz"
                              << "开始系统录屏" << "点底部「开始录屏」→ 选「Tavrin」→ 开始直播" << "未录屏"
                              << "切到 zz" << "悬浮窗未开启" << "开启" << "info" << "开启悬浮窗";
    }
    void steps()
    {
        QFETCH(bool, broadcasting);
        QFETCH(bool, pip);
        QFETCH(QString, displayName);
        // An empty display name removes the key instead of storing an empty string, so the page
        // sees it as absent.
        if (displayName.isEmpty())
            m_fakes.info.remove("CFBundleDisplayName");
        else
            m_fakes.info["CFBundleDisplayName"] = displayName;
        // Pushes the edited info dictionary into the fakes before the page loads.
        m_fakes.applyInfo();
        model().set("broadcasting", broadcasting);
        model().set("pipActive", pip);
        model().set("platform", FETCHED(QString, platform));
        load(pageFor("holdem"));

        QQuickItem *step1 = item("recordingStep");
        QQuickItem *step2 = item("switchStep");
        QQuickItem *step3 = item("overlayStep");
        QTEST(text("stepTitle", step1), "step1Title");
        QTEST(text("stepHint", step1), "step1Hint");
        QTEST(text("tagText", step1), "tag");
        QCOMPARE(item("recordingTag")->property("tone").toString(), broadcasting ? QString("success") : QString("neutral"));
        QTEST(text("stepTitle", step2), "step2Title");
        QCOMPARE(text("stepHint", step2), QString("本 App 在后台继续上传画面，建议显示在悬浮窗"));
        QTEST(text("stepTitle", step3), "step3Title");
        QCOMPARE(text("stepHint", step3), QString("悬浮窗只显示服务器给的建议与状态"));
        // Badges: step 1 follows the broadcast, step 3 the overlay; step 2 always shows its 2.
        QCOMPARE(item("stepCheck", step1) != nullptr, broadcasting);
        // Step 3's check mark follows the model's `pipActive`, while step 1's follows
        // broadcasting.
        QCOMPARE(item("stepCheck", step3) != nullptr, pip);
        QVERIFY(!item("stepCheck", step2));
        QCOMPARE(text("stepNumber", step2), QString("2"));
        QQuickItem *button = item("overlayButton");
        QTEST(button->property("text").toString(), "overlayButton");
        QTEST(button->property("tone").toString(), "overlayTone");
        QTEST(accessibleName(button), "overlayName");
    }

    // The overlay button asks the controller, whatever the model says at that moment.
    void overlayButtonActsOnTheController_data()
    {
        QTest::addColumn<bool>("controllerActive");
        QTest::addColumn<bool>("modelActive");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("inactive: start") << false << false << QStringList{"applyDesired(打开悬浮窗, desired=1)"};
        QTest::newRow("active: stop") << true << true << QStringList{"stop()"};
        QTest::newRow("model behind, controller active") << true << false << QStringList{"stop()"};
        QTest::newRow("model behind, controller stopped") << false << true << QStringList{"applyDesired(打开悬浮窗, desired=1)"};
    }
    void overlayButtonActsOnTheController()
    {
        // The controller and the model are set separately; the rows where they disagree show that
        // the call follows the controller.
        m_fakes.hud.isActive = FETCHED(bool, controllerActive);
        model().set("pipActive", FETCHED(bool, modelActive));
        load(pageFor("holdem"));
        tap(item("overlayButton"));
        QTEST(m_fakes.hud.calls, "calls");
        // The overlay button makes no call on the model.
        QVERIFY(model().calls.isEmpty());
    }

    void connectionRow_data()
    {
        QTest::addColumn<QString>("uplink");
        QTest::addColumn<QString>("bindingPlatform");
        QTest::addColumn<QString>("bindingError");
        QTest::addColumn<QString>("tagText");
        QTest::addColumn<QString>("tone");
        QTest::newRow("idle") << "idle" << "" << "" << "云识别未连接" << "neutral";
        QTest::newRow("streaming") << "streaming" << "" << "" << "云识别已连接" << "success";
        QTest::newRow("handshaking") << "handshaking" << "" << "" << "连接中" << "info";
        QTest::newRow("retrying") << "retrying" << "" << "" << "断开重连中" << "warning";
        // A non-empty binding platform takes precedence over the uplink state, even a failed
        // uplink with a binding error.
        QTest::newRow("binding beats streaming") << "streaming" << "wpk" << "" << "正在绑定设备" << "info";
        QTest::newRow("binding beats a failure") << "failed" << "wpk" << "机器已绑定" << "正在绑定设备" << "info";
        // A binding error with no binding in progress shows the error tag.
        QTest::newRow("binding failed") << "failed" << "" << "机器已绑定" << "设备绑定失败" << "error";
    }
    void connectionRow()
    {
        QFETCH(QString, tagText);
        model().set("uplinkState", uplink(FETCHED(QString, uplink)));
        model().set("bindingPlatform", FETCHED(QString, bindingPlatform));
        model().set("bindingError", FETCHED(QString, bindingError));
        load(pageFor("holdem"));
        QQuickItem *tag = item("connectionTag", item("connectionRow"));
        QCOMPARE(tag->property("text").toString(), tagText);
        QTEST(tag->property("tone").toString(), "tone");
        // The row's accessible name is a fixed prefix followed by the tag text.
        QCOMPARE(accessibleName(item("connectionRow")), "云识别，" + tagText);
        // The action bar's second line reads the same tag.
        QCOMPARE(text("labelText", item("summaryConnection")), tagText);
    }

    void manualRowAfterAFailedPress()
    {
        load(pageFor("holdem"));
        QVERIFY(!shown("broadcastManualRow"));
        // Simulates a press that needs a manual tap; the manual row then appears inside the
        // control card.
        starter()->requireManualTap();
        m_view->settle();
        QVERIFY(shown("broadcastManualRow"));
        QVERIFY(item("controlCard")->isAncestorOf(item("broadcastManualRow")));
    }

    // --- Step row layouts -------------------------------------------------------------

    void stepRowLayouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("390 pt") << 390 << true;
        QTest::newRow("320 pt") << 320 << false;
    }
    void stepRowLayouts()
    {
        QFETCH(bool, wide);
        // At 390 the step row lays out side by side, at 320 it stacks.
        load(pageFor("holdem"), FETCHED(int, width));
        QQuickItem *row = item("overlayStep");
        QCOMPARE(row->property("wide").toBool(), wide);
        QQuickItem *title = item("stepTitle", row);
        QQuickItem *button = item("overlayButton", row);
        if (wide) {
            // Side by side: the button right of the texts, the texts at least 150 wide.
            QVERIFY(button->mapToScene({0, 0}).x() >= title->mapToScene({title->width(), 0}).x());
            QVERIFY(title->width() >= 150);
        } else {
            // Stacked: the button under the texts.
            QVERIFY(button->mapToScene({0, 0}).y() > title->mapToScene({0, title->height()}).y());
        }
    }

    // --- Guide cards --------------------------------------------------------------------

    void blockGuide()
    {
        model().set("pipActive", true);
        load(pageFor("holdem"));
        QQuickItem *card = item("pipGuideCard");
        QCOMPARE(text("cardTitleText", card), QString("第一次用：把悬浮窗变小，放到右下角"));
        QCOMPARE(text("tagText", item("minimizedTag")), QString("待完成"));
        QVERIFY(!item("stepCheck", item("minimizeStep")));
        // Minimising is reported by the model and flips the tag to done with a check mark, with no
        // tap on the card.
        model().set("pipMinimized", true);
        m_view->settle();
        QCOMPARE(text("tagText", item("minimizedTag")), QString("已完成"));
        QCOMPARE(item("minimizedTag")->property("tone").toString(), QString("success"));
        QVERIFY(item("stepCheck", item("minimizeStep")));
        QCOMPARE(text("guideFootnote", card), QString("大小和位置系统都会记住，只需要做一次"));
        // Confirming does not wait for the minimising step.
        model().set("pipMinimized", false);
        tap(item("guideConfirmButton", card));
        QCOMPARE(model().calls, QStringList{"finishPipGuide()"});
    }

    void stripGuide()
    {
        model().set("platform", "hh");
        model().set("pipActive", true);
        load(pageFor("pineapple"));
        QQuickItem *card = item("pipStripGuideCard");
        QCOMPARE(text("cardTitleText", card), QString("第一次用：把悬浮条拖到屏幕最上边"));
        QCOMPARE(text("stepHint", card), QString("放在顶部不挡牌；放好后点右边的按钮"));
        QCOMPARE(text("guideFootnote", card), QString("位置系统会记住，只需要做一次"));
        tap(item("guideConfirmButton", card));
        QCOMPARE(model().calls, QStringList{"finishPipStripGuide()"});
        // The card disappears only once the model reports the strip guide as done, not on the tap
        // itself.
        model().set("pipStripGuideDone", true);
        m_view->settle();
        QVERIFY(!shown("pipStripGuideCard"));
    }

    // --- Setup card and example sheet -------------------------------------------------

    void setupCard_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QStringList>("labels");
        // This intro and row set are the fallback for every key but "aa": WPK, YPK, HH and unknown
        // keys all use it.
        const QString wePoker = "请按示例完成 WePoker 牌桌设置。录屏后会自动检查；若设置不符合要求，悬浮窗会及时提醒，调整完成后自动恢复。";
        const QStringList weRows{"记分牌显示单位", "牌面设置", "桌面风格"};
        QTest::newRow("aa") << "aa" << "当前设置要求 · AaPoker" << "请按示例完成 AaPoker 牌桌设置。"
                            << QStringList{"牌面设置", "桌布设置"};
        QTest::newRow("wpk") << "wpk" << "当前设置要求 · WePoker" << wePoker << weRows;
        QTest::newRow("ypk") << "ypk" << "当前设置要求 · 鱼扑克" << wePoker << weRows;
        QTest::newRow("hh") << "hh" << "当前设置要求 · HH 菠萝" << wePoker << weRows;
        QTest::newRow("unknown key") << "zz" << "当前设置要求 · zz" << wePoker << weRows;
        // Key matching is case-sensitive: "AA" falls back to the default intro, and the tag shows
        // the raw key.
        QTest::newRow("upper case") << "AA" << "当前设置要求 · AA" << wePoker << weRows;
    }
    void setupCard()
    {
        model().set("platform", FETCHED(QString, platform));
        load(pageFor("holdem"));
        QQuickItem *card = item("setupCard");
        // One accessibility container; its rows and button stay reachable inside it.
        QCOMPARE(ViewHarness::attached(card, "Accessible.role").toInt(), int(QAccessible::Grouping));
        QTEST(text("tagText", item("requirementTag")), "tag");
        QTEST(text("requirementIntro"), "intro");
        QStringList labels;
        // `all` may return labels in other cards or hidden ones, so only visible labels inside
        // this card are kept.
        for (QQuickItem *label : m_view->all("requirementLabel"))
            if (card->isAncestorOf(label) && ViewHarness::shown(label))
                labels << ViewHarness::text(label);
        QTEST(labels, "labels");
    }

    // "查看示例": its icon and its label share one centre line, the button's own.
    void exampleButtonCentresItsIcon()
    {
        load(pageFor("holdem"), 390, 844);
        // Rendering a frame forces the layout to run before positions are measured.
        m_view->window()->grabWindow(); // lay out
        QQuickItem *button = item("exampleButton");
        auto middle = [](QQuickItem *i) { return i->mapToScene(QPointF(0, i->height() / 2)).y(); };
        QQuickItem *symbol = ViewHarness::within(button, "labelSymbol");
        QQuickItem *label = ViewHarness::within(button, "labelText");
        QVERIFY(symbol && label);
        QCOMPARE(label->property("lineCount").toInt(), 1);
        const QString where = QStringLiteral("button %1, label %2, icon %3").arg(middle(button)).arg(middle(label)).arg(middle(symbol));
        // Centres are compared in scene coordinates within 0.5 points, for both label to button
        // and icon to label.
        QVERIFY2(std::abs(middle(label) - middle(button)) < 0.5, qPrintable(where));
        QVERIFY2(std::abs(middle(symbol) - middle(label)) < 0.5, qPrintable(where));
    }

    void exampleSheet_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("defaultImage");
        QTest::addColumn<QString>("defaultLabel");
        QTest::addColumn<QString>("requiredImage");
        QTest::addColumn<QString>("instructionsStart");
        QTest::newRow("aa") << "aa" << "AaPoker 牌桌设置示例" << "AATableSettingsDefault"
                            << "AaPoker 默认牌桌设置：经典桌布——需要改成浅绿" << "AATableSettingsExample"
                            << "入口：牌局内菜单 → 个性设置 → 房间设置。";
        QTest::newRow("wpk") << "wpk" << "WePoker 牌桌设置示例" << "TableSettingsDefault"
                             << "WePoker 默认牌桌设置：经典绿桌面、双色牌面——两处都需要修改" << "TableSettingsExample"
                             << "入口：牌局界面左上角菜单 → 桌面设置。";
        // A leading blank stops " aa" from matching, so it gets the default example title and
        // images.
        QTest::newRow("aa with a blank") << " aa" << "WePoker 牌桌设置示例" << "TableSettingsDefault"
                             << "WePoker 默认牌桌设置：经典绿桌面、双色牌面——两处都需要修改" << "TableSettingsExample"
                             << "入口：牌局界面左上角菜单 → 桌面设置。";
    }
    void exampleSheet()
    {
        model().set("platform", FETCHED(QString, platform));
        load(pageFor("holdem"), 390, 844);
        QObject *sheet = m_view->find("exampleSheet");
        // The sheet already exists before the tap and is merely invisible.
        QVERIFY(!sheet->property("visible").toBool());
        tap(item("exampleButton"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(m_view->root()->property("showExample").toBool());
        QTEST(text("vexNavigationTitle", item("exampleBar")), "title");
        QQuickItem *left = item("exampleImage", item("exampleDefault"));
        QQuickItem *right = item("exampleImage", item("exampleRequired"));
        QFETCH(QString, defaultImage);
        QFETCH(QString, requiredImage);
        // The image sources must end in the shared Views assets path plus the expected name.
        QVERIFY(left->property("source").toString().endsWith("/Tavrin/Views/Assets/" + defaultImage + ".png"));
        QVERIFY(right->property("source").toString().endsWith("/Tavrin/Views/Assets/" + requiredImage + ".png"));
        // Both pictures load from the default edition's files and share the row equally.
        QTRY_COMPARE(left->property("status").toInt(), 1 /* Image.Ready */);
        QTRY_COMPARE(right->property("status").toInt(), 1);
        QVERIFY(left->height() > 0 && right->height() > 0);
        // Both pictures share the row equally: their widths differ by less than one point.
        QVERIFY(qAbs(left->width() - right->width()) < 1);
        QTEST(accessibleName(left), "defaultLabel");
        QFETCH(QString, instructionsStart);
        QVERIFY(text("exampleInstructions").startsWith(instructionsStart));
        tap(item("exampleDone"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(!m_view->root()->property("showExample").toBool());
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
        load(pageFor("holdem"), FETCHED(int, width), 900);
        tap(item("exampleButton"));
        QTRY_VERIFY(m_view->find("exampleSheet")->property("opened").toBool());
        for (const char *column : {"exampleDefault", "exampleRequired"}) {
            QQuickItem *picture = item("exampleImage", item(QString::fromLatin1(column)));
            QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
            m_view->window()->grabWindow(); // lay out
                        // An empty string from `pictureSizeFault` means the picture fits the
                        // expected size; otherwise the text explains why.
                        const QString fault = pictureSizeFault(picture, FETCHED(bool, natural));
            QVERIFY2(fault.isEmpty(), qPrintable(QLatin1String(column) + QStringLiteral(": ") + fault));
        }
    }

    // The sheet scrolls where the window is shorter than its content: in a landscape window or
    // on a small phone the mouse wheel brings the instructions into view, whole.
    void exampleInstructionsComeIntoView_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("landscape window") << QSize(1200, 600);
        QTest::newRow("small phone") << QSize(320, 568);
    }
    void exampleInstructionsComeIntoView()
    {
        QFETCH(QSize, window);
        load(pageFor("holdem"), window.width(), window.height());
        tap(item("exampleButton"));
        QTRY_VERIFY(m_view->find("exampleSheet")->property("opened").toBool());
        QTRY_COMPARE(item("exampleImage", item("exampleDefault"))->property("status").toInt(), 1);
        // The scroll is retried until the wheel has brought the whole instructions block inside
        // the scroll area.
        QTRY_VERIFY(wheeledIntoView(item("exampleInstructions"), item("exampleScroll")));
    }

    // The platform is taken when the sheet opens; Escape or a click beside the sheet closes it
    // like "完成".
    void exampleSheetCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("click outside") << "outside";
    }
    void exampleSheetCloses()
    {
        QFETCH(QString, how);
        model().set("platform", "aa");
        load(pageFor("holdem"), 390, 844);
        QObject *sheet = m_view->find("exampleSheet");
        tap(item("exampleButton"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The platform changes while the sheet is open, but the title stays AA's because the sheet
        // captured the platform when it opened.
        model().set("platform", "wpk");
        m_view->settle();
        QCOMPARE(text("vexNavigationTitle", item("exampleBar")), QString("AaPoker 牌桌设置示例"));
        if (how == "escape") {
            QTest::keyClick(m_view->window(), Qt::Key_Escape);
        } else {
            // The sheet's top is below 20, so a click at y 10 lands outside it.
            QVERIFY(sheet->property("y").toDouble() > 20);
            // (195, 10) is the horizontal middle of the 390-wide window near its top, above the
            // sheet.
            QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, QPoint(195, 10));
        }
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(!m_view->root()->property("showExample").toBool());
        // Opened again, it shows the platform of that moment.
        tap(item("exampleButton"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(text("vexNavigationTitle", item("exampleBar")), QString("WePoker 牌桌设置示例"));
    }

    // --- Platform card ------------------------------------------------------------------

    void platformIntro_data()
    {
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<int>("rows");
        QTest::newRow("two platforms") << QStringList{"wpk", "aa"}
                                       << "选择你要识别的牌局 App。两个平台共用当前账号，切换不用重新登录。" << 2;
        QTest::newRow("one platform") << QStringList{"wpk"} << "你要识别的牌局 App。" << 1;
    }
    void platformIntro()
    {
        m_fakes.setOpenPlatforms(FETCHED(QStringList, open));
        load(pageFor("holdem"));
        QTEST(text("platformIntro"), "intro");
        // Counts how many of the two rows show: 2 when both platforms are open, 1 when only WPK
        // is.
        QTEST(int(shown("platformRow_aa")) + int(shown("platformRow_wpk")), "rows");
    }

    // The page's game follows the open set while the page is up.
    void platformCardFollowsTheOpenSet()
    {
        // YPK on the pineapple page with the default open set shows the HH row.
        model().set("platform", "ypk");
        load(pageFor("pineapple"));
        QVERIFY(shown("platformRow_hh"));
        // Adding YPK to the open set swaps the HH row for the YPK row and switches to the
        // single-platform intro.
        m_fakes.setOpenPlatforms({"wpk", "aa", "ypk"});
        m_view->settle();
        QVERIFY(shown("platformRow_ypk"));
        QVERIFY(!shown("platformRow_hh"));
        QCOMPARE(text("platformIntro"), QString("你要识别的牌局 App。"));
        QCOMPARE(m_view->root()->property("title").toString(), QString("大菠萝"));
        // Removing YPK closes the pineapple game, so the title empties and the platform card goes
        // away.
        m_fakes.setOpenPlatforms({"wpk", "aa"});
        m_view->settle();
        QCOMPARE(m_view->root()->property("title").toString(), QString());
        QVERIFY(!shown("platformCard"));
    }

    void platformRows_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<bool>("loginBusy");
        QTest::addColumn<QString>("bindingPlatform");
        QTest::addColumn<QString>("bindingError");
        QTest::addColumn<QString>("wpkStatus");
        QTest::addColumn<QString>("aaStatus");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("aaName");
        // This note is shared by the recording, binding and no-row-in-use rows.
        const QString recording = "录屏识别进行中，暂不能切换平台。请先停止系统录屏。";
        QTest::newRow("free") << "wpk" << false << false << "" << ""
                              << "inUse" << "choosable" << "" << "游戏平台 AaPoker";
        QTest::newRow("recording") << "wpk" << true << false << "" << ""
                                   << "inUse" << "locked" << recording << "游戏平台 AaPoker，录屏中不能切换";
        // During a login the note differs from the recording one, but AA's accessible name still
        // says switching is blocked by recording.
        QTest::newRow("login in flight") << "wpk" << false << true << "" << ""
                                         << "inUse" << "locked" << "登录请求进行中，请稍后切换平台。" << "游戏平台 AaPoker，录屏中不能切换";
        QTest::newRow("binding") << "wpk" << false << false << "wpk" << "机器已绑定"
                                 << "binding" << "locked" << recording << "游戏平台 AaPoker，录屏中不能切换";
        QTest::newRow("binding failed") << "aa" << false << false << "" << "机器已绑定"
                                        << "choosable" << "bindingFailed" << "" << "游戏平台 AaPoker，使用中";
        QTest::newRow("no row in use, locked") << "ypk" << true << false << "" << ""
                                               << "locked" << "locked" << recording << "游戏平台 AaPoker，录屏中不能切换";
    }
    void platformRows()
    {
        QFETCH(QString, note);
        QFETCH(QString, bindingError);
        QFETCH(QString, bindingPlatform);
        model().set("platform", FETCHED(QString, platform));
        model().set("broadcasting", FETCHED(bool, broadcasting));
        model().set("loginBusy", FETCHED(bool, loginBusy));
        model().set("bindingPlatform", bindingPlatform);
        model().set("bindingError", bindingError);
        // Reads the model's own `canChangePlatform` before loading, to predict whether the in-use
        // tag shows a lock or a check mark.
        const bool locking = !model().value("canChangePlatform").toBool();
        load(pageFor("holdem"));
        for (const char *key : {"wpk", "aa"}) {
            QQuickItem *row = item(QStringLiteral("platformRow_") + key);
            const QString status = row->property("status").toString();
            QTEST(status, key == QLatin1String("wpk") ? "wpkStatus" : "aaStatus");
            QCOMPARE(item("platformStatus", row)->property("kind").toString(), status);
            const bool locked = status == "locked";
            QCOMPARE(row->isEnabled(), !locked);
            // Locked rows are disabled and drawn at half opacity, and unlocked rows at full
            // opacity.
            QCOMPARE(row->opacity(), locked ? 0.5 : 1.0);
            // Maps each status to the element it must show inside its row.
            const QMap<QString, QString> element{{"binding", "bindingIndicator"}, {"bindingFailed", "bindingFailedTag"},
                                                 {"inUse", "inUseTag"}, {"locked", "lockSymbol"}, {"choosable", "switchCapsule"}};
            QVERIFY2(item(element[status], row), qPrintable(status));
        }
        QTEST(accessibleName(item("platformRow_aa")), "aaName");
        QCOMPARE(shown("platformLockNote"), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(text("labelText", item("platformLockNote")), note);
        QCOMPARE(shown("bindingBanner"), !bindingError.isEmpty());
        if (!bindingError.isEmpty()) {
            QCOMPARE(item("bindingBanner")->property("title").toString(), "设备绑定失败：" + bindingError);
            QCOMPARE(item("bindingBanner")->property("detail").toString(), QString("已保留当前平台。停止录屏后重新开始，会再次绑定。"));
        }
        // Only rows with the in-use status have this tag, so the check is skipped when no row is
        // in use.
        if (QQuickItem *inUse = item("inUseTag"))
            QCOMPARE(inUse->property("symbol").toString(), locking ? QString("lock") : QString("checkmark"));
    }

    void platformTaps()
    {
        load(pageFor("holdem"));
        tap(item("platformRow_aa"));
        QCOMPARE(model().calls, QStringList{"updatePlatform(aa)"});
        model().calls.clear();
        model().set("broadcasting", true);
        m_view->settle();
        // While broadcasting, the in-use WPK row still calls `updatePlatform`, but the locked AA
        // row adds nothing.
        tap(item("platformRow_wpk")); // the row in use stays tappable
        // A plain harness tap with no settle is enough, since no call is expected from it.
        m_view->tap(item("platformRow_aa"));
        QCOMPARE(model().calls, QStringList{"updatePlatform(wpk)"});
    }

    // A platform or advice tile takes taps inside its rounded rectangle, not in the corners
    // beyond its rounding.
    void tilesTapInsideTheirRounding_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("taken");
        for (const auto &[tile, call] : {std::pair{"platformRow_aa", "updatePlatform(aa)"},
                                         std::pair{"adviceOption_heronx", "selectAdviceModel(heronx)"}}) {
            // (1.5, 1.5) lies outside the rounded corner; (5, 5) lies inside it; (14, 1) is on the
            // straight top edge.
            QTest::addRow("%s, corner beyond the rounding", tile) << tile << call << QPointF(1.5, 1.5) << false;
            QTest::addRow("%s, by the corner inside", tile) << tile << call << QPointF(5, 5) << true;
            QTest::addRow("%s, top edge", tile) << tile << call << QPointF(14, 1) << true;
        }
    }
    void tilesTapInsideTheirRounding()
    {
        load(pageFor("holdem"), 390, 3200);
        m_view->window()->grabWindow(); // lay out
        QQuickItem *tile = item(FETCHED(QString, tile));
        // Maps the tile-local point to the scene and clicks the window there, so the tile's own
        // hit test decides.
        QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, tile->mapToScene(FETCHED(QPointF, at)).toPoint());
        m_view->settle();
        QCOMPARE(model().calls, FETCHED(bool, taken) ? QStringList{FETCHED(QString, call)} : QStringList{});
    }

    void platformRowLayouts()
    {
        load(pageFor("holdem"), 390);
        // The 390 width uses the first layout of `platformRowFits`, while 200 falls back to the
        // second.
        QCOMPARE(item("platformRowFits", item("platformRow_wpk"))->property("chosenIndex").toInt(), 0);
        load(pageFor("holdem"), 200);
        QCOMPARE(item("platformRowFits", item("platformRow_wpk"))->property("chosenIndex").toInt(), 1);
    }

    // --- Advice model card --------------------------------------------------------------

    void adviceCard_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("thisHand");
        QTest::addColumn<QString>("heronxName");
        QTest::newRow("heron in force") << "heron" << "heron" << "当前生效：普通档" << "" << ""
                                        << "AI 档位 强力，思考能力更强，需要更长思考时间";
        QTest::newRow("heronx in force") << "heronx" << "heronx" << "当前生效：强力档" << "" << ""
                                         << "AI 档位 强力，思考能力更强，需要更长思考时间，已选择";
        // When the selected model differs from the active one, a pending tag and a note for the
        // current hand appear.
        QTest::newRow("heronx chosen in a hand") << "heronx" << "heron" << "当前生效：普通档" << "已选：强力档 · 下一手生效"
                                                 << "本手继续使用普通档" << "AI 档位 强力，思考能力更强，需要更长思考时间，已选择，下一手生效";
    }
    void adviceCard()
    {
        QFETCH(QString, selected);
        QFETCH(QString, pending);
        QFETCH(QString, thisHand);
        model().set("selectedAdviceModel", selected);
        model().set("activeAdviceModel", FETCHED(QString, active));
        load(pageFor("holdem"));
        QTEST(text("tagText", item("adviceCurrentTag")), "current");
        QCOMPARE(shown("advicePendingTag"), !pending.isEmpty());
        if (!pending.isEmpty())
            QCOMPARE(text("tagText", item("advicePendingTag")), pending);
        QCOMPARE(shown("adviceThisHand"), !thisHand.isEmpty());
        if (!thisHand.isEmpty())
            QCOMPARE(text("labelText", item("adviceThisHand")), thisHand);
        QTEST(accessibleName(item("adviceOption_heronx")), "heronxName");
        for (const char *raw : {"heron", "heronx"}) {
            const QString icon = item("optionIcon", item(QStringLiteral("adviceOption_") + raw))->property("name").toString();
            // The filled-circle icon follows the selected model, not the active one.
            QCOMPARE(icon, selected == QLatin1String(raw) ? QString("checkmark.circle.fill") : QString("circle"));
        }
    }

    void adviceTaps()
    {
        load(pageFor("holdem"));
        tap(item("adviceOption_heron"));
        tap(item("adviceOption_heronx"));
        // With no session ID, no stream is open, so each choice takes effect at once and nothing
        // is pending.
        QCOMPARE(model().calls, (QStringList{"selectAdviceModel(heron)", "selectAdviceModel(heronx)"}));
        // No stream open: the choice is in force at once, nothing is pending.
        QCOMPARE(text("tagText", item("adviceCurrentTag")), QString("当前生效：强力档"));
        QVERIFY(!shown("advicePendingTag"));
        // A session ID marks a stream as open. Choosing Heron is then pending, and choosing Heronx
        // again, the active model, clears the pending tag and the hand note.
        model().set("sessionID", "s1");
        tap(item("adviceOption_heron"));
        QCOMPARE(text("tagText", item("advicePendingTag")), QString("已选：普通档 · 下一手生效"));
        tap(item("adviceOption_heronx"));
        QVERIFY(!shown("advicePendingTag"));
        QVERIFY(!shown("adviceThisHand"));
    }

    // --- Action bar ---------------------------------------------------------------------

    void actionBar_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("idle") << false << "wpk" << "WePoker · 未录屏" << "开始录屏" << "record.circle";
        QTest::newRow("recording") << true << "hh" << "HH 菠萝 · 录屏中" << "停止录屏" << "stop.circle";
    }
    void actionBar()
    {
        QFETCH(bool, broadcasting);
        QFETCH(QString, button);
        model().set("broadcasting", broadcasting);
        model().set("platform", FETCHED(QString, platform));
        load(pageFor("holdem"));
        QTEST(text("summaryTitle"), "summary");
        QQuickItem *record = item("recordButton");
        QCOMPARE(record->property("text").toString(), button);
        QCOMPARE(accessibleName(record), button);
        // Recording: the secondary look in the error tone; else the primary look.
        QCOMPARE(record->property("tone").toString(), broadcasting ? QString("error") : QString());
        // The `busy` property is defined on the button only in its primary look, when not
        // broadcasting.
        QCOMPARE(record->property("busy").isValid(), !broadcasting);
        QVERIFY(record->isEnabled());
        // The record button is at least 50 points high.
        QCOMPARE(record->height() >= 50, true);
        tap(record);
        // The tap goes to the starter, whose trigger count becomes 1, and makes no model call.
        QCOMPARE(starter()->trigger(), 1);
        QVERIFY(model().calls.isEmpty());
    }

    void actionBarLayouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("390 pt") << 390 << true;
        QTest::newRow("320 pt") << 320 << false;
    }
    void actionBarLayouts()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        load(pageFor("holdem"), width, 844);
        QQuickItem *bar = item("actionBar");
        // `fits` chooses index 0 for side by side at 390 and index 1 for stacked at 320.
        QCOMPARE(bar->property("fits").value<QObject *>()->property("chosenIndex").toInt(), sideBySide ? 0 : 1);
        QQuickItem *record = item("recordButton");
        QQuickItem *summary = item("summaryTitle");
        if (sideBySide) {
            // Side by side, the button has a fixed width of 148.
            QCOMPARE(record->width(), 148.0);
            QVERIFY(record->mapToScene({0, 0}).x() > summary->mapToScene({summary->width(), 0}).x());
        } else {
            // Stacked, the button spans the width less 20 on each side, which is 280 at 320.
            QCOMPARE(record->width(), width - 40.0);
            QVERIFY(record->mapToScene({0, 0}).y() > summary->mapToScene({0, summary->height()}).y());
        }
        // The bar sits at the bottom edge, under the scrolling column.
        QCOMPARE(bar->mapToScene({0, bar->height()}).y(), 844.0);
    }

    // --- Scrolling to a section ---------------------------------------------------------

    void scrollTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("moves");
        QTest::newRow("feedback") << "feedback" << true;
        QTest::newRow("guide while none is shown") << "guide" << false;
    }
    void scrollTarget()
    {
        TestClock clock;
        Clock::setShared(&clock);
        load(QStringLiteral("VexGamePageView { gameID: \"holdem\"; scrollTarget: \"%1\"; starter: BroadcastStarter {} }")
                 .arg(FETCHED(QString, target)), 390, 844);
        QObject *scroll = m_view->find("gameScroll");
        // Half a second after loading, nothing has scrolled yet; at 0.7 seconds the scroll has
        // happened.
        clock.advance(0.5);
        QCOMPARE(scroll->property("contentY").toDouble(), 0.0);
        clock.advance(0.2);
        m_view->settle();
        QFETCH(bool, moves);
        if (moves) {
            QQuickItem *entry = item("feedbackEntry");
            auto *view = qobject_cast<QQuickItem *>(scroll);
            const qreal centre = entry->mapToItem(view, {0, entry->height() / 2}).y();
            const qreal maxY = scroll->property("contentHeight").toDouble() - view->height();
            QVERIFY(scroll->property("contentY").toDouble() > 0);
            // The entry is centred in the view, or, when it lies too near the end to be centred,
            // the view is scrolled to its maximum.
            QVERIFY(qAbs(centre - view->height() / 2) < 1 || qAbs(scroll->property("contentY").toDouble() - maxY) < 1);
        } else {
            // The guide target does nothing while no guide card is shown; the view stays at the
            // top.
            QCOMPARE(scroll->property("contentY").toDouble(), 0.0);
        }
        // Clears the shared clock before the stack-allocated test clock is destroyed.
        Clock::setShared(nullptr);
    }

    // --- Navigation ---------------------------------------------------------------------

    void navigation()
    {
        // The root's scroll target is passed on to the game page that `enterGame` pushes.
        load("VexContentView { scrollTarget: \"guide\" }", 390, 844);
        QObject *root = m_view->root();
        QMetaObject::invokeMethod(root, "enterGame", Q_ARG(QVariant, QVariant("pineapple")));
        m_view->settle();
        // Entering a game both tells the model and pushes the game page.
        QCOMPARE(model().calls, QStringList{"enterGame(pineapple)"});
        QTRY_VERIFY(shown("vexGamePage"));
        QObject *stack = m_view->find("vexStack");
        QTRY_VERIFY(!stack->property("busy").toBool());
        QQuickItem *page = item("vexGamePage");
        QCOMPARE(page->property("gameID").toString(), QString("pineapple"));
        QVERIFY(!page->property("showExample").toBool());
        QCOMPARE(page->property("scrollTarget").toString(), QString("guide"));
        // The game page shares the root's starter, not a new one.
        QCOMPARE(page->property("starter").value<QObject *>(), root->property("starter").value<QObject *>());
        // Scrolls the feedback row into the 844-high view before it is tapped.
        scrollToEnd(item("gameScroll"));
        tap(item("feedbackRow"));
        // The root's path lists the pages pushed above the lobby in order, and is empty at the
        // lobby.
        QCOMPARE(root->property("path").toStringList(), (QStringList{"game/pineapple", "feedback"}));
        QTRY_VERIFY(shown("vexFeedbackPage"));
        QTRY_VERIFY(!stack->property("busy").toBool());
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        QTRY_VERIFY(shown("vexGamePage"));
        QTRY_VERIFY(!stack->property("busy").toBool());
        QCOMPARE(root->property("path").toStringList(), QStringList{"game/pineapple"});
        tap(item("vexBackButton", item("vexGamePage")));
        QCOMPARE(root->property("path").toStringList(), QStringList{});
        QTRY_VERIFY(!item("vexGamePage"));
    }

    // Back by keyboard, each page shows again with the focus where it was: the feedback row on
    // the game's page, the game's tile in the lobby.
    void backReturnsTheFocus()
    {
        load("VexContentView {}", 390, 844);
        QObject *stack = m_view->find("vexStack");
        // Opens a page by keyboard: gives the control tab focus, presses Space, then waits for the
        // page and for the stack to come to rest.
        const auto openBy = [&](QQuickItem *control, const QString &page) {
            control->forceActiveFocus(Qt::TabFocusReason);
            m_view->keys("Space");
            QTRY_VERIFY(shown(page));
            QTRY_VERIFY(!stack->property("busy").toBool());
        };
        // A QPointer becomes null if the item is destroyed, so the later QVERIFY catches a tile or
        // row that did not survive.
        QPointer<QQuickItem> tile = item("gameTile_pineapple");
        openBy(tile, "vexGamePage");
        QPointer<QQuickItem> row = item("feedbackRow");
        openBy(row, "vexFeedbackPage");

        m_view->keys("Escape");
        QTRY_VERIFY(!item("vexFeedbackPage"));
        QVERIFY(row);
        // After the pop, focus returns to the row that opened the page.
        QTRY_VERIFY(row->hasActiveFocus());
        m_view->keys("Escape");
        QTRY_VERIFY(!item("vexGamePage"));
        QVERIFY(tile);
        QTRY_VERIFY(tile->hasActiveFocus());
    }
};

QTEST_MAIN(VexGameTest)
#include "tst_vexgame.moc"
