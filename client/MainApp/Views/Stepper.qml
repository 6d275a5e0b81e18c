import QtQuick

// A stepper: its label, then − and + buttons that move the value by one within the range; a
// held button keeps stepping at the platform's repeat delay and interval until released or at
// the end of the range. Given a width, the label takes what the buttons leave and wraps. Both
// editions use it, each with its own font and colours. A screen reader names each button by
// what it does, then the label with the value ("增加 持有 3 条").
Item {
    id: root
    property int value
    property int from: 0
    property int to: 100
    property string label
    property font labelFont: Qt.font({ pixelSize: Theme.subheadline, bold: true })
    property color labelColor: Theme.white
    property color buttonFill: Theme.alpha(Theme.white, 0.1)
    property color disabledButtonFill: Theme.alpha(Theme.white, 0.04)
    property color disabledGlyphColor: Theme.alpha(Theme.dim, 0.45)
    property color focusColor: Theme.accent
    signal edited(int value)

    readonly property int buttonsWidth: 6 + 30 + 6 + 30

    // Gives the keyboard focus to its first button that acts (− unless the value is at the
    // start of its range).
    function focusFirstButton() {
        const first = steps.itemAt(0).enabled ? steps.itemAt(0) : steps.itemAt(1)
        first.forceActiveFocus(Qt.TabFocusReason)
    }
    implicitWidth: 76 + buttonsWidth
    implicitHeight: Math.max(labelText.implicitHeight, 28)

    PlainText {
        id: labelText
        objectName: "stepperLabel"
        width: Math.max(0, root.width - root.buttonsWidth)
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        wrapMode: Text.Wrap
        font: root.labelFont
        color: root.labelColor
    }
    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Repeater {
            id: steps
            model: [-1, 1]
            PlainButton {
                id: step
                required property int modelData
                objectName: modelData < 0 ? "decrement" : "increment"
                enabled: modelData < 0 ? root.value > root.from : root.value < root.to
                autoRepeat: true
                onClicked: root.edited(Math.max(root.from, Math.min(root.to, root.value + modelData)))
                focusRadius: 7
                focusColor: root.focusColor
                Accessible.name: (modelData < 0 ? "减少 " : "增加 ") + root.label
                Rectangle {
                    width: 30
                    height: 28
                    radius: 7
                    color: step.enabled ? root.buttonFill : root.disabledButtonFill
                    PlainText {
                        anchors.centerIn: parent
                        text: step.modelData < 0 ? "−" : "+"
                        font.pixelSize: Theme.body
                        font.bold: true
                        color: step.enabled ? root.labelColor : root.disabledGlyphColor
                    }
                }
            }
        }
    }
}
