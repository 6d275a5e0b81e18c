import QtQuick

// The app mark: the "BrandMark" image, `size` by `size`, clipped to a rounded square of
// radius 0.23 × size.
Canvas {
    id: root
    property real size: 40
    readonly property url source: Qt.resolvedUrl("Assets/BrandMark.png")
    width: size
    height: size
    Accessible.ignored: true

    Component.onCompleted: loadImage(source)
    onImageLoaded: requestPaint()
    onSizeChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.beginPath()
        ctx.roundedRect(0, 0, width, height, size * 0.23, size * 0.23)
        ctx.clip()
        if (isImageLoaded(source))
            ctx.drawImage(source, 0, 0, width, height)
    }
}
