import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tavrin.Views

// A sheet over the page in the Vex dark palette: the page stays visible above it, dimmed.
// Its content is built afresh each time it opens. Escape or a click outside dismisses it as
// the swipe down does on the phone: dismissed() without any result.
Popup {
    id: sheet
    default property Component content
    // Shown while true; closing it from outside reports dismissed().
    property bool shown: false
    signal dismissed()
    onShownChanged: shown ? open() : close()
    onClosed: if (shown) dismissed()
    readonly property FocusReturn focusReturn: FocusReturn { target: sheet }

    parent: T.Overlay.overlay
    readonly property real topGap: parent ? Math.min(48, parent.height * 0.06) : 0
    x: 0
    y: topGap
    width: parent ? parent.width : 0
    height: parent ? parent.height - topGap : 0
    modal: true
    // Keyboard focus goes to the sheet, so Escape reaches it.
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    palette.window: VexTheme.bg
    palette.windowText: VexTheme.text
    palette.base: VexTheme.surface
    palette.alternateBase: VexTheme.raised
    palette.text: VexTheme.text
    palette.button: VexTheme.raised
    palette.buttonText: VexTheme.text
    palette.highlight: VexTheme.primary
    palette.highlightedText: VexTheme.white
    palette.placeholderText: VexTheme.textTertiary
    palette.mid: VexTheme.border
    background: Rectangle {
        color: VexTheme.bg
        radius: 12
        // Square lower corners: the sheet runs to the bottom edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    // The content holds the keyboard focus as the sheet opens, so that its page scrolls by the
    // keys before any Tab.
    contentItem: Loader {
        focus: true
        active: sheet.visible
        sourceComponent: sheet.content
        onLoaded: item.focus = true
    }
}
