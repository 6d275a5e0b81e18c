import QtQuick
import QtQuick.Templates as T

// The toolkit's bordered button: tinted text on the tint at low opacity; `prominent` fills it
// with the tint.
T.Button {
    id: control
    // Reached by Tab, where Space presses it; a tap leaves the keyboard focus where it was.
    focusPolicy: Qt.TabFocus
    property color tint: Theme.accent
    property bool prominent: false
    property int fontSize: Theme.caption2
    property bool bold: true
    property string symbol: ""
    // Minimum size of the label (the frame the caller gives the label); the padding comes on top.
    property real labelWidth: 0
    property real labelHeight: 0
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: !enabled ? 0.45 : (pressed ? 0.7 : 1)
    Accessible.name: text

    contentItem: Item {
        implicitWidth: Math.max(control.labelWidth, row.implicitWidth)
        implicitHeight: Math.max(control.labelHeight, row.implicitHeight)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            Symbol {
                name: control.symbol
                visible: control.symbol !== ""
                size: control.fontSize
                color: labelText.color
                anchors.verticalCenter: parent.verticalCenter
            }
            PlainText {
                id: labelText
                objectName: "label"
                text: control.text
                color: control.prominent ? Theme.bg : control.tint
                font.pixelSize: control.fontSize
                font.bold: control.bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        radius: height / 2 > 8 ? 8 : height / 2
        color: control.prominent ? control.tint : Theme.alpha(control.tint, 0.18)
        FocusRing { shown: control.activeFocus; controlRadius: parent.radius }
    }
}
