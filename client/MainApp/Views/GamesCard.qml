import QtQuick
import Tavrin

// The open games, two columns at most; games other than the current one are locked while the
// platform may not change.
CardBox {
    id: root
    objectName: "gamesCard"
    signal enter(string gameID)

    readonly property var games: GameCatalog.openGames
    readonly property int platformCount: games.reduce((n, g) => n + g.platforms.length, 0)
    readonly property var current: GameCatalog.currentGame
    function isLocked(game) {
        return !AppModel.canChangePlatform && (!current || current.id !== game.id)
    }
    readonly property bool showLockNote: {
        AppModel.canChangePlatform
        return games.some((g) => isLocked(g))
    }

    SymbolLabel {
        text: "选择游戏"
        heading: true
        symbol: "gamecontroller.fill"
        bold: true
        color: Theme.accent
    }
    PlainText {
        objectName: "gamesEmpty"
        visible: root.games.length === 0
        width: parent.width
        text: "暂无开放的游戏,开放后会自动显示。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
    PlainText {
        objectName: "gamesIntro"
        visible: root.games.length > 0
        width: parent.width
        text: root.platformCount < 2 ? "点游戏进入平台页。"
            : GameCatalog.countText(root.platformCount) + "个平台共用当前账号,切换不用重新登录。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
    Grid {
        id: grid
        objectName: "gamesGrid"
        visible: root.games.length > 0
        width: parent.width
        columns: Math.max(1, Math.min(root.games.length, 2))
        rowSpacing: 10
        columnSpacing: 10
        Repeater {
            model: root.games
            GameCell {
                required property var modelData
                game: modelData
                width: (grid.width - (grid.columns - 1) * grid.columnSpacing) / grid.columns
                isCurrent: AppModel.lastGameID !== "" && !!root.current && root.current.id === modelData.id
                locked: root.isLocked(modelData)
                onClicked: root.enter(modelData.id)
            }
        }
    }
    PlainText {
        objectName: "gamesLockNote"
        accessibleStatus: true
        visible: root.showLockNote
        width: parent.width
        text: AppModel.loginBusy ? "登录请求进行中,请稍后切换游戏。" : "录屏识别进行中,暂不能切换游戏。请先停止系统录屏。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: Theme.dim
    }
}
