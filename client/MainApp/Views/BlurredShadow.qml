import QtQuick
import Qt5Compat.GraphicalEffects
import Tavrin.Views

// A blurred drop shadow of `source` (a sibling declared after this one, so it is drawn on top).
// Shadows need shaders: under the software renderer nothing is drawn, and the layout is the
// same either way. The blur's shaders are built and compiled when it is first drawn, which
// takes longer than drawing the rest of a screen: a window's first frame shows its screen
// without the shadow, which comes on the next frame.
Loader {
    id: root
    property Item source
    property color color: "transparent"
    property real radius: 0
    property real offsetX: 0
    property real offsetY: 0

    x: source ? source.x : 0
    y: source ? source.y : 0
    width: source ? source.width : 0
    height: source ? source.height : 0
    active: !!source && color.a > 0 && GraphicsInfo.api !== GraphicsInfo.Software && firstFrame.painted
    Accessible.ignored: true

    FirstFrameWatch {
        id: firstFrame
        item: root
    }

    sourceComponent: DropShadow {
        source: root.source
        color: root.color
        radius: root.radius
        samples: Math.min(64, Math.ceil(root.radius) * 2 + 1)
        horizontalOffset: root.offsetX
        verticalOffset: root.offsetY
        transparentBorder: true
    }
}
