import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views
import Tavrin.Vex
import "VexGameTexts.js" as Texts

// "游戏平台": one tile per platform of the game. Changing is refused while recording, while the
// gateway stream is open, while a login request or a device binding runs: the other tiles are
// locked then and a note says why. A failed device binding also shows as a banner.
VexCard {
    id: root
    objectName: "platformCard"
    property var game
    readonly property var platforms: game ? game.platforms : []
    readonly property bool bindingPending: AppModel.bindingPlatform !== ""
    readonly property string bindingError: AppModel.bindingError

    VexCardTitle {
        title: "游戏平台"
        symbol: "square.stack.3d.up"
    }
    VexPlainText {
        objectName: "platformIntro"
        Layout.fillWidth: true
        text: Texts.platformIntro(root.platforms.length, GameCatalog.countText(root.platforms.length))
        wrapMode: Text.Wrap
        font: VexTheme.font.aux
        color: VexTheme.textSecondary
    }
    Repeater {
        model: root.platforms
        VexPlatformRow {
            required property var modelData
            Layout.fillWidth: true
            platform: modelData
            bindingPending: root.bindingPending
            bindingFailed: root.bindingError !== ""
        }
    }
    VexLabel {
        objectName: "platformLockNote"
        Layout.fillWidth: true
        visible: !AppModel.canChangePlatform
        text: Texts.platformLockNote(AppModel.loginBusy)
        symbol: "lock"
        font: VexTheme.font.micro
        color: VexTheme.textSecondary
    }
    VexBanner {
        objectName: "bindingBanner"
        Layout.fillWidth: true
        visible: root.bindingError !== ""
        tone: VexTone.error
        symbol: "link"
        title: "设备绑定失败：" + root.bindingError
        detail: "已保留当前平台。停止录屏后重新开始，会再次绑定。"
    }
}
