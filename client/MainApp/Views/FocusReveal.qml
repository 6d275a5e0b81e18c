import QtQuick

// Keeps what takes the keyboard focus in view: when `active` turns on, each scroll frame
// around `target` scrolls just far enough to show it whole (a Tab onto a control below the
// fold). A frame smaller than the target (an editor's own scroller) is left alone. While
// active, a change of the layout that moves the target (a banner coming above it, a bar below
// the frame growing) brings it into view again, unless the user had scrolled it out of view.
QtObject {
    id: reveal
    property Item target
    property bool active: false
    // The scroll frame next around the target while active, whose layout changes are followed.
    property Item followed: null
    property bool wasInView: false
    onActiveChanged: {
        followed = active ? nearestFrame() : null
        if (active)
            reveal.reveal()
    }

    function reveal() {
        for (let frame = target ? target.parent : null; frame; frame = frame.parent) {
            if (!isFrameOfTarget(frame))
                continue
            const top = target.mapToItem(frame.contentItem, 0, 0).y - 8
            const bottom = top + target.height + 16
            const last = Math.max(0, frame.contentHeight - frame.height)
            if (top < frame.contentY)
                frame.contentY = Math.max(0, top)
            else if (bottom > frame.contentY + frame.height)
                frame.contentY = Math.min(last, bottom - frame.height)
        }
        wasInView = true
    }
    function isFrameOfTarget(frame) {
        return frame.contentY !== undefined && frame.contentHeight !== undefined && target.height <= frame.height
    }
    function nearestFrame() {
        for (let frame = target ? target.parent : null; frame; frame = frame.parent) {
            if (isFrameOfTarget(frame))
                return frame
        }
        return null
    }
    function inView() {
        if (!followed || !target)
            return false
        const top = target.mapToItem(followed.contentItem, 0, 0).y
        return top >= followed.contentY && top + target.height <= followed.contentY + followed.height
    }
    // Once the frame's layout has placed its items anew: only where that pushed the target out of
    // view, so a frame that changes while the user scrolls does not pull the page back.
    function follow() {
        if (active && wasInView && !inView())
            reveal.reveal()
    }

    readonly property Connections layout: Connections {
        target: reveal.followed
        function onContentHeightChanged() { Qt.callLater(reveal.follow) }
        function onHeightChanged() { Qt.callLater(reveal.follow) }
        function onContentYChanged() { reveal.wasInView = reveal.inView() }
    }
}
