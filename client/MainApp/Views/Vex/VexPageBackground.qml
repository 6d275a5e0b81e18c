import QtQuick
import QtQuick.Shapes

// The bottom layer of a whole Vex page: VexTheme.bg with an optional glow centred on the top
// edge. glow is "none", "home" (the lobby) or "login" (the login screen). The glow is an
// elliptical gradient: a circular one drawn in a square and scaled to the glow's frame, so
// its stops land on ellipses inscribed in that frame.
Item {
    id: root
    objectName: "vexPageBackground"
    property string glow: "none"
    clip: true
    Accessible.ignored: true

    // The glow's frame in page units; its centre sits on the middle of the top edge.
    readonly property real glowWidth: glow === "login" ? width * 2.4 : width * 2.2
    readonly property real glowHeight: glow === "login" ? height * 1.1 : height * 0.6

    Rectangle {
        anchors.fill: parent
        color: VexTheme.bg
    }

    Shape {
        id: glowShape
        objectName: "vexGlow"
        visible: (root.glow === "home" || root.glow === "login") && root.glowWidth > 0 && root.glowHeight > 0
        readonly property real side: root.glowWidth
        width: side
        height: side
        x: root.width / 2 - side / 2
        y: -side / 2
        transform: Scale {
            origin.x: glowShape.side / 2
            origin.y: glowShape.side / 2
            yScale: glowShape.side > 0 ? root.glowHeight / glowShape.side : 1
        }

        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillGradient: RadialGradient {
                centerX: glowShape.side / 2
                centerY: glowShape.side / 2
                centerRadius: glowShape.side / 2
                focalX: centerX
                focalY: centerY
                focalRadius: 0
                GradientStop {
                    position: 0
                    color: root.glow === "login" ? VexTheme.rgb(23, 51, 107) : VexTheme.rgb(20, 44, 92)
                }
                GradientStop {
                    position: root.glow === "login" ? 0.62 : 1
                    color: root.glow === "login" ? VexTheme.bg : VexTheme.alpha(VexTheme.bg, 0)
                }
            }
            startX: 0
            startY: 0
            PathLine { x: glowShape.side; y: 0 }
            PathLine { x: glowShape.side; y: glowShape.side }
            PathLine { x: 0; y: glowShape.side }
            PathLine { x: 0; y: 0 }
        }
    }
}
