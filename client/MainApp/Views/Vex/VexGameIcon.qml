import QtQuick
import Tavrin.Vex

// The square mark of a game: a spade for Hold'em, else the game's one-character mark, in ink
// on a light tile. Decorative.
Rectangle {
    property var game
    property real size: 48

    implicitWidth: size
    implicitHeight: size
    radius: 10
    color: VexTheme.text

    VexPlainText {
        objectName: "gameMark"
        anchors.centerIn: parent
        text: game ? (game.id === "holdem" ? "♠" : game.mark) : ""
        font.pixelSize: size * 0.52
        font.weight: Font.Bold
        color: VexTheme.ink
        Accessible.ignored: true
    }
}
