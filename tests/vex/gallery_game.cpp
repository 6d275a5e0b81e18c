// Gallery scenes of the game page: per platform, recording, all three status banners, each
// guide card, narrow, and the example sheet with both pictures, also in a landscape window.

#include "VexGallery.h"

#include <QTest>

namespace {

// The page for gameID "holdem" with a BroadcastStarter of its own; the scenes that load it differ
// only in model state, window size and the taps after loading.
const char *kPage = "VexGamePageView { gameID: \"holdem\"; starter: BroadcastStarter {} }";
const char *kPineapple = "VexGamePageView { gameID: \"pineapple\"; starter: BroadcastStarter {} }";

// Puts the model on one platform key with an idle uplink and empty binding keys, so every scene
// starts alike; scenes needing more call it first and set their own keys after it, as
// game-binding-failed does with bindingError and uplinkState.
void platform(FakeServices &f, const char *key)
{
    f.model.set("platform", key);
    f.model.set("uplinkState", QVariantMap{{"kind", "idle"}});
    f.model.set("bindingPlatform", "");
    f.model.set("bindingError", "");
}

void openExample(VexHarness &view)
{
    // Taps and settles first, so the tap has been handled before the wait starts.
    view.tap(view.item("exampleButton"));
    view.settle();
    // Let both pictures load and the sheet finish opening.
    QTest::qWait(400);
    // Settles again so what changed during the wait is in place before the gallery grabs the
    // window.
    view.settle();
}

// The scroll frame at its end, as the wheel leaves it.
void scrollToEnd(QQuickItem *frame)
{
    // Sets contentY to contentHeight minus the frame's height: 1500 of content in a 600-high frame
    // gives 900, putting the last 600 in view.
    frame->setProperty("contentY", frame->property("contentHeight").toDouble() - frame->height());
}

} // namespace

// Windows 1500 to 2100 high hold the whole page in one picture; the 844-high ones show only its
// top, and the example scenes open the sheet after loading.
QList<VexScene> gameScenes()
{
    return {
        {"game-wpk", kPage, 390, 1600, [](FakeServices &f) { platform(f, "wpk"); }, nullptr},
        {"game-aa", kPage, 390, 1600, [](FakeServices &f) { platform(f, "aa"); }, nullptr},
        {"game-ypk", kPineapple, 390, 1500, [](FakeServices &f) { platform(f, "ypk"); }, nullptr},
        {"game-hh", kPineapple, 390, 1500, [](FakeServices &f) { platform(f, "hh"); }, nullptr},
        {"game-broadcasting", kPage, 390, 1600,
         [](FakeServices &f) {
             platform(f, "wpk");
             // The streaming uplink set below replaces the idle one platform() set.
             f.model.set("broadcasting", true);
             f.model.set("sessionID", "s1");
             f.model.set("uplinkState", QVariantMap{{"kind", "streaming"}});
             f.model.set("selectedAdviceModel", "heronx");
         }, nullptr},
        {"game-banners", kPage, 390, 1900,
         [](FakeServices &f) {
             platform(f, "wpk");
             // An empty server base, guidance with a title and detail, and a receiver error
             // together give this scene its banners, hence the 1900-high window.
             f.model.set("serverBase", "");
             f.model.set("guidance", QVariantMap{{"title", "请把牌桌调成默认样式"}, {"detail", "识别需要默认桌布和牌面。"}});
             f.model.set("receiverError", "回环监听启动失败:The bound address is already in use");
         }, nullptr},
        {"game-binding-failed", kPage, 390, 1600,
         [](FakeServices &f) {
             platform(f, "aa");
             // Set after platform(), which emptied bindingError and made the uplink idle.
             f.model.set("bindingError", "机器已绑定");
             f.model.set("uplinkState", QVariantMap{{"kind", "failed"}, {"reason", "设备绑定失败：机器已绑定"}});
         }, nullptr},
        {"game-guide-block", kPage, 390, 1800,
         [](FakeServices &f) {
             platform(f, "wpk");
             // Both pip keys true here, only pipActive in game-guide-strip; the two states give
             // the two guide cards.
             f.model.set("pipActive", true);
             f.model.set("pipMinimized", true);
         }, nullptr},
        {"game-guide-strip", kPineapple, 390, 1700,
         [](FakeServices &f) {
             platform(f, "ypk");
             f.model.set("pipActive", true);
         }, nullptr},
        {"game-narrow-320", kPage, 320, 2100,
         [](FakeServices &f) {
             platform(f, "wpk");
             f.model.set("pipActive", true);
         }, nullptr},
        {"game-top-844", kPage, 390, 844, [](FakeServices &f) { platform(f, "wpk"); }, nullptr},
        {"example-wpk", kPage, 390, 844, [](FakeServices &f) { platform(f, "wpk"); }, openExample},
        {"example-aa", kPage, 390, 844, [](FakeServices &f) { platform(f, "aa"); }, openExample},
        {"example-wide", kPage, 1200, 900, [](FakeServices &f) { platform(f, "wpk"); }, openExample},
        {"example-landscape", kPage, 1200, 600, [](FakeServices &f) { platform(f, "aa"); }, openExample},
        {"example-landscape-scrolled", kPage, 1200, 600, [](FakeServices &f) { platform(f, "aa"); },
         [](VexHarness &view) {
             openExample(view);
             // The sheet is open before its scroll frame moves; settling afterwards puts the
             // scrolled position in the picture.
             scrollToEnd(view.item("exampleScroll"));
             view.settle();
         }},
    };
}
