import QtQuick
import QtQuick.Templates as T

// The primary button: label padded 14 by 8, dark text on the gold gradient, or light text on
// Theme.bad when destructive; radius 9; opacity 0.45 disabled, 0.8 pressed.
T.Button {
    id: control
    // Reached by Tab, where Space presses it; a tap leaves the keyboard focus where it was.
    focusPolicy: Qt.TabFocus
    property bool destructive: false
    property int fontSize: Theme.subheadline
    property bool bold: true
    // Minimum size of the label (the frame the caller gives the label).
    property real labelWidth: 0
    property real labelHeight: 0
    // Optional content before the text (an activity indicator).
    property Component leading: null

    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: !enabled ? 0.45 : (pressed ? 0.8 : 1)
    Accessible.name: text

    contentItem: Item {
        implicitWidth: Math.max(control.labelWidth, row.implicitWidth)
        implicitHeight: Math.max(control.labelHeight, row.implicitHeight)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Loader {
                sourceComponent: control.leading
                active: control.leading !== null
                visible: active
                anchors.verticalCenter: parent.verticalCenter
            }
            PlainText {
                objectName: "label"
                text: control.text
                color: control.destructive ? Theme.text : Theme.bg
                font.pixelSize: control.fontSize
                font.bold: control.bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Item {
        FocusRing { shown: control.activeFocus; controlRadius: 9 }
        GoldFill {
            anchors.fill: parent
            radius: 9
            visible: !control.destructive
        }
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: Theme.bad
            visible: control.destructive
        }
    }
}
