import QtQuick
import Tavrin

// One game of the games card: mark, "上次" badge, title and platform titles.
PlainButton {
    id: root
    property var game
    property bool isCurrent: false
    property bool locked: false
    readonly property var platformTitles: game ? game.platforms.map((p) => p.title) : []

    objectName: "gameCell_" + (game ? game.id : "")
    enabled: !locked
    opacity: locked ? 0.45 : 1
    Accessible.name: "游戏 " + (game ? game.title : "") + "," + platformTitles.join("、") + (isCurrent ? ",上次使用" : "")

    Rectangle {
        width: root.width
        height: cell.implicitHeight + 24
        radius: 12
        color: Theme.alpha(Theme.white, root.isCurrent ? 0.07 : 0.03)
        border.width: 1
        border.color: root.isCurrent ? Theme.alpha(Theme.accent, 0.65) : Theme.alpha(Theme.white, 0.08)

        Column {
            id: cell
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6
            Item {
                width: parent.width
                height: Math.max(mark.height, badge.height)
                Item {
                    id: mark
                    width: 34
                    height: 34
                    anchors.verticalCenter: parent.verticalCenter
                    Symbol {
                        anchors.centerIn: parent
                        visible: !root.isCurrent
                        name: "hexagon"
                        size: 30
                        color: Theme.alpha(Theme.accent, 0.7)
                    }
                    // The current game's filled hexagon in the gold gradient.
                    Canvas {
                        objectName: "goldHexagon"
                        anchors.fill: parent
                        visible: root.isCurrent
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const g = ctx.createLinearGradient(0, 0, width, height)
                            g.addColorStop(0, Theme.goldLight)
                            g.addColorStop(0.5, Theme.accent)
                            g.addColorStop(1, Theme.goldDark)
                            ctx.fillStyle = g
                            ctx.beginPath()
                            const r = Math.min(width, height) / 2 - 1
                            for (let i = 0; i < 6; ++i) {
                                const a = Math.PI / 3 * i - Math.PI / 2
                                const x = width / 2 + r * Math.cos(a)
                                const y = height / 2 + r * Math.sin(a)
                                if (i === 0)
                                    ctx.moveTo(x, y)
                                else
                                    ctx.lineTo(x, y)
                            }
                            ctx.closePath()
                            ctx.fill()
                        }
                    }
                    PlainText {
                        anchors.centerIn: parent
                        text: root.game ? root.game.mark : ""
                        font.pixelSize: 12
                        font.bold: true
                        color: root.isCurrent ? Theme.bg : Theme.accent
                    }
                }
                Capsule {
                    id: badge
                    objectName: "lastBadge"
                    visible: root.isCurrent
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "上次"
                    textColor: Theme.bg
                    fill: Theme.accent
                    hPadding: 10
                    vPadding: 4
                }
            }
            PlainText {
                objectName: "gameTitle"
                text: root.game ? root.game.title : ""
                font.pixelSize: Theme.headline
                font.bold: true
                color: Theme.white
            }
            PlainText {
                width: parent.width
                text: root.platformTitles.join(" · ")
                maximumLineCount: 1
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Theme.caption2 * 0.8
                font.pixelSize: Theme.caption2
                color: Theme.dim
            }
        }
    }
}
