import QtQuick

// The tappable shape of a rounded control (the kit's buttons, tiles and rows), as its
// containmentMask: a tap counts only inside the rounded rectangle of corner `radius` over
// `item`, not in the corners outside it.
QtObject {
    property Item item
    property real radius: 0

    function contains(point: point): bool {
        if (point.x < 0 || point.y < 0 || point.x > item.width || point.y > item.height)
            return false
        const r = Math.min(radius, item.width / 2, item.height / 2)
        const dx = Math.max(r - point.x, point.x - (item.width - r), 0)
        const dy = Math.max(r - point.y, point.y - (item.height - r), 0)
        return dx * dx + dy * dy <= r * r
    }
}
