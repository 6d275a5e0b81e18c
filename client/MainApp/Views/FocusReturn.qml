import QtQuick

// For a popup (its `target`): the control that had the keyboard focus when the popup opened
// (the row that Space opened a sheet from) takes it back when the popup closes, and the page
// stays where it was: a sheet opened by a click, on a page the user scrolled away from that
// control, leaves the page scrolled as the user left it.
Connections {
    property Item focusBefore: null
    // The scroll frames around that control with their positions, as [frame, contentY] pairs.
    property var scrolledBefore: []
    function onAboutToShow() {
        focusBefore = target.parent ? target.parent.Window.activeFocusItem : null
        scrolledBefore = []
        for (let frame = focusBefore ? focusBefore.parent : null; frame; frame = frame.parent) {
            if (frame.contentY !== undefined)
                scrolledBefore.push([frame, frame.contentY])
        }
    }
    function onClosed() {
        if (focusBefore)
            focusBefore.forceActiveFocus()
        for (const [frame, contentY] of scrolledBefore) {
            if (frame) // not gone with its page meanwhile
                frame.contentY = contentY
        }
        focusBefore = null
        scrolledBefore = []
    }
}
