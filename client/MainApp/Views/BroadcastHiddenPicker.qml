import QtQuick
import Tavrin
import Tavrin.Views

// The invisible system picker that the record and stop buttons press through the trigger;
// gone once a press found no button (the screens then offer the manual row).
Item {
    id: root
    objectName: "broadcastHiddenPicker"
    property BroadcastStarter starter
    width: 1
    height: 1

    BroadcastStarterPicker {
        objectName: "hiddenPickerLoader"
        anchors.centerIn: parent
        width: 1
        height: 1
        opacity: 0.01
        enabled: false
        active: !!root.starter && !root.starter.needsManualTap
        starter: root.starter
        pickerName: "hiddenPicker"
    }
}
