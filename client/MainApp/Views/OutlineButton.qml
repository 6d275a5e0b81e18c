import QtQuick

// A full-width text button without fill, edged by a rounded rectangle.
PlainButton {
    id: root
    property color textColor: Theme.white
    property color edge: Theme.alpha(Theme.white, 0.18)
    focusRadius: 12
    Accessible.name: text
    Rectangle {
        width: root.width
        height: label.implicitHeight + 22
        radius: 12
        color: "transparent"
        border.color: root.edge
        border.width: 1
        PlainText {
            id: label
            objectName: "label"
            anchors.centerIn: parent
            text: root.text
            font.pixelSize: Theme.subheadline
            color: root.textColor
        }
    }
}
