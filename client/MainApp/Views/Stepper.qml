import QtQuick

// A stepper: its label, then − and + buttons that move the value by one within the range.
Row {
    id: root
    property int value
    property int from: 0
    property int to: 100
    property string label
    signal edited(int value)
    spacing: 6

    Text {
        objectName: "stepperLabel"
        width: 76
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: Theme.subheadline
        font.bold: true
        color: Theme.white
    }
    Repeater {
        model: [-1, 1]
        PlainButton {
            id: step
            required property int modelData
            objectName: modelData < 0 ? "decrement" : "increment"
            enabled: modelData < 0 ? root.value > root.from : root.value < root.to
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.edited(Math.max(root.from, Math.min(root.to, root.value + modelData)))
            Rectangle {
                width: 30
                height: 28
                radius: 7
                color: Theme.alpha(Theme.white, step.enabled ? 0.1 : 0.04)
                Text {
                    anchors.centerIn: parent
                    text: step.modelData < 0 ? "−" : "+"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.body
                    font.bold: true
                    color: step.enabled ? Theme.white : Theme.alpha(Theme.dim, 0.45)
                }
            }
        }
    }
}
