import QtQuick
import QtQuick.Controls.Basic
import Tavrin

// The day-log chooser: "日志日期" and a menu of the day logs (month-day), or "本机暂无日志".
// Reloads when shown (also when its page shows again from under another) and whenever
// refreshToken changes, keeping the day while it is listed. Disabled, the menu's label loses
// its tint.
Item {
    id: root
    objectName: "logDayPicker"
    property var day: null
    property bool refreshToken: false
    property color dim: Theme.dim
    property color tint: Theme.accent
    property color disabledTint: Theme.alpha(Theme.dim, 0.45)
    readonly property color labelColor: enabled ? tint : disabledTint
    property var logs: []
    // The day menu's palette: a popup takes the application's light palette unless given the
    // edition's own. Each edition passes its colours for these roles.
    property var menuColors: ({
        window: Theme.card, text: Theme.text, field: Theme.felt, accent: Theme.accent,
        mid: Theme.dim, dark: Theme.border, highlightedText: Theme.bg })
    signal dayEdited(var day)

    readonly property string selectedLabel: {
        if (day === null || day === undefined || !logs.some((l) => l.day === day))
            return "请选择"
        return day.slice(-5)
    }
    function reload() {
        logs = DiagFile.availableLogs()
        if (day !== null && day !== undefined && logs.some((l) => l.day === day))
            return
        const first = logs.length > 0 ? logs[0].day : null
        if (first !== day)
            dayEdited(first)
    }
    Component.onCompleted: reload()
    onVisibleChanged: if (visible) reload()
    onRefreshTokenChanged: reload()

    implicitHeight: Math.max(caption.implicitHeight, menuButton.implicitHeight)

    PlainText {
        id: caption
        anchors.verticalCenter: parent.verticalCenter
        text: "日志日期"
        font.pixelSize: Theme.caption
        color: root.dim
    }
    PlainText {
        objectName: "noLogs"
        visible: root.logs.length === 0
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: "本机暂无日志"
        font.pixelSize: Theme.caption
        color: root.dim
    }
    PlainButton {
        id: menuButton
        objectName: "dayMenuButton"
        visible: root.logs.length > 0
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        onClicked: menu.popup(menuButton, 0, menuButton.height)
        focusColor: root.menuColors.accent
        Accessible.name: caption.text + " " + root.selectedLabel
        Row {
            spacing: 4
            PlainText {
                objectName: "selectedDay"
                text: root.selectedLabel
                font.pixelSize: Theme.caption
                font.bold: true
                color: root.labelColor
            }
            Symbol { name: "chevron.up.chevron.down"; size: Theme.caption2; color: root.labelColor }
        }
    }
    Menu {
        id: menu
        objectName: "dayMenu"
        title: "日志日期"
        readonly property FocusReturn focusReturn: FocusReturn { target: menu }
        palette.window: root.menuColors.window
        palette.windowText: root.menuColors.text
        palette.base: root.menuColors.field
        palette.text: root.menuColors.text
        palette.button: root.menuColors.field
        palette.buttonText: root.menuColors.text
        palette.light: Theme.alpha(root.menuColors.accent, 0.16)
        palette.midlight: Theme.alpha(root.menuColors.accent, 0.28)
        palette.mid: root.menuColors.mid
        palette.dark: root.menuColors.dark
        palette.highlight: root.menuColors.accent
        palette.highlightedText: root.menuColors.highlightedText
        Repeater {
            model: root.logs
            MenuItem {
                id: entry
                required property var modelData
                objectName: "day_" + modelData.day
                text: modelData.day.slice(-5)
                checkable: true
                checked: modelData.day === root.day
                onTriggered: root.dayEdited(modelData.day)
                Accessible.name: text
                // The style's label, as plain text.
                contentItem: PlainText {
                    leftPadding: entry.indicator ? entry.indicator.width + entry.spacing : 0
                    verticalAlignment: Text.AlignVCenter
                    text: entry.text
                    font: entry.font
                    color: entry.palette.windowText
                }
            }
        }
    }
}
