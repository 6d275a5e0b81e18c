// Gallery scenes of the squid card with its two sheets and of the feedback page.

#include "VexGallery.h"

#include <QTest>

namespace {

// Taps the named item `times` times and settles only once at the end, so the scene is grabbed
// after every tap has taken effect. A count of 0 only settles.
void tap(VexHarness &view, const QString &name, int times = 1)
{
    for (int i = 0; i < times; ++i)
        view.tap(view.item(name));
    view.settle();
}

// Finds `name` inside the item called `parent`, for names such as the stepper that repeat in every
// row and would otherwise be ambiguous.
QQuickItem *inside(VexHarness &view, const QString &parent, const QString &name)
{
    return ViewHarness::within(view.item(parent), name);
}

// Shared by the three AA table scenes so they all open the sheet on the same two-row multiplier
// table. That table holds the rows {3, 2} and {5, 4}, with the table switched on.
void setAaTable(FakeServices &fakes)
{
    fakes.model.set("platform", "aa");
    fakes.model.set("aaSquid", QVariantMap{{"hasTable", true},
                                           {"multiplierTable", QVariantList{QVariantList{3, 2}, QVariantList{5, 4}}}});
}

// The feedback page pushed over the lobby, in a given upload state.
VexScene feedback(const char *name, const char *root, std::function<void(FakeServices &)> state = {})
{
    // Every feedback scene is 390×844; the state setter runs first, and the action then pushes the
    // feedback page onto the root's stack.
    return {name, root, 390, 844, std::move(state), [](VexHarness &v) {
                QMetaObject::invokeMethod(v.root(), "push", Q_ARG(QVariant, QStringLiteral("feedback")));
                // If the stack is still busy when the wait times out, this only warns and the
                // scene is grabbed anyway, possibly mid-slide.
                if (!QTest::qWaitFor([&v] { return !v.item("vexStack")->property("busy").toBool(); }))
                    qWarning("the feedback page was still sliding in when it was grabbed");
                // Settles after the slide so that bindings driven by the fake state have reached
                // the page before the grab.
                v.settle();
            }};
}

} // namespace

QList<VexScene> squidScenes()
{
    // A draft that is already typed, for the sending and failed scenes, which keep the
    // description. The sent scene starts from an empty view because a success clears it.
    const char *typed = "VexContentView { draft: \"开局后悬浮窗一直显示等待识别，大约 21:40\" }";
    // The card has a 20-point margin on each side, so it is 350 wide in the 390 scenes and 280
    // wide in the 320 ones.
    const char *card = "Item { VexPageBackground { anchors.fill: parent } VexSquidSettingsCard { x: 20; y: 20; width: parent.width - 40 } }";
    return {
        {"squid-card-wpk", card, 390, 420, [](FakeServices &f) { f.model.set("broadcasting", true); }},
        {"squid-card-aa-unset", card, 390, 420, [](FakeServices &f) { f.model.set("platform", "aa"); }},
        {"squid-card-8-rows-320", card, 320, 420, [](FakeServices &f) { f.setLongestSquidValues("aa"); }},
        {"squid-card-8-rows-390", card, 390, 420, [](FakeServices &f) { f.setLongestSquidValues("aa"); }},
        {"squid-card-longest-chain-320", card, 320, 420, [](FakeServices &f) { f.setLongestSquidValues("wpk"); }},
        {"squid-multipliers", card, 390, 844, {}, [](VexHarness &v) { tap(v, "vexMultiplierRow"); }},
        {"squid-multipliers-invalid", card, 390, 1000, {},
         [](VexHarness &v) {
             // Opens the multipliers sheet, then picks value 5 in the first node and count 4
             // without settling between them; `tap` settles once at the end.
             tap(v, "vexMultiplierRow");
             v.tap(ViewHarness::within(v.item("vexNode_0"), "vexValue_5"));
             tap(v, "vexCount_4");
         }},
        {"squid-aa-table", card, 390, 844, setAaTable, [](VexHarness &v) { tap(v, "vexAaTableRow"); }},
        {"squid-aa-table-invalid", card, 390, 844, setAaTable,
         [](VexHarness &v) {
             tap(v, "vexAaTableRow");
             // Increments the first row's held stepper twice; `v.tap` does not settle, so a single
             // settle after both taps gives the final state.
             v.tap(ViewHarness::within(inside(v, "vexRow_0", "vexHeldStepper"), "increment"));
             v.tap(ViewHarness::within(inside(v, "vexRow_0", "vexHeldStepper"), "increment"));
             v.settle();
         }},
        {"squid-aa-table-320", card, 320, 700, setAaTable, [](VexHarness &v) { tap(v, "vexAaTableRow"); }},
        feedback("feedback-empty", "VexContentView {}"),
        feedback("feedback-sending", typed, [](FakeServices &f) { f.model.set("logReportBusy", true); }),
        // A success has emptied the description.
        feedback("feedback-sent", "VexContentView {}", [](FakeServices &f) {
            // Sets OK before the message, so by the time the message arrives the page already
            // reads the upload as a success.
            f.model.set("logReportOK", true);
            f.model.set("logReportMessage", "已上报,感谢反馈");
        }),
        feedback("feedback-failed", typed, [](FakeServices &f) { f.model.set("logReportMessage", "网络不可达或响应异常"); }),
    };
}
