import QtQuick
import Tavrin

// The game's poker platforms, one row each; the current one is marked. Rows are locked, with
// a note saying why, while the model does not allow a change.
CardBox {
    id: root
    objectName: "platformCard"
    property var game

    readonly property var platforms: game ? game.platforms : []

    SymbolLabel {
        text: "游戏平台"
        heading: true
        symbol: "gamecontroller.fill"
        bold: true
        color: Theme.accent
    }
    PlainText {
        objectName: "platformIntro"
        width: parent.width
        text: root.platforms.length < 2
              ? "你要识别的牌局 App。"
              : "选择你要识别的牌局 App。" + GameCatalog.countText(root.platforms.length) + "个平台共用当前账号,切换不用重新登录。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
    Repeater {
        model: root.platforms
        PlainButton {
            id: row
            required property var modelData
            readonly property bool selected: AppModel.platform === modelData.key
            objectName: "platformRow_" + modelData.key
            width: parent.width
            enabled: AppModel.canChangePlatform
            opacity: enabled ? 1 : 0.45
            Accessible.name: "游戏平台 " + modelData.title + (selected ? ",使用中" : "")
            onClicked: AppModel.updatePlatform(modelData.key)

            Rectangle {
                width: row.width
                height: rowContent.implicitHeight + 20
                radius: 12
                color: Theme.alpha(Theme.white, row.selected ? 0.07 : 0.03)
                border.width: 1
                border.color: row.selected ? Theme.alpha(Theme.accent, 0.65) : Theme.alpha(Theme.white, 0.08)
                Row {
                    id: rowContent
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    Symbol {
                        name: "hexagon.fill"
                        size: 15
                        color: row.selected ? Theme.accent : Theme.alpha(Theme.dim, 0.55)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        width: parent.width - 15 * 1.2 - badge.width - 24
                        spacing: 1
                        anchors.verticalCenter: parent.verticalCenter
                        PlainText {
                            text: row.modelData.title
                            font.pixelSize: Theme.subheadline
                            font.bold: true
                            color: Theme.white
                        }
                        PlainText {
                            text: "云端识别 · 已就绪"
                            font.pixelSize: Theme.caption2
                            color: Theme.dim
                        }
                    }
                    Capsule {
                        id: badge
                        objectName: "badge"
                        text: row.selected ? "使用中" : "切换"
                        textColor: row.selected ? Theme.bg : Theme.dim
                        fill: row.selected ? Theme.accent : Theme.alpha(Theme.white, 0.1)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
    PlainText {
        objectName: "platformLockNote"
        visible: !AppModel.canChangePlatform
        width: parent.width
        text: AppModel.loginBusy ? "登录请求进行中,请稍后切换平台。" : "录屏识别进行中,暂不能切换平台。请先停止系统录屏。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: Theme.dim
    }
}
