import QtQuick
import QtQuick.Layouts

// A label and its value on one line (the value trailing, with digits of equal width); read by
// accessibility as one element.
RowLayout {
    id: root
    property string label
    // Not "value": Qt Quick would tell a reader each change of an item's value, and a text has
    // none for it to read.
    property string valueText
    Layout.fillWidth: true
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: label + " " + valueText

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
        text: root.valueText
        wrapMode: Text.Wrap
        font.pixelSize: VexTheme.font.bodySmall.pixelSize
        color: VexTheme.text
    }
}
