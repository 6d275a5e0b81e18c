import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views
import "VexGameTexts.js" as Texts
import "VexRunStatus.js" as VexRunStatus

// The game page's three steps to advice (start the system broadcast, switch to the poker app,
// open the overlay), the gateway link's tag and, once a programmatic press of the hidden
// picker found no button, the manual broadcast row.
VexCard {
    id: root
    objectName: "controlCard"
    property BroadcastStarter starter
    readonly property var recording: Texts.recordingStep(AppModel.broadcasting,
                                                         BuildEnvironment.string("CFBundleDisplayName"))
    readonly property var recordingTag: Texts.recordingTag(AppModel.broadcasting)
    readonly property var overlay: Texts.overlayStep(AppModel.pipActive)
    readonly property var connectionTag: VexRunStatus.connectionTag(VexRunStatus.of(AppModel))

    // The overlay controller decides, not the model: its state may lag behind for a moment.
    function toggleOverlay() {
        if (RemoteHUD.isActive) {
            RemoteHUD.stop()
        } else {
            RemoteHUD.desiredActive = true
            RemoteHUD.applyDesired("打开悬浮窗")
        }
    }

    VexCardTitle {
        title: "录屏与悬浮窗"
        symbol: "record.circle"
    }
    VexStepRow {
        objectName: "recordingStep"
        number: 1
        done: AppModel.broadcasting
        title: root.recording.title
        hint: root.recording.hint
        trailing: VexTag {
            objectName: "recordingTag"
            text: root.recordingTag.text
            tone: root.recordingTag.tone
            symbol: "record.circle"
        }
    }
    VexDivider {}
    VexStepRow {
        objectName: "switchStep"
        number: 2
        done: false
        title: Texts.switchStepTitle(GameCatalog.platformTitle(AppModel.platform))
        hint: "本 App 在后台继续上传画面，建议显示在悬浮窗"
    }
    VexDivider {}
    VexStepRow {
        objectName: "overlayStep"
        number: 3
        done: AppModel.pipActive
        title: root.overlay.title
        hint: "悬浮窗只显示服务器给的建议与状态"
        trailing: VexSecondaryButtonStyle {
            objectName: "overlayButton"
            text: root.overlay.button
            tone: root.overlay.tone
            minHeight: 36
            Accessible.name: root.overlay.accessibleName
            onClicked: root.toggleOverlay()
        }
    }
    RowLayout {
        objectName: "connectionRow"
        spacing: 8
        Accessible.role: Accessible.StaticText
        Accessible.name: "云识别，" + root.connectionTag.text
        VexPlainText {
            text: "云识别"
            font: VexTheme.font.aux
            color: VexTheme.textSecondary
        }
        VexTag {
            objectName: "connectionTag"
            text: root.connectionTag.text
            tone: root.connectionTag.tone
            symbol: root.connectionTag.symbol
        }
    }
    VexManualRowSlot { starter: root.starter }
}
