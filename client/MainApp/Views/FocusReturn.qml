import QtQuick

// For a popup (its `target`): the control that had the keyboard focus when the popup opened
// (the row that Space opened a sheet from) takes it back when the popup closes.
Connections {
    property Item focusBefore: null
    function onAboutToShow() { focusBefore = target.parent ? target.parent.Window.activeFocusItem : null }
    function onClosed() {
        if (focusBefore)
            focusBefore.forceActiveFocus()
        focusBefore = null
    }
}
