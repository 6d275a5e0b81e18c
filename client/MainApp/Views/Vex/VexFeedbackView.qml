import QtQuick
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

    VexPageFrame {
        anchors.fill: parent
        topPadding: 12
        onScrollStarted: form.editing = false
        // A tap beside the form ends editing.
        onTappedBeside: form.editing = false

        VexLogReportForm {
            id: form
            Layout.fillWidth: true
            desc: root.nav ? root.nav.logDesc : ""
            day: root.nav ? root.nav.logDay : null
            onDescEdited: (text) => { if (root.nav) root.nav.logDesc = text }
            onDayEdited: (day) => { if (root.nav) root.nav.logDay = day }
        }
    }
}
