import QtQuick

// A squid editor row: title and caption, the value, and the "修改" badge; one tap target.
PlainButton {
    id: root
    property string title
    property string caption
    default property alias value: valueHolder.data

    Rectangle {
        width: root.width
        height: Math.max(texts.implicitHeight, valueHolder.childrenRect.height) + 22
        radius: 12
        color: Theme.alpha(Theme.white, 0.035)
        border.color: Theme.alpha(Theme.white, 0.08)
        border.width: 1
        Column {
            id: texts
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            PlainText {
                text: root.title
                font.pixelSize: Theme.subheadline
                font.bold: true
                color: Theme.white
            }
            PlainText {
                objectName: "rowCaption"
                text: root.caption
                font.pixelSize: Theme.caption2
                color: Theme.dim
            }
        }
        Item {
            id: valueHolder
            anchors.right: badge.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
        Capsule {
            id: badge
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "修改"
        }
    }
}
