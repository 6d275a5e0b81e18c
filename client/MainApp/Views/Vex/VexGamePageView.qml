import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views

// The page of one game. (Placeholder until the game page lands.)
Item {
    id: root
    objectName: "vexGamePage"
    property string gameId
    property var nav
    property BroadcastStarter starter
    readonly property var game: GameCatalog.openGameWithId(gameId, AppModel.openPlatforms)
    readonly property string title: game ? game.title : ""

    VexPageBackground { anchors.fill: parent }
    VexNavigationBar {
        anchors.left: parent.left
        anchors.right: parent.right
        nav: root.nav
        page: root
    }
}
