import QtQuick

// The frame around a text field or another input (its child): inset 14 left and right, at
// least 50 high, with the fill, outline and text colour of its state. The outline's first
// match wins: invalid, focused, disabled, idle.
Item {
    id: root
    property bool focused: false
    property bool invalid: false
    property bool disabled: false
    default property alias content: holder.data
    readonly property color textColor: disabled ? VexTheme.textTertiary : VexTheme.text
    readonly property font font: VexTheme.font.body
    readonly property color outlineColor: invalid ? VexTheme.error : focused ? VexTheme.accent
                                        : disabled ? VexTheme.divider : VexTheme.border
    readonly property real outlineWidth: invalid || focused ? 1.5 : 1

    implicitWidth: holder.childrenRect.width + 28
    implicitHeight: Math.max(50, holder.childrenRect.height)

    Rectangle {
        objectName: "fieldFill"
        anchors.fill: parent
        radius: 12
        color: root.disabled ? VexTheme.disabled : VexTheme.surface
        border.color: root.outlineColor
        border.width: root.outlineWidth
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
    }
}
