import QtQuick
import Tavrin
import Tavrin.Views

// Resume the last game: shown when a last game is stored and the current platform belongs to
// an open game. The record button starts or stops the broadcast through the picker.
CardBox {
    id: root
    objectName: "resumeCard"
    property BroadcastStarter starter
    signal enter(string gameID)

    // The open game of the current platform; it is the one resumed.
    readonly property var game: AppModel.lastGameID !== "" ? GameCatalog.currentGame : null
    readonly property string platformTitle: GameCatalog.platformTitle(AppModel.platform)
    visible: !!game
    tint: Theme.alpha(Theme.accent, 0.65)

    Item {
        width: parent.width
        height: Math.max(enterButton.implicitHeight, recordButton.implicitHeight)
        PlainButton {
            id: enterButton
            objectName: "resumeEnter"
            anchors.left: parent.left
            anchors.right: recordButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: (AppModel.broadcasting ? "正在录屏" : "继续上次") + " " + (root.game ? root.game.title : "")
                             + " " + root.platformTitle + ",进入平台页"
            onClicked: root.enter(root.game.id)
            Column {
                width: enterButton.width
                spacing: 2
                PlainText {
                    objectName: "resumeState"
                    text: AppModel.broadcasting ? "正在录屏" : "继续上次"
                    font.pixelSize: Theme.caption2
                    color: Theme.dim
                }
                PlainText {
                    objectName: "resumeTitle"
                    width: parent.width
                    text: (root.game ? root.game.title : "") + " · " + root.platformTitle
                    elide: Text.ElideRight
                    font.pixelSize: Theme.subheadline
                    font.bold: true
                    color: Theme.white
                }
                PlainText {
                    objectName: "resumeHint"
                    width: parent.width
                    text: AppModel.broadcasting ? "点停止后在系统窗口里点「停止直播」"
                        : AppModel.pipActive ? "牌桌设置没变的话,点开始直接录"
                        : "悬浮窗未开启,点这里进平台页开启"
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption2
                    color: AppModel.broadcasting || AppModel.pipActive ? Theme.dim : Theme.amber
                }
            }
        }
        BrandButtonStyle {
            id: recordButton
            objectName: "resumeRecord"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: AppModel.broadcasting ? "停止" : "开始"
            labelWidth: 64
            labelHeight: 36
            destructive: AppModel.broadcasting
            Accessible.name: AppModel.broadcasting ? "停止录屏" : "开始录屏"
            onClicked: root.starter.trigger += 1
        }
    }
    BroadcastManualRow {
        width: parent.width
        starter: root.starter
        visible: root.starter.needsManualTap
    }
}
