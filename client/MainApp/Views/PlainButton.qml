import QtQuick
import QtQuick.Templates as T

// A button in the plain style: the caller's content is the whole tap target.
T.Button {
    id: control
    // Reached by Tab, where Space presses it; a tap leaves the keyboard focus where it was.
    focusPolicy: Qt.TabFocus
    default property alias content: holder.data
    // The focus ring's corners and colour, to suit the content.
    property real focusRadius: 6
    property color focusColor: Theme.accent
    padding: 0
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    contentItem: Item { id: holder }
    background: Item {
        FocusRing { shown: control.activeFocus; controlRadius: control.focusRadius; border.color: control.focusColor }
    }
}
