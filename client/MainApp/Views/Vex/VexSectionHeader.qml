import QtQuick
import QtQuick.Layouts

// A heading between cards, across the whole width.
VexPlainText {
    property string title
    text: title
    font: VexTheme.font.section
    color: VexTheme.text
    wrapMode: Text.Wrap
    Layout.fillWidth: true
    heading: true
}
