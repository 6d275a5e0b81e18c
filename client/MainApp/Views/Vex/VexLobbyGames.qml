import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views
import Tavrin.Vex

// The lobby's games: the open games as one wide row when there is one and as a two-column grid
// of tiles when there are more. While the platform may not change, every game but the current
// one is locked. Tapping a game enters it.
ColumnLayout {
    id: root
    objectName: "gamesSection"
    property var nav
    // The open game that holds the current platform; null when none does.
    property var currentGame: null

    readonly property var games: GameCatalog.openGames
    readonly property int platformCount: games.reduce((n, game) => n + game.platforms.length, 0)
    readonly property bool anyLocked: games.some(game => isLocked(game))

    function isLocked(game) {
        return !AppModel.canChangePlatform && (!currentGame || currentGame.id !== game.id)
    }
    function isLastUsed(game) {
        return AppModel.lastGameID !== "" && !!currentGame && currentGame.id === game.id
    }

    Layout.fillWidth: true
    spacing: 12

    VexSectionHeader {
        title: "游戏"
    }

    Rectangle {
        objectName: "noGames"
        visible: root.games.length === 0
        Layout.fillWidth: true
        implicitHeight: Math.max(76, noGamesRow.implicitHeight + 28)
        radius: 16
        color: VexTheme.surface
        border.color: VexTheme.border
        border.width: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: "暂无开放的游戏，开放后会自动显示在这里。"
        RowLayout {
            id: noGamesRow
            anchors.fill: parent
            anchors.margins: 14
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                radius: 10
                color: VexTheme.raised
                Accessible.ignored: true
                Symbol {
                    anchors.centerIn: parent
                    name: "tray"
                    size: TextStyles.title3.pixelSize
                    color: VexTheme.textTertiary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                VexPlainText {
                    Layout.fillWidth: true
                    text: "暂无开放的游戏"
                    wrapMode: Text.Wrap
                    font: VexTheme.font.cardTitle
                    color: VexTheme.text
                }
                VexPlainText {
                    Layout.fillWidth: true
                    text: "开放后会自动显示在这里。"
                    wrapMode: Text.Wrap
                    font: VexTheme.font.aux
                    color: VexTheme.textSecondary
                }
            }
        }
    }

    VexPlainText {
        objectName: "gamesIntro"
        visible: root.games.length > 0
        Layout.fillWidth: true
        text: root.platformCount < 2 ? "点游戏进入平台页，完成设置后开始录屏。"
            : GameCatalog.countText(root.platformCount) + "个平台共用当前账号，切换不用重新登录。"
        wrapMode: Text.Wrap
        font: VexTheme.font.aux
        color: VexTheme.textSecondary
    }

    GameButton {
        id: singleRow
        visible: root.games.length === 1
        game: root.games.length === 1 ? root.games[0] : null
        locked: !!game && root.isLocked(game)
        lastUsed: !!game && root.isLastUsed(game)
        objectName: game ? "gameRow_" + game.id : "gameRow"
        onClicked: root.nav.enterGame(game.id)
        contentItem: VexViewThatFits {
            objectName: "gameRowFits"
            RowLayout {
                spacing: 14
                VexGameIcon { game: singleRow.game; size: 48 }
                GameTitles { game: singleRow.game }
                Item { Layout.fillWidth: true; implicitWidth: 8 }
                LastUsedTag { visible: singleRow.lastUsed }
                TrailingSymbol { locked: singleRow.locked }
            }
            RowLayout {
                spacing: 14
                VexGameIcon { game: singleRow.game; size: 48 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    GameTitles { game: singleRow.game }
                    LastUsedTag { visible: singleRow.lastUsed }
                }
                TrailingSymbol { locked: singleRow.locked }
            }
        }
    }

    GridLayout {
        objectName: "gamesGrid"
        visible: root.games.length >= 2
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 12
        rowSpacing: 12
        Repeater {
            model: root.games.length >= 2 ? root.games : []
            GameButton {
                id: tile
                required property var modelData
                game: modelData
                locked: root.isLocked(modelData)
                lastUsed: root.isLastUsed(modelData)
                objectName: "gameTile_" + modelData.id
                Layout.fillWidth: true
                Layout.preferredWidth: 10 // equal columns: both share the width alike
                Layout.alignment: Qt.AlignVCenter
                onClicked: root.nav.enterGame(modelData.id)
                contentItem: ColumnLayout {
                    spacing: 10
                    RowLayout {
                        VexGameIcon { game: tile.game; size: 40; Layout.alignment: Qt.AlignTop }
                        Item { Layout.fillWidth: true; implicitWidth: 4 }
                        LastUsedTag { visible: tile.lastUsed; Layout.alignment: Qt.AlignTop }
                        Symbol {
                            objectName: "lockSymbol"
                            visible: tile.locked
                            Layout.alignment: Qt.AlignTop
                            name: "lock"
                            size: VexTheme.font.body.pixelSize
                            color: VexTheme.textTertiary
                        }
                    }
                    VexPlainText {
                        objectName: "gameTitle"
                        Layout.fillWidth: true
                        text: tile.game.title
                        wrapMode: Text.Wrap
                        font: VexTheme.font.cardTitle
                        color: VexTheme.text
                    }
                    VexPlainText {
                        objectName: "gamePlatforms"
                        Layout.fillWidth: true
                        text: tile.game.platforms.map(p => p.title).join(" · ")
                        wrapMode: Text.Wrap
                        font: VexTheme.font.micro
                        color: VexTheme.textSecondary
                    }
                }
            }
        }
    }

    RowLayout {
        objectName: "lockNote"
        visible: root.anyLocked
        Layout.fillWidth: true
        spacing: 6
        Symbol {
            Layout.alignment: Qt.AlignTop
            name: "lock"
            size: VexTheme.font.aux.pixelSize
            color: VexTheme.textSecondary
        }
        VexPlainText {
            objectName: "lockNoteText"
            accessibleStatus: true
            Layout.fillWidth: true
            text: AppModel.loginBusy ? "登录请求进行中，请稍后切换游戏。" : "录屏识别进行中，暂不能切换游戏。请先停止系统录屏。"
            wrapMode: Text.Wrap
            font: VexTheme.font.aux
            color: VexTheme.textSecondary
        }
    }

    // A game as a card that enters it; dimmed and inert while locked, outlined in the accent
    // colour when it is the game last used.
    component GameButton: T.AbstractButton {
        id: button
        property var game
        property bool locked: false
        property bool lastUsed: false

        Layout.fillWidth: true
        focusPolicy: Qt.TabFocus
        VexFocusRing { shown: parent.activeFocus; controlRadius: 16 }
        containmentMask: VexRoundedMask { item: button; radius: 16 }
        enabled: !locked
        opacity: locked ? 0.5 : 1
        padding: 14
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: Math.max(76, implicitContentHeight + topPadding + bottomPadding)
        Accessible.role: Accessible.Button
        Accessible.name: !game ? ""
            : "游戏 " + game.title + "，" + game.platforms.map(p => p.title).join("、")
              + (lastUsed ? "，上次使用" : "") + (locked ? "，录屏中不能切换" : "")

        background: Rectangle {
            objectName: "gameCard"
            radius: 16
            color: VexTheme.surface
            border.color: button.lastUsed ? VexTheme.alpha(VexTheme.accent, 0.6) : VexTheme.border
            border.width: button.lastUsed ? 1.5 : 1
        }
    }

    // The game's title above its open platforms.
    component GameTitles: ColumnLayout {
        property var game
        spacing: 3
        VexPlainText {
            objectName: "gameTitle"
            text: game ? game.title : ""
            font: VexTheme.font.cardTitle
            color: VexTheme.text
        }
        VexPlainText {
            objectName: "gamePlatforms"
            Layout.fillWidth: true
            text: game ? game.platforms.map(p => p.title).join(" · ") : ""
            wrapMode: Text.Wrap
            font: VexTheme.font.aux
            color: VexTheme.textSecondary
        }
    }

    component LastUsedTag: VexTag {
        objectName: "lastUsedTag"
        text: "上次"
        tone: VexTone.info
        symbol: "clock.arrow.circlepath"
    }

    component TrailingSymbol: Symbol {
        property bool locked: false
        objectName: locked ? "lockSymbol" : "chevronSymbol"
        name: locked ? "lock" : "chevron.right"
        size: VexTheme.font.aux.pixelSize
        font.weight: Font.DemiBold
        color: VexTheme.textTertiary
    }
}
