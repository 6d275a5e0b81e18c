import QtQuick
import QtQuick.Layouts

// A 1-point divider line as wide as offered.
Rectangle {
    implicitHeight: 1
    implicitWidth: 1
    Layout.fillWidth: true
    color: VexTheme.divider
}
