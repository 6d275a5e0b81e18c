// Gallery scenes of the Vex login screen and lobby in their main states.

#include "VexGallery.h"

#include <QTest>

namespace {

const char *kLogin = "VexLoginView {}";
// The lobby under a stand-in of the root, which ignores the navigation.
const char *kLobby = R"(
Item {
    BroadcastStarter { id: starter; objectName: "starter" }
    QtObject {
        id: nav
        property var path: []
        property var scrollTarget: null
        function push(route) {}
        function enterGame(id) {}
        function pop() {}
    }
    VexLobby { anchors.fill: parent; nav: nav; starter: starter }
}
)";

// The logged-out state every login scene builds on; message() calls it before setting its text.
void loggedOut(FakeServices &f)
{
    f.model.set("loginRequired", true);
}

// Sets the login view's own email, code and lastAction properties on the loaded root, which is why
// it runs as an action after loading. Email and code are read as UTF-8; lastAction takes only
// ASCII words here, "send" or "login", so Latin-1 is enough.
void typed(VexHarness &view, const char *email, const char *code, const char *lastAction)
{
    view.root()->setProperty("email", QString::fromUtf8(email));
    view.root()->setProperty("code", QString::fromUtf8(code));
    view.root()->setProperty("lastAction", QString::fromLatin1(lastAction));
}

// Logged out with a login message, the way these scenes give the login screen its status or error
// text.
void message(FakeServices &f, const char *text)
{
    loggedOut(f);
    f.model.set("loginMessage", QString::fromUtf8(text));
}

// A returning player's lobby: last game holdem, 2000 gas and a hand cost of 10.
void lastGame(FakeServices &f)
{
    f.model.set("lastGameID", "holdem");
    f.model.set("gas", 2000);
    f.model.set("handCost", 10);
}

} // namespace

QList<VexScene> lobbyScenes()
{
    return {
        {"login", kLogin, 390, 844, loggedOut, nullptr},
        {"login-sending", kLogin, 390, 844,
         [](FakeServices &f) { loggedOut(f); f.model.set("loginBusy", true); },
         [](VexHarness &v) { typed(v, "player@example.com", "", "send"); }},
        {"login-code-sent", kLogin, 390, 844,
         [](FakeServices &f) {
             // The code has been sent and the cooldown stands at 42, while the action types the
             // code 123456.
             message(f, "验证码已发送至邮箱");
             f.model.set("verifyCodeSent", true);
             f.model.set("verifyCodeCooldown", 42);
         },
         [](VexHarness &v) { typed(v, "player@example.com", "123456", "send"); }},
        {"login-invalid-email", kLogin, 390, 844, [](FakeServices &f) { message(f, "请输入有效邮箱"); },
         [](VexHarness &v) { typed(v, "player@", "", "send"); }},
        {"login-wrong-code", kLogin, 390, 844,
         [](FakeServices &f) { message(f, "验证码错误或已过期,请重新获取"); f.model.set("verifyCodeSent", true); },
         [](VexHarness &v) { typed(v, "player@example.com", "1111", "login"); }},
        {"login-logging-in", kLogin, 390, 844,
         [](FakeServices &f) { message(f, "验证码已发送至邮箱"); f.model.set("verifyCodeSent", true); f.model.set("loginBusy", true); },
         [](VexHarness &v) { typed(v, "player@example.com", "123456", "login"); }},
        {"login-expired", kLogin, 390, 844, [](FakeServices &f) { message(f, "登录已过期，请重新登录"); }, nullptr},
        {"login-logged-out", kLogin, 390, 844, [](FakeServices &f) { message(f, "已退出登录"); }, nullptr},
        {"login-narrow", kLogin, 320, 568, loggedOut, nullptr},

        {"lobby-first-use", kLobby, 390, 1100, [](FakeServices &f) { f.model.set("gasKnown", false); }, nullptr},
        {"lobby-last-game", kLobby, 390, 1100, lastGame, nullptr},
        {"lobby-broadcasting", kLobby, 390, 1100,
         [](FakeServices &f) {
             // On top of lastGame, an active broadcast: pipActive, a session ID and a streaming
             // uplink.
             lastGame(f);
             f.model.set("broadcasting", true);
             f.model.set("pipActive", true);
             f.model.set("sessionID", "a1b2c3d4");
             f.model.set("uplinkState", QVariantMap{{"kind", "streaming"}});
         },
         nullptr},
        {"lobby-expiring", kLobby, 390, 1100,
         [](FakeServices &f) {
             lastGame(f);
             f.model.set("expiringSoon", true);
             f.model.set("expiryNoticeText", "登录还有 7 分钟到期，建议现在重新登录");
         },
         nullptr},
        {"lobby-expired", kLobby, 390, 1100,
         [](FakeServices &f) {
             // Without lastGame, so the expired notice shows on a lobby with no last game set.
             f.model.set("expiringSoon", true);
             f.model.set("expiryNoticeText", "登录已过期，请重新登录");
         },
         nullptr},
        {"lobby-banners", kLobby, 390, 1300,
         [](FakeServices &f) {
             // The same three banner keys as the game page's banner scene, with a different
             // receiver error text.
             lastGame(f);
             f.model.set("serverBase", "");
             f.model.set("guidance", QVariantMap{{"title", "请把牌桌调成默认样式"}, {"detail", "识别需要默认桌布和牌面。"}});
             f.model.set("receiverError", "端口 47010 已被占用");
         },
         nullptr},
        {"lobby-narrow", kLobby, 320, 1200,
         [](FakeServices &f) {
             lastGame(f);
             // Only wpk open, nine-digit gas and a hand cost of 3, to see the lobby's numbers in
             // 320 points of width.
             f.setOpenPlatforms({"wpk"});
             f.model.set("gas", 123456789);
             f.model.set("handCost", 3);
         },
         nullptr},
        {"lobby-locked", kLobby, 390, 1100,
         [](FakeServices &f) {
             // Broadcasting while bindingPlatform is wpk, the state this scene is named locked
             // for.
             lastGame(f);
             f.model.set("broadcasting", true);
             f.model.set("bindingPlatform", "wpk");
         },
         nullptr},
        {"lobby-no-games", kLobby, 390, 844, [](FakeServices &f) { f.setOpenPlatforms({}); }, nullptr},
    };
}

// Scenes that reach their state only through an action after loading; all three use lastGame in a
// 390-wide lobby.
QList<VexScene> lobbyDetailScenes()
{
    return {
        // After a programmatic press found no picker button.
        {"lobby-manual-row", kLobby, 390, 1200, lastGame,
         [](VexHarness &v) { QMetaObject::invokeMethod(v.find("starter"), "requireManualTap"); }},
        // Held down (not released) when the picture is taken.
        {"lobby-feedback-pressed", kLobby, 390, 1100, lastGame,
         [](VexHarness &v) {
             QQuickItem *row = v.item("feedbackRow");
             // Renders one frame first, so the lobby has been drawn before the press arrives.
             v.window()->grabWindow();
             // Presses the left button at the row's centre in window coordinates: a 350 by 52 row
             // at scene position (20, 400) is pressed at (195, 426). No release follows, so the
             // row stays pressed for the picture.
             QTest::mousePress(v.window(), Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
         }},
        // Reached by Tab: the ring inside the one-row group's rounded corners.
        {"lobby-feedback-focused", kLobby, 390, 1100, lastGame,
         [](VexHarness &v) { v.item("feedbackRow")->forceActiveFocus(Qt::TabFocusReason); }},
    };
}
