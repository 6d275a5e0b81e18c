import QtQuick
import QtQuick.Shapes

// A rounded rectangle of corner radius `radius` filled with one of VexTheme's two-stop
// gradients; its direction runs between unit points of the frame (a diagonal corner to corner).
Shape {
    id: root
    property var gradient: VexTheme.primaryGradient
    property real radius: 0
    readonly property real r: Math.max(0, Math.min(radius, width / 2, height / 2))
    antialiasing: true
    Accessible.ignored: true

    ShapePath {
        strokeColor: "transparent"
        strokeWidth: 0
        fillGradient: LinearGradient {
            x1: root.gradient.from.x * root.width
            y1: root.gradient.from.y * root.height
            x2: root.gradient.to.x * root.width
            y2: root.gradient.to.y * root.height
            GradientStop { position: root.gradient.stops[0][0]; color: root.gradient.stops[0][1] }
            GradientStop { position: root.gradient.stops[1][0]; color: root.gradient.stops[1][1] }
        }
        startX: root.r
        startY: 0
        PathLine { x: root.width - root.r; y: 0 }
        PathArc { x: root.width; y: root.r; radiusX: root.r; radiusY: root.r }
        PathLine { x: root.width; y: root.height - root.r }
        PathArc { x: root.width - root.r; y: root.height; radiusX: root.r; radiusY: root.r }
        PathLine { x: root.r; y: root.height }
        PathArc { x: 0; y: root.height - root.r; radiusX: root.r; radiusY: root.r }
        PathLine { x: 0; y: root.r }
        PathArc { x: root.r; y: 0; radiusX: root.r; radiusY: root.r }
    }
}
