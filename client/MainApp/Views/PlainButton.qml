import QtQuick
import QtQuick.Templates as T

// A button in the plain style: the caller's content is the whole tap target.
T.Button {
    id: control
    // Tapped, not typed: a tap leaves the keyboard focus where it was, so keys never press it.
    focusPolicy: Qt.NoFocus
    default property alias content: holder.data
    padding: 0
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    contentItem: Item { id: holder }
    background: null
}
