import QtQuick

// A sheet's top bar: "取消", the title, "完成" (green while it can save).
Item {
    id: root
    property string title
    property bool canSave: false
    signal cancel()
    signal save()
    implicitHeight: 18 + titleText.implicitHeight + 12

    PlainButton {
        objectName: "cancelButton"
        x: 18
        y: 18
        Accessible.name: "取消"
        onClicked: root.cancel()
        PlainText { text: "取消"; font.pixelSize: Theme.body; color: Theme.dim }
    }
    PlainText {
        id: titleText
        objectName: "sheetTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 18
        text: root.title
        heading: true
        font.pixelSize: Theme.headline
        font.bold: true
        color: Theme.white
    }
    PlainButton {
        objectName: "doneButton"
        anchors.right: parent.right
        anchors.rightMargin: 18
        y: 18
        enabled: root.canSave
        Accessible.name: "完成"
        onClicked: root.save()
        PlainText {
            objectName: "doneText"
            text: "完成"
            font.pixelSize: Theme.body
            font.bold: true
            color: root.canSave ? Theme.ok : Theme.dim
        }
    }
}
