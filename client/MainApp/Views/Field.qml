import QtQuick

// A one-line text field in its box: the symbol in Theme.accent, then the text (Theme.text) with
// a placeholder; inset 13 on white at 0.07 in a rounded rectangle of radius 12. Tab reaches it
// and a ring shows while it has the focus; a press anywhere in the box edits the text. A screen
// reader reads the field as one editable text named by its placeholder.
Rectangle {
    id: root
    property string symbol
    property alias text: input.text
    property string placeholder
    property alias inputMethodHints: input.inputMethodHints
    signal textEdited()
    // Return or Enter in the field.
    signal accepted()
    // Puts the keyboard focus in the field.
    function edit() { input.forceActiveFocus() }
    implicitHeight: row.implicitHeight + 26
    radius: 12
    color: Theme.alpha(Theme.white, 0.07)

    FocusRing { shown: input.activeFocus; controlRadius: root.radius }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: root.edit()
    }
    Row {
        id: row
        x: 13
        y: 13
        width: parent.width - 26
        spacing: 10
        Symbol { name: root.symbol; color: Theme.accent; size: Theme.body; anchors.verticalCenter: parent.verticalCenter }
        Item {
            width: parent.width - 30
            implicitHeight: input.implicitHeight
            TextInput {
                id: input
                objectName: "fieldEditor"
                anchors.fill: parent
                activeFocusOnTab: true
                color: Theme.text
                font.pixelSize: Theme.body
                clip: true
                selectByMouse: true
                verticalAlignment: TextInput.AlignVCenter
                Accessible.role: Accessible.EditableText
                Accessible.name: root.placeholder
                onTextEdited: root.textEdited()
                onAccepted: root.accepted()
            }
            PlainText {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text === ""
                text: root.placeholder
                font.pixelSize: Theme.body
                color: Theme.alpha(Theme.dim, 0.7)
                Accessible.ignored: true
            }
        }
    }
}
