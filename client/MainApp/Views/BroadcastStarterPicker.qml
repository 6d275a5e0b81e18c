import QtQuick
import Tavrin
import Tavrin.Views

// A system broadcast picker, while active, that each tap on a record or stop button presses
// through the starter's trigger; a press that finds no button makes the screens offer the
// manual row instead. `pickerName` is the picker's object name.
Loader {
    id: root
    property BroadcastStarter starter
    property string pickerName

    sourceComponent: BroadcastPickerView {
        objectName: root.pickerName
        preferredExtension: root.starter.extensionID
        showsMicrophoneButton: false
        trigger: root.starter.trigger
        onTriggerFailed: root.starter.requireManualTap()
    }
}
