import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin.Views

// The top bar of the Vex squid sheets: "取消", the title, "完成" (enabled while it can save).
// It only runs the actions; the sheet decides what they do.
Item {
    id: root
    property string title
    property bool canSave: false
    signal cancel()
    signal save()

    implicitHeight: row.implicitHeight + 12 + 8
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 12
        anchors.bottomMargin: 8
        T.AbstractButton {
            id: cancelButton
            objectName: "sheetCancel"
            Layout.minimumWidth: 44
            Layout.minimumHeight: 44
            focusPolicy: Qt.TabFocus
            VexFocusRing { shown: parent.activeFocus; controlRadius: 8 }
            Accessible.name: "取消"
            onClicked: root.cancel()
            contentItem: VexPlainText {
                text: "取消"
                font: TextStyles.body
                color: VexTheme.textSecondary
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignLeft
                opacity: cancelButton.pressed ? 0.5 : 1
            }
        }
        Item { Layout.fillWidth: true }
        VexPlainText {
            objectName: "sheetTitle"
            text: root.title
            font: VexTheme.font.cardTitle
            color: VexTheme.text
            heading: true
        }
        Item { Layout.fillWidth: true }
        T.AbstractButton {
            id: saveButton
            objectName: "sheetSave"
            Layout.minimumWidth: 44
            Layout.minimumHeight: 44
            enabled: root.canSave
            focusPolicy: Qt.TabFocus
            VexFocusRing { shown: parent.activeFocus; controlRadius: 8 }
            Accessible.name: "完成"
            onClicked: root.save()
            contentItem: VexPlainText {
                objectName: "sheetSaveText"
                text: "完成"
                font: VexTheme.weighted(VexTheme.font.body, Font.DemiBold)
                color: root.canSave ? VexTheme.link : VexTheme.textTertiary
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignRight
                opacity: saveButton.pressed ? 0.5 : 1
            }
        }
    }
}
