import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views

// The Vex edition's root once logged in: a page stack that follows the navigation path (its
// base page the lobby, above it the page of each route from VexRouteDestinations), the one
// BroadcastStarter that every page shares with the hidden system picker, and the unsent
// log-report description and day that the feedback page edits. Pages reach it as `nav`.
Item {
    id: root
    objectName: "vexContentView"

    property var initialPath: []
    property var scrollTarget: null
    property string draft: ""

    // The navigation path; empty while the lobby shows.
    property var path: initialPath
    property string logDesc: draft
    property var logDay: null
    readonly property BroadcastStarter starter: BroadcastStarter {}
    readonly property alias stack: stack

    function push(route) { path = path.concat([route]) }
    function pop() {
        if (path.length > 0)
            path = path.slice(0, path.length - 1)
    }
    // Enters the game through the model; only when it lets us does the game's page replace the
    // whole path.
    function enterGame(gameID) {
        if (AppModel.enterGame(gameID))
            path = [VexRoute.game(gameID)]
    }
    // The navigation title of the page under `page` (what its back control returns to).
    function titleBelow(page) {
        for (let i = 1; i < stack.depth; ++i) {
            if (stack.get(i, StackView.DontLoad) === page)
                return stack.get(i - 1, StackView.ForceLoad).title || ""
        }
        return ""
    }

    // Back to the lobby when a game on the path is no longer open.
    function prunePath() {
        for (const route of path) {
            if (VexRoute.isGame(route) && !GameCatalog.gameWithId(VexRoute.gameID(route))) {
                path = []
                return
            }
        }
    }

    // The routes of the pages above the lobby, in stack order.
    property var stackRoutes: []
    function followPath() {
        let common = 0
        while (common < path.length && common < stackRoutes.length && path[common] === stackRoutes[common])
            ++common
        const pages = []
        for (let i = common; i < path.length; ++i) {
            const page = destinations.page(path[i])
            pages.push(page.component, page.properties)
        }
        if (common < stackRoutes.length)
            stack.pop(stack.get(common), pages.length > 0 ? StackView.Immediate : StackView.PopTransition)
        if (pages.length > 0)
            stack.push(pages)
        stackRoutes = path.slice()
    }

    // The lobby goes in first, then the pages of the initial path.
    property bool stackReady: false
    onPathChanged: if (stackReady) followPath()
    Component.onCompleted: {
        stack.push(lobbyPage, {}, StackView.Immediate)
        stackReady = true
        followPath()
    }
    Connections {
        target: AppModel
        function onOpenPlatformsChanged() { root.prunePath() }
    }
    // Escape goes back a page on the desktop, never from under an open sheet or menu.
    Shortcut {
        sequence: "Escape"
        enabled: root.path.length > 0 && !root.popupOpen()
        onActivated: root.pop()
    }
    function popupOpen() {
        const overlay = T.Overlay.overlay
        if (!overlay)
            return false
        for (let i = 0; i < overlay.children.length; ++i) {
            if (overlay.children[i].visible)
                return true
        }
        return false
    }

    VexRouteDestinations {
        id: destinations
        nav: root
    }
    StackView {
        id: stack
        objectName: "vexStack"
        anchors.fill: parent
    }
    StackFocusMemory { stack: stack }

    BroadcastHiddenPicker {
        objectName: "vexHiddenPicker"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        starter: root.starter
    }

    Component {
        id: lobbyPage
        VexLobby {
            nav: root
            starter: root.starter
        }
    }
}
