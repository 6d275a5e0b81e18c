import QtQuick
import QtQuick.Layouts
import Tavrin.Vex

// The closing remark of a guide card.
Text {
    objectName: "guideFootnote"
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font: VexTheme.font.micro
    color: VexTheme.textTertiary
}
