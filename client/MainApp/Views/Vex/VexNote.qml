import QtQuick
import QtQuick.Layouts
import Tavrin.Views

// A short remark in a tone's colour with its icon on the text's first baseline; no fill, no
// outline.
RowLayout {
    id: root
    property string text
    property string tone: VexTone.neutral
    // Whether the note is a status, announced as it comes and as its words change.
    property alias accessibleStatus: noteText.accessibleStatus
    readonly property color toneColor: VexTone.color(tone)
    readonly property string iconName: tone === VexTone.neutral ? "info.circle"
                                     : tone === VexTone.success ? "checkmark.circle" : "exclamationmark.circle"
    spacing: 6
    Layout.fillWidth: true

    Symbol {
        objectName: "noteSymbol"
        Layout.alignment: Qt.AlignBaseline
        name: root.iconName
        size: VexTheme.font.aux.pixelSize
        color: root.toneColor
    }
    VexPlainText {
        id: noteText
        objectName: "noteText"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBaseline
        text: root.text
        wrapMode: Text.Wrap
        font: VexTheme.font.aux
        color: root.toneColor
    }
}
