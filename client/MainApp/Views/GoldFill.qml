import QtQuick

// The Theme.gold gradient (top-leading to bottom-trailing) in a rounded rectangle.
Canvas {
    id: root
    property real radius: 0
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const g = ctx.createLinearGradient(0, 0, width, height)
        g.addColorStop(0, Theme.goldLight)
        g.addColorStop(0.5, Theme.accent)
        g.addColorStop(1, Theme.goldDark)
        ctx.fillStyle = g
        ctx.beginPath()
        ctx.roundedRect(0, 0, width, height, radius, radius)
        ctx.fill()
    }
}
