import QtQuick

// The app's brand image, fitted (keeping its aspect) into `size` points square and clipped to
// rounded corners of radius size × 0.24; with `glow` a faint accent outline and a blurred
// primary shadow (which never changes the frame).
Item {
    id: root
    property real size: 64
    property bool glow: false
    property url source: Qt.resolvedUrl("Assets/BrandMarkVex.png")
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    VexShadow {
        source: picture
        color: root.glow ? VexTheme.alpha(VexTheme.primary, 0.45) : "transparent"
        radius: 24
        offsetY: 16
    }
    // Only for the picture's own size.
    Image {
        id: natural
        visible: false
        source: root.source
    }
    Canvas {
        id: picture
        objectName: "brandMarkImage"
        anchors.fill: parent
        readonly property size fitted: {
            const w = natural.sourceSize.width
            const h = natural.sourceSize.height
            const scale = w > 0 && h > 0 ? Math.min(width / w, height / h) : 0
            return Qt.size(w * scale, h * scale)
        }
        Component.onCompleted: loadImage(root.source)
        onImageLoaded: requestPaint()
        onFittedChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, root.size * 0.24, root.size * 0.24)
            ctx.clip()
            if (isImageLoaded(root.source) && fitted.width > 0)
                ctx.drawImage(root.source, (width - fitted.width) / 2, (height - fitted.height) / 2,
                              fitted.width, fitted.height)
        }
    }
    Rectangle {
        objectName: "brandMarkOutline"
        anchors.fill: parent
        visible: root.glow
        radius: root.size * 0.24
        color: "transparent"
        border.color: VexTheme.alpha(VexTheme.accent, 0.35)
        border.width: 1
    }
}
