import QtQuick
import Tavrin
import Tavrin.Views

// The lobby, the base page of the Vex navigation. (Placeholder until the lobby lands.)
Item {
    id: root
    objectName: "vexLobby"
    property var nav
    property BroadcastStarter starter
    readonly property string title: "游戏大厅"

    VexPageBackground {
        anchors.fill: parent
        glow: "home"
    }
}
