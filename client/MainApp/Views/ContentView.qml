import QtQuick
import QtQuick.Controls.Basic
import Tavrin
import Tavrin.Views

// The default edition's root screen once logged in: a navigation stack whose root is the
// lobby (header, banners, resume card, games, log report); entering a game pushes its page.
Item {
    id: root
    objectName: "contentView"

    // The navigation path: the game ids of the pushed pages (at most one).
    property var path: []
    property bool emailCopied: false
    property string logDesc: ""
    property var logDay: null
    readonly property alias starter: starter
    readonly property alias stack: stack

    BroadcastStarter { id: starter }
    DeferredAction { id: copyReset; onFired: root.emailCopied = false }

    function enterGame(gameID) {
        if (AppModel.enterGame(gameID))
            path = [gameID]
    }
    function copyEmail() {
        Pasteboard.setText(AppModel.accountName)
        emailCopied = true
        copyReset.schedule(2.0)
    }
    // Back to the lobby when a pushed game is no longer open.
    function prunePath() {
        for (let i = 0; i < path.length; ++i) {
            if (!GameCatalog.gameWithId(path[i])) {
                path = []
                return
            }
        }
    }

    // The lobby stays under the game's page, as it was left (scrolled, focused).
    onPathChanged: {
        if (path.length === 0)
            stack.pop(null)
        else if (stack.depth === 1)
            stack.push(gamePage, { gameID: path[path.length - 1] })
        else
            stack.replace(stack.currentItem, gamePage, { gameID: path[path.length - 1] })
    }
    Connections {
        target: AppModel
        function onOpenPlatformsChanged() { root.prunePath() }
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: lobbyPage
    }
    StackFocusMemory { stack: stack }

    Component {
        id: gamePage
        GamePageView {
            starter: root.starter
            logDesc: root.logDesc
            logDay: root.logDay
            onLogDescEdited: (text) => root.logDesc = text
            onLogDayEdited: (day) => root.logDay = day
            onBack: root.path = []
        }
    }

    Component {
        id: lobbyPage
        Rectangle {
            objectName: "lobby"
            color: Theme.bg
            ScrollingPage {
                objectName: "lobbyScroll"
                anchors.fill: parent
                spacing: 14

                LobbyHeader {
                    width: parent.width
                    emailCopied: root.emailCopied
                    onCopyEmail: root.copyEmail()
                }
                StatusBanners {}
                ResumeCard {
                    width: parent.width
                    starter: root.starter
                    onEnter: (gameID) => root.enterGame(gameID)
                }
                GamesCard {
                    width: parent.width
                    onEnter: (gameID) => root.enterGame(gameID)
                }
                LogReportCard {
                    width: parent.width
                    desc: root.logDesc
                    day: root.logDay
                    onDescEdited: (text) => root.logDesc = text
                    onDayEdited: (day) => root.logDay = day
                }
            }
        }
    }

    // The hidden system picker that the record and stop buttons press.
    BroadcastHiddenPicker {
        starter: root.starter
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
