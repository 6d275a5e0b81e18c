import QtQuick

// The app's brand image, `size` points square with rounded corners; with `glow` a faint
// accent outline and a blurred primary shadow (which never changes the frame).
Item {
    id: root
    property real size: 64
    property bool glow: false
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    VexShadow {
        source: image
        color: root.glow ? VexTheme.alpha(VexTheme.primary, 0.45) : "transparent"
        radius: 24
        offsetY: 16
    }
    // The picture carries its own transparent corners at radius size × 0.24.
    Image {
        id: image
        objectName: "brandMarkImage"
        anchors.fill: parent
        source: "Assets/BrandMarkVex.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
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
