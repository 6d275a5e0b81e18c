import QtQuick
import QtQuick.Layouts

// The emphasised card: its children in a column (spacing 14) inset by 18, on the hero
// gradient with a faint accent outline and a blurred primary-coloured shadow below it.
Item {
    id: root
    default property alias content: column.data

    implicitWidth: column.implicitWidth + 36
    implicitHeight: column.implicitHeight + 36
    Layout.fillWidth: true

    VexShadow {
        source: fill
        color: VexTheme.alpha(VexTheme.primary, 0.22)
        radius: 16
        offsetY: 10
    }
    VexGradientFill {
        id: fill
        objectName: "heroFill"
        anchors.fill: parent
        radius: 16
        gradient: VexTheme.heroGradient
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.color: VexTheme.alpha(VexTheme.accent, 0.35)
        border.width: 1
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14
    }
}
