import QtQuick

// A text with a leading symbol, in one font and colour (the toolkit's label). Given a width
// and `wraps`, the text wraps in what the symbol leaves. A card's title is its heading.
Row {
    id: root
    property string text
    property string symbol
    property int size: Theme.subheadline
    property bool bold: false
    property color color: Theme.text
    property bool wraps: false
    property bool heading: false
    spacing: 6

    Symbol {
        id: symbolItem
        name: root.symbol
        size: root.size
        color: root.color
        anchors.verticalCenter: parent.verticalCenter
    }
    PlainText {
        objectName: "labelText"
        width: root.wraps ? Math.max(0, root.width - symbolItem.width - root.spacing) : implicitWidth
        wrapMode: root.wraps ? Text.Wrap : Text.NoWrap
        text: root.text
        heading: root.heading
        color: root.color
        font.pixelSize: root.size
        font.bold: root.bold
        anchors.verticalCenter: parent.verticalCenter
    }
}
