import QtQuick
import QtQuick.Layouts

// A card of rows (its children, usually separated by VexDividers) with no spacing between
// them, on a surface fill with a border outline, rounded 16 and clipped to that: a row's
// pressed tint stays inside the rounded corners, and the outline is drawn over the rows.
Item {
    id: root
    default property alias content: column.data
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: VexTheme.surface
    }
    ColumnLayout {
        id: column
        // The corner radius the rows cut their tint to (VexListRow).
        readonly property real rowClipRadius: 16
        anchors.fill: parent
        spacing: 0
    }
    Rectangle {
        objectName: "groupOutline"
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.color: VexTheme.border
        border.width: 1
    }
}
