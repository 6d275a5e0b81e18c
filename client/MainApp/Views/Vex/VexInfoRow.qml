import QtQuick
import QtQuick.Layouts

// A label and its value on one line (the value trailing, with digits of equal width); read by
// accessibility as one element.
RowLayout {
    id: root
    property string label
    property string value
    Layout.fillWidth: true
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: label + " " + value

    VexPlainText {
        objectName: "infoLabel"
        Layout.alignment: Qt.AlignBaseline
        text: root.label
        font: VexTheme.font.bodySmall
        color: VexTheme.textSecondary
    }
    VexPlainText {
        objectName: "infoValue"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBaseline
        horizontalAlignment: Text.AlignRight
        text: root.value
        wrapMode: Text.Wrap
        font.pixelSize: VexTheme.font.bodySmall.pixelSize
        color: VexTheme.text
    }
}
