import QtQuick

// One screenshot of the example sheet with its caption; the description is spoken, not shown.
Column {
    id: root
    property bool ok: false
    property string image
    property string label
    spacing: 6

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        width: Math.min(implicitWidth, root.width)
        Symbol {
            name: root.ok ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
            size: Theme.caption
            color: caption.color
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: caption
            objectName: "exampleCaption"
            width: Math.min(implicitWidth, root.width - 20)
            text: root.ok ? "正确设置" : "默认（识别失败）"
            textFormat: Text.PlainText
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(Theme.caption * 0.7)
            font.pixelSize: Theme.caption
            font.bold: true
            color: root.ok ? Theme.ok : Theme.amber
        }
    }
    Rectangle {
        width: root.width
        height: picture.paintedHeight > 0 ? picture.paintedHeight : root.width * 2
        radius: 18
        color: "transparent"
        border.color: Theme.alpha(Theme.white, 0.08)
        border.width: 1
        Image {
            id: picture
            objectName: "exampleImage"
            anchors.fill: parent
            anchors.margins: 1
            source: Qt.resolvedUrl("Assets/" + root.image + ".png")
            fillMode: Image.PreserveAspectFit
            Accessible.name: root.label
            Accessible.role: Accessible.Graphic
        }
    }
}
