import QtQuick

// A sheet's top bar: "取消", the title, "完成" (green while it can finish).
Item {
    id: root
    property string title
    property bool canFinish: false
    signal cancel()
    signal finish()
    implicitHeight: 18 + titleText.implicitHeight + 12

    PlainButton {
        objectName: "cancelButton"
        x: 18
        y: 18
        onClicked: root.cancel()
        Text { text: "取消"; textFormat: Text.PlainText; font.pixelSize: Theme.body; color: Theme.dim }
    }
    Text {
        id: titleText
        anchors.horizontalCenter: parent.horizontalCenter
        y: 18
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: Theme.headline
        font.bold: true
        color: Theme.white
    }
    PlainButton {
        objectName: "doneButton"
        anchors.right: parent.right
        anchors.rightMargin: 18
        y: 18
        enabled: root.canFinish
        onClicked: root.finish()
        Text {
            objectName: "doneText"
            text: "完成"
            textFormat: Text.PlainText
            font.pixelSize: Theme.body
            font.bold: true
            color: root.canFinish ? Theme.ok : Theme.dim
        }
    }
}
