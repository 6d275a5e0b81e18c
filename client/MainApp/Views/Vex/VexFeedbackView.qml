import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavrin
import Tavrin.Views

// "日志上报": a problem description and one day's log, uploaded by the model. The description
// and the day belong to the root, so an unsent text survives leaving the page.
Item {
    id: root
    objectName: "vexFeedbackPage"
    property var nav
    property BroadcastStarter starter
    readonly property string title: "日志上报"

    VexPageBackground { anchors.fill: parent }
    VexNavigationBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        nav: root.nav
        page: root
    }
    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentWidth: width
        contentHeight: form.implicitHeight + 12 + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: VexScrollIndicator {}
        onMovementStarted: form.editing = false

        // A tap beside the form ends editing.
        MouseArea {
            width: scroller.width
            height: Math.max(scroller.height, scroller.contentHeight)
            onClicked: form.editing = false
        }
        VexLogReportForm {
            id: form
            x: 20
            y: 12
            width: scroller.width - 40
            desc: root.nav ? root.nav.feedbackDescription : ""
            day: root.nav ? root.nav.feedbackDay : null
            onDescEdited: (text) => { if (root.nav) root.nav.feedbackDescription = text }
            onDayEdited: (day) => { if (root.nav) root.nav.feedbackDay = day }
        }
    }
}
