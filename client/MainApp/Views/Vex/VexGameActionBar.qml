import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views
import Tavrin.Vex
import "VexGameTexts.js" as Texts
import "VexRunStatus.js" as VexRunStatus

// The game page's bottom bar: the platform with the recording state and the gateway link's
// tag beside the main button (148 points wide), or above it (full width) when they do not fit
// side by side.
Rectangle {
    id: root
    objectName: "actionBar"
    property BroadcastStarter starter
    readonly property var button: Texts.actionButton(AppModel.broadcasting)
    readonly property var connectionTag: VexRunStatus.connectionTag(VexRunStatus.of(AppModel))
    readonly property alias fits: fits

    color: VexTheme.bg
    implicitHeight: column.implicitHeight

    component Summary: ColumnLayout {
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: summaryTitle.text + "，" + root.connectionTag.text
        VexPlainText {
            id: summaryTitle
            objectName: "summaryTitle"
            Layout.fillWidth: true
            text: Texts.summaryTitle(GameCatalog.platformTitle(AppModel.platform), AppModel.broadcasting)
            wrapMode: Text.Wrap
            font: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
            color: VexTheme.text
        }
        VexLabel {
            objectName: "summaryConnection"
            Layout.fillWidth: true
            text: root.connectionTag.text
            symbol: root.connectionTag.symbol
            font: VexTheme.font.micro
            color: VexTone.color(root.connectionTag.tone)
        }
    }
    component MainButton: VexRecordButton {
        starter: root.starter
        stopping: root.button.stop
        text: root.button.text
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0
        VexDivider {}
        VexViewThatFits {
            id: fits
            objectName: "actionBarFits"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            RowLayout {
                spacing: 12
                Summary {}
                Item {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                }
                MainButton {
                    Layout.preferredWidth: 148
                }
            }
            ColumnLayout {
                spacing: 8
                Summary { Layout.fillWidth: true }
                MainButton { Layout.fillWidth: true }
            }
        }
    }
}
