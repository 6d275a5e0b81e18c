import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavrin
import Tavrin.Views

// The feedback page's form: the description, the day's log, the upload's progress or result
// and the submit button. A successful report clears the description; a failed one keeps the
// description and the day for a retry.
ColumnLayout {
    id: root
    objectName: "vexLogReportForm"
    property string desc: ""
    property var day: null
    // Whether the description editor has the keyboard focus.
    property bool editing: false
    signal descEdited(string text)
    signal dayEdited(var day)

    readonly property bool canSubmit: !AppModel.logReportBusy && desc.trim() !== ""

    onEditingChanged: if (editing) editor.forceActiveFocus(); else editor.focus = false
    Connections {
        target: AppModel
        function onLogReportOKChanged() {
            if (AppModel.logReportOK)
                root.descEdited("")
        }
    }
    function submit() {
        editing = false
        AppModel.submitLogReport(desc, day === null || day === undefined ? "" : day)
    }

    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        VexSecondaryText { text: "问题描述"; Accessible.ignored: true }
        Rectangle {
            objectName: "vexDescBox"
            Layout.fillWidth: true
            implicitHeight: Math.max(112, editor.implicitHeight) + 8
            radius: 12
            color: VexTheme.surface
            border.color: root.editing ? VexTheme.accent : VexTheme.border
            border.width: root.editing ? 1.5 : 1
            // The whole box focuses the editor.
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.IBeamCursor
                onClicked: root.editing = true
            }
            VexPlainText {
                objectName: "vexDescPlaceholder"
                x: 14
                y: 12
                width: parent.width - 28
                visible: root.desc === ""
                text: "遇到识别不准、没有建议等问题时，写一句发生了什么、出现过程和大概时间"
                wrapMode: Text.Wrap
                font: VexTheme.font.bodySmall
                color: VexTheme.textTertiary
                Accessible.ignored: true
            }
            TextEdit {
                id: editor
                objectName: "vexDescEditor"
                x: 9
                y: 4
                width: parent.width - 18
                padding: 5
                topPadding: 8
                text: root.desc
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font: VexTheme.font.bodySmall
                color: VexTheme.text
                selectionColor: VexTheme.alpha(VexTheme.accent, 0.4)
                cursorDelegate: Rectangle { width: 2; color: VexTheme.accent; visible: editor.cursorVisible }
                selectByMouse: true
                Accessible.role: Accessible.EditableText
                Accessible.name: "问题描述"
                Accessible.multiLine: true
                // Tab moves on to the next control, as in every other field, instead of typing
                // a tab into the description.
                activeFocusOnTab: true
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                onTextChanged: if (text !== root.desc) root.descEdited(text)
                onActiveFocusChanged: if (activeFocus !== root.editing) root.editing = activeFocus
            }
            FocusReveal { target: parent; active: root.editing }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        VexSecondaryText { text: "附带日志"; Accessible.ignored: true }
        Rectangle {
            objectName: "vexDayRow"
            Layout.fillWidth: true
            implicitHeight: Math.max(50, picker.implicitHeight + 16)
            radius: 12
            color: VexTheme.surface
            border.color: VexTheme.border
            border.width: 1
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10
                Symbol {
                    name: "calendar"
                    size: VexTheme.font.bodySmall.pixelSize
                    color: VexTheme.textSecondary
                }
                LogDayPicker {
                    id: picker
                    Layout.fillWidth: true
                    day: root.day
                    refreshToken: AppModel.logReportBusy
                    dim: VexTheme.textSecondary
                    tint: VexTheme.link
                    disabledTint: VexTheme.alpha(VexTheme.textTertiary, 0.5)
                    menuColors: ({
                        window: VexTheme.raised, text: VexTheme.text, field: VexTheme.surface, accent: VexTheme.accent,
                        mid: VexTheme.textSecondary, dark: VexTheme.border, highlightedText: VexTheme.bg })
                    enabled: !AppModel.logReportBusy
                    onDayEdited: (d) => root.dayEdited(d)
                }
            }
        }
        VexPlainText {
            Layout.fillWidth: true
            text: "会上传所选日期的整份 App 运行日志，描述末尾附最近一次会话号。"
            wrapMode: Text.Wrap
            font: VexTheme.font.micro
            color: VexTheme.textTertiary
        }
    }

    Rectangle {
        objectName: "vexUploading"
        visible: AppModel.logReportBusy
        Layout.fillWidth: true
        implicitHeight: uploadingRow.implicitHeight + 24
        radius: 12
        color: VexTheme.alpha(VexTheme.accent, 0.08)
        RowLayout {
            id: uploadingRow
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10
            Spinner { color: VexTheme.accent }
            VexPlainText {
                text: "正在上传日志…"
                font: VexTheme.font.aux
                color: VexTheme.textSecondary
            }
            Item { Layout.fillWidth: true }
        }
    }
    VexBanner {
        objectName: "vexReportResult"
        visible: !AppModel.logReportBusy && AppModel.logReportMessage !== ""
        tone: AppModel.logReportOK ? VexTone.success : VexTone.error
        title: AppModel.logReportMessage
        detail: AppModel.logReportOK ? "" : "描述与所选日期已保留，可以直接重试。"
    }

    VexPrimaryButtonStyle {
        id: submitButton
        objectName: "vexSubmitReport"
        busy: AppModel.logReportBusy
        enabled: root.canSubmit
        text: AppModel.logReportBusy ? "上报中…" : "上报日志"
        contentItem: Item {
            implicitWidth: submitRow.implicitWidth
            implicitHeight: submitRow.implicitHeight
            RowLayout {
                id: submitRow
                anchors.centerIn: parent
                spacing: 8
                Spinner {
                    visible: AppModel.logReportBusy
                    color: VexTheme.textSecondary
                }
                VexPlainText {
                    objectName: "buttonLabel"
                    text: submitButton.text
                    font: submitButton.font
                    color: submitButton.labelColor
                }
            }
        }
        onClicked: root.submit()
    }

    VexPlainText {
        objectName: "vexReportVersion"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: "版本 " + AppInfo.version
        font.pixelSize: VexTheme.font.micro.pixelSize
        color: VexTheme.textTertiary
    }
}
