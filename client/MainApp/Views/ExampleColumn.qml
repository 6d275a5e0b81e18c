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
        PlainText {
            id: caption
            objectName: "exampleCaption"
            width: Math.min(implicitWidth, root.width - 20)
            text: root.ok ? "正确设置" : "默认（识别失败）"
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(Theme.caption * 0.7)
            font.pixelSize: Theme.caption
            font.bold: true
            color: root.ok ? Theme.ok : Theme.amber
        }
    }
    // As wide as the column, at most the picture's own width (a wide window does not blow it up).
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, picture.sourceSize.width)
        height: picture.height
        Image {
            id: picture
            objectName: "exampleImage"
            width: parent.width
            height: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : width * 2
            source: Qt.resolvedUrl("Assets/" + root.image + ".png")
            fillMode: Image.PreserveAspectFit
            smooth: true
            Accessible.name: root.label
            Accessible.role: Accessible.Graphic
        }
        // Rounded corners: the card's background colour masks the picture's corners.
        Canvas {
            anchors.fill: parent
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = Theme.bg
                // Only the ring between the frame and the rounded rectangle: odd-even.
                ctx.fillRule = Qt.OddEvenFill
                ctx.beginPath()
                ctx.rect(0, 0, width, height)
                ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 18, 18)
                ctx.fill()
                ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.08)
                ctx.lineWidth = 1
                ctx.beginPath()
                ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 18, 18)
                ctx.stroke()
            }
        }
    }
}
