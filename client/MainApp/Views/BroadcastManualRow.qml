import QtQuick
import Tavrin
import Tavrin.Views

// The visible fallback after a programmatic press failed: the user taps a real picker.
Rectangle {
    id: root
    objectName: "broadcastManualRow"
    property BroadcastStarter starter
    implicitHeight: Math.max(hint.implicitHeight, 56) + 16
    radius: 10
    color: Theme.alpha(Theme.busy, 0.12)

    Symbol {
        id: warn
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "exclamationmark.triangle.fill"
        color: Theme.busy
    }
    PlainText {
        id: hint
        objectName: "manualHint"
        anchors.left: warn.right
        anchors.leftMargin: 12
        anchors.right: pickerBox.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "系统录屏需手动开启:请点右侧按钮 → 选「" + BuildEnvironment.string("CFBundleDisplayName") + "」"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: Theme.busy
    }
    Rectangle {
        id: pickerBox
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 56
        height: 56
        radius: 12
        color: Theme.felt
        BroadcastStarterPicker {
            anchors.fill: parent
            active: root.visible && !!root.starter
            starter: root.starter
            pickerName: "manualPicker"
        }
    }
}
