import QtQuick
import Tavrin
import Tavrin.Views

// The feedback page: a day log with a problem description. (Placeholder until it lands.)
Item {
    id: root
    objectName: "vexFeedbackPage"
    property var nav
    property BroadcastStarter starter
    readonly property string title: ""

    VexPageBackground { anchors.fill: parent }
    VexNavigationBar {
        anchors.left: parent.left
        anchors.right: parent.right
        nav: root.nav
        page: root
    }
}
