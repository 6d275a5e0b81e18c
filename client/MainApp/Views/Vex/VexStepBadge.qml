import QtQuick
import Tavrin.Views

// A 24-point circular step marker: the step number, or a check mark once done.
Item {
    id: root
    property int number: 1
    property bool done: false
    implicitWidth: 24
    implicitHeight: 24

    Rectangle {
        objectName: "stepCircle"
        anchors.fill: parent
        radius: width / 2
        color: root.done ? VexTheme.alpha(VexTheme.success, 0.18) : VexTheme.raised
        border.width: 1
        border.color: root.done ? VexTheme.success : VexTheme.border
    }
    Symbol {
        objectName: "stepCheck"
        anchors.centerIn: parent
        visible: root.done
        name: "checkmark"
        size: TextStyles.caption.pixelSize
        font.weight: Font.Bold
        color: VexTheme.success
    }
    VexPlainText {
        objectName: "stepNumber"
        anchors.centerIn: parent
        visible: !root.done
        text: String(root.number)
        Accessible.ignored: true // the badge is decoration
        font: VexTheme.weighted(TextStyles.caption, Font.Bold)
        color: VexTheme.text
    }
}
