/*
 * Builds the catalogue of view scenes that the gallery captures. Each scene holds a QML snippet, a
 * window height, an optional function that shapes the FakeServices state before the snippet loads,
 * an optional action run on the ViewHarness after it loads, and a width that falls back to 390
 * when omitted. The helpers in the anonymous namespace drive the harness for those actions:
 * tapping named items, flicking, scrolling to the end and enlarging the application font.
 */
#include "GalleryScenes.h"

#include "BroadcastPicker.h"
#include "FakeServices.h"
#include "ViewHarness.h"

#include <QFont>
#include <QGuiApplication>

namespace {

void tapNamed(ViewHarness &view, const char *name)
{
    // Settles once more after tap's own settle, so the changes the tap started are laid out before
    // the next step.
    view.tap(view.item(QString::fromLatin1(name)));
    view.settle();
}

// Sets the page moving, so its scroll indicator shows.
void flickPage(ViewHarness &view)
{
    // The scroll indicator bar's grandparent is taken as the flickable page.
    QQuickItem *page = view.item(QStringLiteral("scrollIndicatorBar"))->parentItem()->parentItem();
    // Invoked by name, so the page needs only a flick(qreal, qreal) method with x velocity 0 and y
    // velocity -1500.
    QMetaObject::invokeMethod(page, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -1500));
    // Renders one frame synchronously with no settle after it, so the page is still moving when
    // the scene is captured.
    view.window()->grabWindow();
}

// The named scroll frame at its end, as the wheel leaves it.
void scrollToEnd(ViewHarness &view, const char *name)
{
    QQuickItem *frame = view.item(QString::fromLatin1(name));
    // Puts the top of the view at the last full screen: a content height of 1400 in a 600-high
    // frame gives contentY 800.
    frame->setProperty("contentY", frame->property("contentHeight").toDouble() - frame->height());
    view.settle();
}

// The user's text size at 1.25 times the standard.
void largeText(FakeServices &)
{
    QFont font = QGuiApplication::font();
    // The point size times 1.25, so 12 points becomes 15.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    QGuiApplication::setFont(font);
}

} // namespace

QList<GalleryScene> galleryScenes()
{
    // The squid card as the game page shows it: 16 in from the window's edges.
    const char *squidCard = "Rectangle { color: Theme.bg; SquidSettingsCard { x: 16; y: 16; width: parent.width - 32 } }";
    // Shared state functions, so the same values are shown at both widths.
    const auto longestTable = [](FakeServices &f) { f.setLongestSquidValues("aa"); };
    const auto longestChain = [](FakeServices &f) { f.setLongestSquidValues("wpk"); };
    // Captured by value into each lambda that shows the guidance banner.
    auto guidance = QVariantMap{{"title", "请切到牌桌界面"}, {"detail", "识别需要看到完整的牌桌,请关闭遮挡的弹窗。"}};
    // Fields are name, QML, height, state, action and an optional width; a nullptr state keeps the
    // reset baseline, and a nullptr action captures the view as loaded.
    return {
        {"login-empty", "LoginView {}", 844, [](FakeServices &f) { f.model.set("loginRequired", true); }, nullptr},
        {"login-code-sent", "LoginView { email: \"player@example.com\"; code: \"1234\" }", 844,
         [](FakeServices &f) {
             f.model.set("loginMessage", "验证码已发送至邮箱");
             f.model.set("verifyCodeSent", true);
             // The cooldown is set to 42.
             f.model.set("verifyCodeCooldown", 42);
         }, nullptr},
        {"login-send-failed", "LoginView { email: \"player@example.com\" }", 844,
         [](FakeServices &f) { f.model.set("loginMessage", "验证码发送过于频繁,稍后再试"); }, nullptr},
        {"login-expired", "LoginView {}", 844,
         [](FakeServices &f) { f.model.set("loginMessage", "登录已过期，请重新登录"); }, nullptr},
        {"login-busy", "LoginView { email: \"player@example.com\"; code: \"1234\" }", 844,
         [](FakeServices &f) { f.model.set("verifyCodeSent", true); f.model.set("loginBusy", true); }, nullptr},
        {"lobby-first-use", "ContentView {}", 1200, nullptr, nullptr},
        {"lobby-last-game", "ContentView {}", 1200,
         [](FakeServices &f) { f.model.set("lastGameID", "holdem"); f.model.set("pipActive", true); }, nullptr},
        {"lobby-broadcasting", "ContentView {}", 1200,
         [](FakeServices &f) {
             f.model.set("lastGameID", "holdem");
             f.model.set("broadcasting", true);
             // A non-empty session ID also turns canChangePlatform false through derive().
             f.model.set("sessionID", "a1b2c3d4e5");
         }, nullptr},
        {"lobby-expiring", "ContentView {}", 1200,
         [](FakeServices &f) {
             f.model.set("expiringSoon", true);
             f.model.set("expiryNoticeText", "登录还有 5 分钟到期，建议现在重新登录");
         }, nullptr},
        {"lobby-banners", "ContentView {}", 1500,
         [guidance](FakeServices &f) {
             // An empty server base, a guidance map and a receiver error together, so all three
             // banners are stacked in one taller window.
             f.model.set("serverBase", "");
             f.model.set("guidance", guidance);
             f.model.set("receiverError", "监听 127.0.0.1:47010 失败");
         }, nullptr},
        {"lobby-banner-server", "ContentView {}", 1300, [](FakeServices &f) { f.model.set("serverBase", ""); }, nullptr},
        {"lobby-banner-guidance", "ContentView {}", 1300, [guidance](FakeServices &f) { f.model.set("guidance", guidance); }, nullptr},
        {"lobby-banner-receiver", "ContentView {}", 1300,
         [](FakeServices &f) { f.model.set("receiverError", "监听 127.0.0.1:47010 失败"); }, nullptr},
        {"lobby-manual-broadcast", "ContentView {}", 1300,
         [](FakeServices &f) { f.model.set("lastGameID", "holdem"); BroadcastPicker::setButtonMissingForTesting(true); },
         [](ViewHarness &v) {
             // The hidden picker has no button; the visible one the row offers has.
             BroadcastPicker::setButtonMissingForTesting(false);
             // The button check is switched back on before the tap, so only the picker created
             // during loading went without a button.
             tapNamed(v, "resumeRecord");
             // Settles again after tapNamed's settles so the tap's effects are laid out before
             // capture.
             v.settle();
         }},
        {"login-scrolling", "LoginView {}", 500, nullptr, flickPage},
        {"lobby-large-text", "ContentView {}", 1500, largeText, nullptr},
        {"lobby-320-four-digit-balance", "ContentView {}", 700,
         [](FakeServices &f) { f.model.set("gas", 1234); f.model.set("remainingHandsText", "100"); }, nullptr, 320},
        // Reached by Tab: the support link, and the day menu opened with Space.
        {"lobby-support-link-focused", "ContentView {}", 1300, nullptr,
         [](ViewHarness &v) { v.item("supportLink")->forceActiveFocus(Qt::TabFocusReason); }},
        {"lobby-day-menu", "ContentView {}", 1300, nullptr,
         [](ViewHarness &v) {
             // Focus with the Tab reason, as keyboard navigation would give it, before Space opens
             // the menu.
             v.item("dayMenuButton")->forceActiveFocus(Qt::TabFocusReason);
             v.keys(QStringLiteral("Space"));
         }},
        {"lobby-log-report-uploading", "ContentView { logDesc: \"画面卡住\" }", 1300,
         [](FakeServices &f) { f.model.set("logReportBusy", true); }, nullptr},
        {"lobby-log-report-sent", "ContentView { logDesc: \"\" }", 1300,
         [](FakeServices &f) { f.model.set("logReportOK", true); f.model.set("logReportMessage", "已上报,感谢反馈"); }, nullptr},
        {"game-wpk", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 2200, nullptr, nullptr},
        {"game-wpk-overlay-guide", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 2400,
         [](FakeServices &f) { f.model.set("pipActive", true); f.model.set("pipMinimized", true); }, nullptr},
        {"game-aa-broadcasting", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 2400,
         [](FakeServices &f) {
             f.model.set("platform", "aa");
             f.model.set("broadcasting", true);
             f.model.set("sessionID", "s1");
             f.model.set("pipActive", true);
             f.model.set("pipGuideDone", true);
             // Set directly rather than through selectAdviceModel, so active stays "heron" and
             // adviceModelPending becomes true, as it would mid-session.
             f.model.set("selectedAdviceModel", "heronx");
             f.model.set("advice", "加注 2/3 池\n对手范围偏宽");
             f.model.set("adviceTransport", "ws");
         }, nullptr},
        {"game-ypk-strip-guide", "GamePageView { gameID: \"pineapple\"; starter: BroadcastStarter {} }", 2000,
         [](FakeServices &f) { f.model.set("platform", "ypk"); f.model.set("pipActive", true); }, nullptr},
        {"sheet-example-wpk", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 844, nullptr,
         [](ViewHarness &v) { v.root()->setProperty("showDisplayProfileExample", true); v.settle(); }},
        {"sheet-example-aa", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 844,
         [](FakeServices &f) { f.model.set("platform", "aa"); },
         [](ViewHarness &v) { v.root()->setProperty("showDisplayProfileExample", true); v.settle(); }},
        {"sheet-example-wide", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 900, nullptr,
         [](ViewHarness &v) { v.root()->setProperty("showDisplayProfileExample", true); v.settle(); }, 1200},
        {"sheet-example-landscape", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 600,
         [](FakeServices &f) { f.model.set("platform", "aa"); },
         [](ViewHarness &v) { v.root()->setProperty("showDisplayProfileExample", true); v.settle(); }, 1200},
        {"sheet-example-landscape-scrolled", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 600,
         [](FakeServices &f) { f.model.set("platform", "aa"); },
         [](ViewHarness &v) {
             // The example must be shown and laid out before its scroll frame has a content height
             // to scroll to.
             v.root()->setProperty("showDisplayProfileExample", true);
             v.settle();
             scrollToEnd(v, "exampleScroll");
         }, 1200},
        {"sheet-multipliers", "SquidSettingsCard { width: 390 }", 844, nullptr,
         [](ViewHarness &v) { tapNamed(v, "multiplierRow"); }},
        {"sheet-multipliers-below-floor", "SquidSettingsCard { width: 390 }", 844, nullptr,
         [](ViewHarness &v) {
             // Opens the multiplier sheet, taps value_5 within node_0, then taps count_4, with a
             // settle after each tap.
             tapNamed(v, "multiplierRow");
             v.tap(ViewHarness::within(v.item("node_0"), "value_5"));
             tapNamed(v, "count_4");
         }},
        {"sheet-aa-table", "SquidSettingsCard { width: 390 }", 844,
         [](FakeServices &f) {
             f.model.set("platform", "aa");
             // A table of two rows, [3,2] and [5,3], on the aa platform.
             f.model.set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", QVariantList{QVariantList{3, 2}, QVariantList{5, 3}}}});
         },
         [](ViewHarness &v) { tapNamed(v, "aaTableRow"); }},
        {"sheet-aa-table-375", "SquidSettingsCard { width: 375 }", 812,
         [](FakeServices &f) {
             f.model.set("platform", "aa");
             // A second row of [15,999], shown at a width of 375.
             f.model.set("aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", QVariantList{QVariantList{3, 2}, QVariantList{15, 999}}}});
         },
         [](ViewHarness &v) { tapNamed(v, "aaTableRow"); }, 375},
        {"squid-card-8-rows-320", squidCard, 240, longestTable, nullptr, 320},
        {"squid-card-8-rows-390", squidCard, 240, longestTable, nullptr},
        {"squid-card-longest-chain-320", squidCard, 240, longestChain, nullptr, 320},
        {"squid-card-longest-chain-390", squidCard, 240, longestChain, nullptr},
        {"game-wpk-overlay-guide-320", "GamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }", 2600,
         [](FakeServices &f) { f.model.set("pipActive", true); }, nullptr, 320},
        {"sheet-aa-table-8-rows-320", "SquidSettingsCard { width: 320 }", 1500, longestTable,
         [](ViewHarness &v) { tapNamed(v, "aaTableRow"); }, 320},
        {"sheet-aa-table-8-rows-390", "SquidSettingsCard { width: 390 }", 1300, longestTable,
         [](ViewHarness &v) { tapNamed(v, "aaTableRow"); }},
        {"sheet-aa-table-invalid", "SquidSettingsCard { width: 390 }", 844,
         [](FakeServices &f) { f.model.set("platform", "aa"); },
         [](ViewHarness &v) {
             // Opens the table sheet, adds a row, then taps the increment button of row_0's
             // multiplier stepper.
             tapNamed(v, "aaTableRow");
             tapNamed(v, "addRow");
             v.tap(ViewHarness::within(ViewHarness::within(v.item("row_0"), "multiplierStepper"), "increment"));
         }},
    };
}
