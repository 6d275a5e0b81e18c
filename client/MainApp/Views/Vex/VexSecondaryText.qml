import QtQuick
import QtQuick.Layouts

// Secondary text of the Vex sheets and forms (explanations, section captions): wraps over as
// many lines as it needs.
VexPlainText {
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    font: VexTheme.font.aux
    color: VexTheme.textSecondary
}
