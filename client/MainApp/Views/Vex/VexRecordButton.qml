import QtQuick
import Tavrin
import Tavrin.Views

// The record button of the lobby and the game page: `text` with "record.circle" in the primary
// style, or while `stopping` with "stop.circle" on the error-toned secondary button (full width,
// 50 high). A tap only counts up the starter's trigger: the hidden system picker then offers to
// start or stop the broadcast. The twin that replaces the button takes its keyboard focus.
Loader {
    id: root
    property BroadcastStarter starter
    property bool stopping: false
    property string text
    // Between the symbol and the text.
    property real labelSpacing: 6

    sourceComponent: stopping ? stopButton : startButton

    Component {
        id: startButton
        VexPrimaryButtonStyle {
            id: control
            objectName: "recordButton"
            focus: true
            text: root.text
            Accessible.name: root.text
            contentItem: ButtonLabel { control: control }
            onClicked: root.starter.trigger += 1
        }
    }
    Component {
        id: stopButton
        VexSecondaryButtonStyle {
            id: control
            objectName: "recordButton"
            focus: true
            text: root.text
            tone: VexTone.error
            fullWidth: true
            minHeight: 50
            Accessible.name: root.text
            contentItem: ButtonLabel { control: control }
            onClicked: root.starter.trigger += 1
        }
    }
    component ButtonLabel: Item {
        required property var control
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        VexLabel {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: root.labelSpacing
            text: control.text
            symbol: root.stopping ? "stop.circle" : "record.circle"
            font: control.font
            color: control.labelColor
        }
    }
}
