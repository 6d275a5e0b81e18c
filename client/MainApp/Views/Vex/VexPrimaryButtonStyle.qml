import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A button in the primary style, for a screen's main action: full width, at least 50 high, on
// the primary gradient with a blurred glow while active; `busy` (an action in flight) wins over
// disabled and over pressed.
T.Button {
    id: control
    property bool busy: false
    readonly property bool active: enabled && !busy
    // What the button looks like now: "idle", "pressed", "busy" or "disabled".
    readonly property string look: busy ? "busy" : !enabled ? "disabled" : pressed ? "pressed" : "idle"
    readonly property color labelColor: active ? VexTheme.white : busy ? VexTheme.textSecondary : VexTheme.textTertiary

    // Reached by Tab, where Space presses it; a tap leaves the keyboard focus where it was.
    focusPolicy: Qt.TabFocus
    containmentMask: VexRoundedMask { item: control; radius: 12 }
    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 16
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(50, implicitContentHeight + 16)
    scale: look === "pressed" ? 0.98 : 1
    font: VexTheme.font.button
    Accessible.name: text

    contentItem: VexPlainText {
        objectName: "buttonLabel"
        text: control.text
        font: control.font
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }

    background: Item {
        implicitHeight: 50
        VexFocusRing { shown: control.activeFocus; controlRadius: 12 }
        VexShadow {
            source: gradientFill
            color: control.active ? VexTheme.alpha(VexTheme.primary, 0.35) : "transparent"
            radius: 12
            offsetY: 8
        }
        VexGradientFill {
            id: gradientFill
            objectName: "buttonGradient"
            anchors.fill: parent
            radius: 12
            gradient: VexTheme.primaryGradient
            visible: control.look === "idle"
        }
        Rectangle {
            objectName: "buttonFill"
            anchors.fill: parent
            radius: 12
            visible: control.look !== "idle"
            color: control.look === "busy" ? VexTheme.primaryBusy
                 : control.look === "disabled" ? VexTheme.surface : VexTheme.primaryPressed
            border.width: control.look === "disabled" ? 1 : 0
            border.color: VexTheme.border
        }
    }
}
