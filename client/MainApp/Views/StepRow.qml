import QtQuick

// A numbered row of the control and guide cards: badge, two-line text and a trailing element.
Item {
    id: root
    property int number: 1
    property string title
    property string detail
    // Step rows: white on dim; guide rows: Theme.bg on the accent.
    property bool guide: false
    default property alias trailing: trailingHolder.data

    implicitHeight: Math.max(texts.implicitHeight, trailingHolder.childrenRect.height, 20)

    Rectangle {
        id: badge
        width: 20
        height: 20
        radius: 10
        anchors.verticalCenter: parent.verticalCenter
        color: root.guide ? Theme.accent : Theme.alpha(Theme.dim, 0.35)
        PlainText {
            anchors.centerIn: parent
            text: root.number
            font.pixelSize: Theme.caption
            font.bold: true
            color: root.guide ? Theme.bg : Theme.white
        }
    }
    TwoLineText {
        id: texts
        objectName: "stepText"
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: trailingHolder.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        title: root.title
        detail: root.detail
    }
    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
