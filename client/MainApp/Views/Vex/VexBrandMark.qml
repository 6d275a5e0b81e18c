import QtQuick
import Tavrin.Vex

// The app's brand image, fitted (keeping its aspect) into `size` points square and clipped to
// rounded corners of radius size × 0.24, drawn smooth at every size; with `glow` a faint accent
// outline and a blurred primary shadow (which never changes the frame).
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
    VexRoundedPicture {
        id: picture
        objectName: "brandMarkImage"
        anchors.fill: parent
        source: root.source
        radius: root.size * 0.24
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
