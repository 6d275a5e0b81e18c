import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views

// Where the manual broadcast row shows, once a programmatic press of the hidden picker found no
// button; empty and hidden until then.
Loader {
    id: root
    objectName: "manualRowSlot"
    property BroadcastStarter starter

    Layout.fillWidth: true
    active: !!starter && starter.needsManualTap
    visible: active
    sourceComponent: VexBroadcastManualRow { starter: root.starter }
}
