import QtQuick

// Scrolls `page`, a scrolling page of either edition, by the keys a desktop user scrolls with:
// Up and Down by a line, Page Up, Page Down, Shift+Space and Space by a screenful less a line,
// Home and End to its ends. The page hands it the key presses that no control inside took;
// scroll() takes those that scroll it, and shows the page's scroll indicator as a drag does.
// A text field keeps its keys: while one has the focus, those it leaves (Up on its first line,
// Page Down) move nothing, and the field stays in view.
QtObject {
    required property Flickable page
    property Item indicator: null
    readonly property real line: 40

    function scroll(event) {
        const focused = page.Window.activeFocusItem
        if (focused && focused.cursorPosition !== undefined && !focused.readOnly)
            return false
        const shift = event.modifiers & Qt.ShiftModifier
        if (event.modifiers & ~(Qt.ShiftModifier | Qt.KeypadModifier))
            return false
        if (shift && event.key !== Qt.Key_Space)
            return false
        const top = page.originY
        const end = top + Math.max(0, page.contentHeight - page.height)
        if (end <= top)
            return false
        const screenful = Math.max(line, page.height - line)
        let to
        switch (event.key) {
        case Qt.Key_Up: to = page.contentY - line; break
        case Qt.Key_Down: to = page.contentY + line; break
        case Qt.Key_PageUp: to = page.contentY - screenful; break
        case Qt.Key_PageDown: to = page.contentY + screenful; break
        case Qt.Key_Space: to = page.contentY + (shift ? -screenful : screenful); break
        case Qt.Key_Home: to = top; break
        case Qt.Key_End: to = end; break
        default: return false
        }
        page.contentY = Math.max(top, Math.min(end, to))
        if (indicator) {
            indicator.active = true
            indicator.active = false
        }
        return true
    }
}
