import QtQuick

// A text on a capsule (badges and pills): caption 2 bold, padded 12 by 5 unless told.
Rectangle {
    id: root
    property alias text: label.text
    property color textColor: Theme.dim
    property color fill: Theme.alpha(Theme.white, 0.1)
    property real hPadding: 12
    property real vPadding: 5
    property int fontSize: Theme.caption2
    width: label.implicitWidth + 2 * hPadding
    height: label.implicitHeight + 2 * vPadding
    radius: height / 2
    color: fill
    PlainText {
        id: label
        objectName: "capsuleText"
        anchors.centerIn: parent
        font.pixelSize: root.fontSize
        font.bold: true
        color: root.textColor
    }
}
