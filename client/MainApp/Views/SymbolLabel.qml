import QtQuick

// A text with a leading symbol, in one font and colour (the toolkit's label).
Row {
    id: root
    property string text
    property string symbol
    property int size: Theme.subheadline
    property bool bold: false
    property color color: Theme.text
    spacing: 6

    Symbol {
        name: root.symbol
        size: root.size
        color: root.color
        anchors.verticalCenter: parent.verticalCenter
    }
    PlainText {
        text: root.text
        color: root.color
        font.pixelSize: root.size
        font.bold: root.bold
        anchors.verticalCenter: parent.verticalCenter
    }
}
