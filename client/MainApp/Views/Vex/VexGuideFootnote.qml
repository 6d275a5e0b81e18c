import QtQuick
import QtQuick.Layouts
import Tavrin.Vex

// The closing remark of a guide card.
VexPlainText {
    objectName: "guideFootnote"
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    font: VexTheme.font.micro
    color: VexTheme.textTertiary
}
