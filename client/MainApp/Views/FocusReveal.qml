import QtQuick

// Keeps what takes the keyboard focus in view: when `active` turns on, each scroll frame
// around `target` scrolls just far enough to show it whole (a Tab onto a control below the
// fold). A frame smaller than the target (an editor's own scroller) is left alone.
QtObject {
    property Item target
    property bool active: false
    onActiveChanged: if (active) reveal()

    function reveal() {
        for (let frame = target ? target.parent : null; frame; frame = frame.parent) {
            if (frame.contentY === undefined || frame.contentHeight === undefined || target.height > frame.height)
                continue
            const top = target.mapToItem(frame.contentItem, 0, 0).y - 8
            const bottom = top + target.height + 16
            const last = Math.max(0, frame.contentHeight - frame.height)
            if (top < frame.contentY)
                frame.contentY = Math.max(0, top)
            else if (bottom > frame.contentY + frame.height)
                frame.contentY = Math.min(last, bottom - frame.height)
        }
    }
}
