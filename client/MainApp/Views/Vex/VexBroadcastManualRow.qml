import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views
import Tavrin.Vex

// The visible fallback after a programmatic press found no picker button: the user taps a real
// system picker, which every later start or stop tap presses as well.
Rectangle {
    id: root
    objectName: "broadcastManualRow"
    property BroadcastStarter starter

    Layout.fillWidth: true
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: VexTheme.alpha(VexTheme.warning, 0.1)
    border.color: VexTheme.alpha(VexTheme.warning, 0.4)
    border.width: 1

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Symbol {
            name: "exclamationmark.triangle"
            size: VexTheme.font.bodySmall.pixelSize
            font.weight: Font.DemiBold
            color: VexTheme.warning
        }
        VexPlainText {
            objectName: "manualHint"
            Layout.fillWidth: true
            text: "系统录屏需手动开启：请点右侧按钮 → 选「" + BuildEnvironment.string("CFBundleDisplayName") + "」"
            wrapMode: Text.Wrap
            font: VexTheme.font.aux
            color: VexTheme.text
        }
        Rectangle {
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            radius: 12
            color: VexTheme.raised
            Accessible.role: Accessible.Button
            Accessible.name: "开启系统录屏"
            // Only a row on screen presses with the trigger: one under a pushed page keeps
            // still, so a tap opens the system sheet once.
            BroadcastStarterPicker {
                anchors.fill: parent
                active: root.visible && !!root.starter
                starter: root.starter
                pickerName: "manualPicker"
            }
        }
    }
}
