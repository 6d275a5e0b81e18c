import QtQuick
import Tavrin.Views

// A small rounded label in a tone's colour: its symbol (the tone's own unless given) and a text
// that wraps when the tag is given less than its ideal width. A `base` colour under the tinted
// fill makes the tag opaque.
Item {
    id: root
    property string text
    property string tone: VexTone.neutral
    property string symbol: ""
    property color base: "transparent"
    readonly property color toneColor: VexTone.color(tone)

    implicitWidth: 20 + icon.implicitWidth + 5 + natural.implicitWidth
    implicitHeight: Math.max(icon.implicitHeight, label.height) + 8
    height: implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.base
    }
    Rectangle {
        objectName: "tagFill"
        anchors.fill: parent
        radius: 6
        color: VexTheme.alpha(root.toneColor, 0.12)
    }
    Symbol {
        id: icon
        objectName: "tagSymbol"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        name: root.symbol !== "" ? root.symbol : VexTone.symbol(root.tone)
        size: TextStyles.caption2.pixelSize
        font.weight: Font.Bold
        color: root.toneColor
    }
    VexPlainText {
        id: label
        objectName: "tagText"
        x: icon.x + icon.implicitWidth + 5
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(natural.implicitWidth, root.width - x - 10))
        text: root.text
        wrapMode: Text.Wrap
        font: VexTheme.weighted(VexTheme.font.aux, Font.Medium)
        color: root.toneColor
    }
    // The text's width on one line, measured apart: a wrapping text announces its own implicit
    // width again as it wraps, so the label's width cannot be bound to it.
    VexPlainText {
        id: natural
        visible: false
        text: label.text
        font: label.font
    }
}
