import QtQuick
import QtQuick.Controls.Basic

// For a page stack: a page shown for the first time (the stack's first page as the screen
// appears, a game's page pushed over the lobby) takes the keyboard focus at its first control
// in reading order; the control that had the focus on a page when another page went over it
// takes the focus back when that page shows again (back from a game's page to the lobby, say).
QtObject {
    id: memory
    property StackView stack
    // The page on top, as last seen, and its control that had the focus last. (A pushed page
    // takes the focus before it becomes the top, so the focus is followed as it moves.)
    property Item top: null
    property Item topFocus: null
    readonly property Item focused: stack ? stack.Window.activeFocusItem : null
    onFocusedChanged: if (focused && within(focused, top)) topFocus = focused
    // The focused control of each page under the top, as [page, control] pairs.
    property var kept: []

    readonly property Connections pages: Connections {
        target: memory.stack
        function onCurrentItemChanged() { memory.pageShown(memory.stack.currentItem) }
    }
    function pageShown(shown) {
        if (top && topFocus && top !== shown && inStack(top))
            kept = kept.concat([[top, topFocus]])
        const pair = kept.find((p) => p[0] === shown)
        kept = kept.filter((p) => p[0] !== shown && inStack(p[0]))
        top = shown
        topFocus = null
        if (pair && pair[1])
            pair[1].forceActiveFocus(Qt.OtherFocusReason)
        else if (shown)
            focusFirstControl(shown)
    }
    function focusFirstControl(page) {
        const first = page.nextItemInFocusChain(true)
        if (first && within(first, page))
            first.forceActiveFocus(Qt.TabFocusReason)
    }
    // The first page may be in the stack before this memory watches it.
    Component.onCompleted: if (stack && stack.currentItem && !top) pageShown(stack.currentItem)
    function inStack(page) {
        for (let i = 0; i < stack.depth; ++i) {
            if (stack.get(i, StackView.DontLoad) === page)
                return true
        }
        return false
    }
    function within(control, page) {
        for (let item = control; item && page; item = item.parent) {
            if (item === page)
                return true
        }
        return false
    }
}
