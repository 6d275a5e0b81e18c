import QtQuick
import QtQuick.Layouts

// The standard card: its children in a column (spacing `spacing`) inset by `padding`, on a
// surface fill with an outline, an accent one when highlighted. Stretches to the width given.
Item {
    id: root
    property bool highlighted: false
    property real padding: 16
    property real spacing: 12
    default property alias content: column.data

    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    Layout.fillWidth: true

    Rectangle {
        objectName: "cardFill"
        anchors.fill: parent
        radius: 16
        color: VexTheme.surface
        border.color: root.highlighted ? VexTheme.alpha(VexTheme.accent, 0.6) : VexTheme.border
        border.width: root.highlighted ? 1.5 : 1
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: root.padding
        spacing: root.spacing
    }
}
