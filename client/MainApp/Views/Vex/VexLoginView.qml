import QtQuick
import Tavrin
import Tavrin.Views

// The Vex login screen. (Placeholder until it lands.)
Item {
    id: root
    objectName: "vexLoginView"

    VexPageBackground {
        anchors.fill: parent
        glow: "login"
    }
}
