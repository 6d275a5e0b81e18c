// Gallery scenes of the kit, the page backgrounds, the navigation and the account page.

#include "VexGallery.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// The user's text size at 1.25 times the standard.
void largeText(FakeServices &)
{
    // Scales the application font's point size by 1.25, so 12 pt becomes 15 pt. The FakeServices
    // parameter only matches the scene's state signature; the change goes to the application font,
    // not the model.
    QFont font = QGuiApplication::font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    QGuiApplication::setFont(font);
}

// Sets the page moving, so its scroll indicator shows.
void flickPage(VexHarness &view, const char *page)
{
    // Calls the page's QML flick method with 0 horizontally and -1500 vertically; Q_ARG passes
    // both as qreal to match the method's arguments.
    QMetaObject::invokeMethod(view.item(QString::fromLatin1(page)), "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -1500));
    // Renders a frame right after the flick starts and discards the image, so the moving page has
    // been drawn before the gallery's own grab.
    view.window()->grabWindow();
}

// Cards, headings, tags, banners, notes and badges.
const char *kCards = R"qml(
Item {
    VexPageBackground { anchors.fill: parent }
    Column {
        x: 20; y: 24; width: parent.width - 40; spacing: 14
        VexCard { width: parent.width; VexCardTitle { title: "标准卡片"; symbol: "sparkles" } VexPlainText { text: "highlighted: false"; color: VexTheme.textSecondary } }
        VexCard { width: parent.width; highlighted: true; VexCardTitle { title: "强调边框" } }
        VexHeroCard { width: parent.width; VexCardTitle { title: "主卡片"; symbol: "gamecontroller.fill" } VexStepBadge { number: 1 } }
        VexSectionHeader { width: parent.width; title: "分区标题" }
        Flow {
            width: parent.width; spacing: 8
            Repeater { model: VexTone.cases; VexTag { text: modelData; tone: modelData } }
            VexTag { text: "有底色的标签"; tone: VexTone.info; base: VexTheme.surface }
        }
        VexBanner { width: parent.width; tone: VexTone.warning; title: "横幅标题"; detail: "横幅的说明文字会换行显示在标题下面。" }
        VexBanner { width: parent.width; tone: VexTone.error; symbol: "clock"; title: "只有标题" }
        Repeater { model: VexTone.cases; VexNote { width: parent.width; text: "备注 " + modelData; tone: modelData } }
        VexNote { width: parent.width; text: "很长的备注会换行显示：图标留在第一行文字的基线上，不会跟着整段文字的高度居中。"; tone: VexTone.warning }
        Row { spacing: 12; VexStepBadge { number: 2 } VexStepBadge { number: 12 } VexStepBadge { done: true } VexBrandMark { size: 44; glow: true } }
    }
}
)qml";

} // namespace

// Scenes that give only a name and QML take the 390 by 844 default with no state or action. kCards
// loads twice, the large-text copy in a window 200 higher for the scaled text.
QList<VexScene> kitScenes()
{
    return {
        {"background-home", "VexPageBackground { glow: \"home\" }"},
        {"background-login", "VexPageBackground { glow: \"login\" }"},
        {"kit-cards", kCards, 390, 1000},
        {"kit-cards-large-text", kCards, 390, 1200, largeText},
        {"kit-controls", R"qml(
Item {
    VexPageBackground { anchors.fill: parent }
    Column {
        x: 20; y: 24; width: parent.width - 40; spacing: 12
        VexPrimaryButtonStyle { width: parent.width; text: "主按钮" }
        VexPrimaryButtonStyle { width: parent.width; text: "忙碌中"; busy: true }
        VexPrimaryButtonStyle { width: parent.width; text: "不可用"; enabled: false }
        VexSecondaryButtonStyle { width: parent.width; text: "次按钮"; fullWidth: true; minHeight: 50 }
        Row {
            spacing: 8
            Repeater { model: VexTone.cases; VexSecondaryButtonStyle { required property string modelData; text: modelData; tone: modelData; minHeight: 36 } }
        }
        VexSecondaryButtonStyle { text: "停用(error)"; tone: VexTone.error; minHeight: 36; enabled: false }
        VexTextField { width: parent.width; placeholderText: "邮箱" }
        VexFieldChrome { width: parent.width; focused: true; VexPlainText { anchors.verticalCenter: parent.verticalCenter; text: "focused"; color: VexTheme.text } }
        VexFieldChrome { width: parent.width; invalid: true; VexPlainText { anchors.verticalCenter: parent.verticalCenter; text: "invalid"; color: VexTheme.text } }
        VexFieldChrome { width: parent.width; disabled: true; VexPlainText { anchors.verticalCenter: parent.verticalCenter; text: "disabled"; color: VexTheme.textTertiary } }
        VexListGroup {
            width: parent.width
            VexListRow { title: "带图标和箭头"; symbol: "server.rack"; showsChevron: true }
            VexDivider {}
            VexListRow { title: "没有图标,右侧有内容"; VexPlainText { text: "尾部"; color: VexTheme.textSecondary } }
            VexDivider {}
            VexListRow { title: "很长很长的标题会换行显示,这一行因此比 52 点更高,箭头保持垂直居中"; showsChevron: true }
        }
    }
}
)qml", 390, 900},
        {"account", "VexAccountView {}", 390, 844, [](FakeServices &f) { f.model.set("gas", 1234567); }, nullptr},
        {"account-refreshing", "VexAccountView {}", 390, 844,
         [](FakeServices &f) { f.model.set("profileRefreshing", true); }, nullptr},
        {"account-refresh-failed", "VexAccountView {}", 390, 844,
         [](FakeServices &f) { f.model.set("profileRefreshFailed", true); }, nullptr},
        {"account-unknown", "VexAccountView {}", 390, 844,
         [](FakeServices &f) {
             // Nothing about the account is known: an empty name, gas not known, a failed refresh
             // and a null loginExpiry.
             f.model.set("accountName", "");
             f.model.set("gasKnown", false);
             f.model.set("profileRefreshFailed", true);
             f.model.set("loginExpiry", QVariant());
         }, nullptr},
        {"account-expiring", "VexAccountView {}", 390, 844,
         [](FakeServices &f) {
             // The notice text goes with expiringSoon, so the page has words for its warning.
             f.model.set("expiringSoon", true);
             f.model.set("expiryNoticeText", "登录还有 7 分钟到期，建议现在重新登录");
         }, nullptr},
        {"account-expired-broadcasting", "VexAccountView {}", 390, 844,
         [](FakeServices &f) {
             // The expired notice while broadcasting is on, the pairing this scene is named for.
             f.model.set("expiringSoon", true);
             f.model.set("expiryNoticeText", "登录已过期，请重新登录");
             f.model.set("broadcasting", true);
         }, nullptr},
        {"account-copied", "VexAccountView {}", 390, 844, nullptr,
         [](VexHarness &v) { v.tap(v.item("copyButton")); }},
        {"account-pushed", "VexContentView { initialPath: [\"account\"] }", 390, 844, nullptr,
         [](VexHarness &v) {
             // Polls until vexStack's busy property turns false, within QTest::qWaitFor's default
             // five seconds; on timeout it only warns, and the picture is still taken.
             if (!QTest::qWaitFor([&v] { return !v.item("vexStack")->property("busy").toBool(); }))
                 qWarning("the account page was still sliding in when it was grabbed");
         }},
        {"game-scrolling", R"(VexGamePageView { gameID: "holdem"; starter: BroadcastStarter {} })", 390, 844, nullptr,
         [](VexHarness &v) { flickPage(v, "gameScroll"); }},
        {"account-narrow", "VexAccountView {}", 320, 700,
         [](FakeServices &f) { f.model.set("accountName", "a.very.long.account.name.for.a.narrow.screen@example.com"); }, nullptr},
    };
}

// Same QML, window size and account name as account-narrow in kitScenes, kept as a list of its own
// that allScenes adds last.
QList<VexScene> accountNameScenes()
{
    return {
        {"account-long-name", "VexAccountView {}", 320, 700,
         [](FakeServices &f) { f.model.set("accountName", "a.very.long.account.name.for.a.narrow.screen@example.com"); },
         nullptr},
    };
}
