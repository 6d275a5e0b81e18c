import QtQuick

// The generic card: content in a leading column (spacing 10) padded by 14, full width, on
// Theme.card, edged by `tint` at 1.5 or by Theme.border at 1.
Rectangle {
    id: root
    property var tint: undefined
    default property alias content: column.data
    property alias spacing: column.spacing
    readonly property bool tinted: tint !== undefined && tint !== null

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Theme.card
    border.color: tinted ? tint : Theme.border
    border.width: tinted ? 1.5 : 1

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 10
    }
}
