import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// A full-height sheet over the window, in the dark scheme. Its content is built afresh each
// time it opens; closing it by the system gesture (Escape, back) counts as dismissing.
Popup {
    id: sheet
    default property Component content
    // Shown while true; closing by the system gesture reports dismissed().
    property bool shown: false
    signal dismissed()
    onShownChanged: shown ? open() : close()
    onClosed: if (shown) dismissed()
    readonly property FocusReturn focusReturn: FocusReturn { target: sheet }
    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    // The sheet takes the keys while open, so Escape reaches it (through a button of the sheet
    // that Tab reached, too).
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: Theme.bg }
    // The content holds the keyboard focus as the sheet opens, so that its page scrolls by the
    // keys before any Tab.
    contentItem: Loader {
        focus: true
        active: sheet.visible
        sourceComponent: sheet.content
        onLoaded: item.focus = true
    }
}
