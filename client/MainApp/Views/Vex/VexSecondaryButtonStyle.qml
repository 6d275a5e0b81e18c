import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A button in the secondary style: tinted by `tone` ("" for none) while enabled, at least
// `minHeight` high, full width or as wide as its label plus 28; drawn at 0.8 opacity while
// pressed. A disabled button ignores its tone.
T.Button {
    id: control
    property string tone: ""
    property bool fullWidth: false
    required property real minHeight
    readonly property bool tinted: enabled && tone !== ""
    readonly property color tint: tinted ? VexTone.color(tone) : "transparent"
    readonly property color labelColor: !enabled ? VexTheme.textTertiary : tinted ? tint : VexTheme.text

    // Reached by Tab, where Space presses it; a tap leaves the keyboard focus where it was.
    focusPolicy: Qt.TabFocus
    containmentMask: VexRoundedMask { item: control; radius: 10 }
    Layout.fillWidth: fullWidth
    leftPadding: 14
    rightPadding: 14
    topPadding: 0
    bottomPadding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(minHeight, implicitContentHeight + 12)
    opacity: pressed ? 0.8 : 1
    font: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
    Accessible.name: text

    contentItem: VexPlainText {
        objectName: "buttonLabel"
        text: control.text
        font: control.font
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "buttonFill"
        radius: 10
        color: control.tinted ? VexTheme.surface : VexTheme.raised
        border.width: 1
        border.color: control.tinted ? control.tint : VexTheme.border
        Rectangle {
            objectName: "buttonTint"
            anchors.fill: parent
            radius: parent.radius
            visible: control.tinted
            color: VexTheme.alpha(control.tint, 0.1)
        }
        VexFocusRing { shown: control.activeFocus; controlRadius: parent.radius }
    }
}
