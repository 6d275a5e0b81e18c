import QtQuick
import QtQuick.Layouts

// A heading between cards, across the whole width.
Text {
    property string title
    text: title
    textFormat: Text.PlainText
    font: VexTheme.font.section
    color: VexTheme.text
    wrapMode: Text.Wrap
    Layout.fillWidth: true
    Accessible.role: Accessible.Heading
    Accessible.name: title
}
