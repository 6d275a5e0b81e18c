import QtQuick
import Tavrin

// The Vex edition's full-page background: VexTheme.bg with an optional glow at the top
// centre. glow is "none", "home" or "login".
Item {
    id: root
    objectName: "vexPageBackground"
    property string glow: "none"

    // The glow's ellipse (the frame of its gradient) in page units, centred on the top edge.
    readonly property real glowWidth: root.glow === "login" ? width * 2.4 : width * 2.2
    readonly property real glowHeight: root.glow === "login" ? height * 1.1 : height * 0.6

    Rectangle {
        anchors.fill: parent
        color: VexTheme.bg
    }

    Canvas {
        id: glowLayer
        objectName: "vexGlow"
        anchors.fill: parent
        visible: root.glow === "home" || root.glow === "login"
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (!visible || root.glowWidth <= 0 || root.glowHeight <= 0)
                return
            ctx.save()
            ctx.translate(width / 2, 0)
            ctx.scale(root.glowWidth / 2, root.glowHeight / 2)
            const g = ctx.createRadialGradient(0, 0, 0, 0, 0, 1)
            if (root.glow === "login") {
                g.addColorStop(0, Qt.rgba(23 / 255, 51 / 255, 107 / 255, 1))
                g.addColorStop(0.62, VexTheme.bg)
                g.addColorStop(1, VexTheme.bg)
            } else {
                g.addColorStop(0, Qt.rgba(20 / 255, 44 / 255, 92 / 255, 1))
                g.addColorStop(1, Qt.rgba(9 / 255, 23 / 255, 47 / 255, 0))
            }
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.arc(0, 0, 1, 0, Math.PI * 2)
            ctx.fill()
            ctx.restore()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Connections {
            target: root
            function onGlowChanged() { glowLayer.requestPaint() }
        }
    }
}
