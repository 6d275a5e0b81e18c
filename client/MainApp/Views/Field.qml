import QtQuick

// A one-line text field with a placeholder, in Theme.text.
Item {
    id: root
    property alias text: input.text
    property string placeholder
    property alias inputMethodHints: input.inputMethodHints
    signal textEdited()
    // Return or Enter in the field.
    signal accepted()
    implicitHeight: input.implicitHeight

    TextInput {
        id: input
        anchors.fill: parent
        color: Theme.text
        font.pixelSize: Theme.body
        clip: true
        selectByMouse: true
        verticalAlignment: TextInput.AlignVCenter
        onTextEdited: root.textEdited()
        onAccepted: root.accepted()
    }
    Text {
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        visible: input.text === ""
        text: root.placeholder
        textFormat: Text.PlainText
        font.pixelSize: Theme.body
        color: Theme.alpha(Theme.dim, 0.7)
    }
}
