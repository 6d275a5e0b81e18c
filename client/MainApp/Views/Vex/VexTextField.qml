import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin.Views

// A one-line text field in the Vex field chrome; focused follows the keyboard focus (which Tab
// moves here too, scrolling the field into view). A click anywhere on the chrome goes to the
// editor. A screen reader reads one editable text, named by `label` (else the placeholder).
VexFieldChrome {
    id: root
    property alias text: field.text
    property alias placeholderText: placeholder.text
    property string label
    property alias inputMethodHints: field.inputMethodHints
    property alias echoMode: field.echoMode
    property alias maximumLength: field.maximumLength
    property alias validator: field.validator
    readonly property alias editor: field
    signal edited()
    signal accepted()

    focused: field.activeFocus
    disabled: !enabled
    Layout.fillWidth: true
    FocusReveal { target: root; active: root.focused }

    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => { field.forceActiveFocus(); mouse.accepted = false }
    }
    T.TextField {
        id: field
        objectName: "textFieldEditor"
        anchors.fill: parent
        verticalAlignment: TextInput.AlignVCenter
        font: root.font
        color: root.textColor
        selectionColor: VexTheme.alpha(VexTheme.accent, 0.4)
        selectedTextColor: VexTheme.text
        cursorDelegate: Rectangle { width: 2; color: VexTheme.accent; visible: field.cursorVisible }
        background: null
        Accessible.name: root.label !== "" ? root.label : placeholder.text
        onTextEdited: root.edited()
        onAccepted: root.accepted()
    }
    VexPlainText {
        id: placeholder
        objectName: "textFieldPlaceholder"
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        visible: field.text === "" && !field.preeditText
        elide: Text.ElideRight
        font: root.font
        color: VexTheme.textTertiary
        Accessible.ignored: true
    }
}
