import QtQuick
import QtQuick.Controls.Basic
import Tavrin
import Tavrin.Views

// The log report: what happened, which day's log, and the result of the last attempt.
CardBox {
    id: root
    objectName: "logReportCard"
    property string desc: ""
    property var day: null
    signal descEdited(string text)
    signal dayEdited(var day)

    readonly property bool canSend: !AppModel.logReportBusy && desc.trim() !== ""

    // The clear action shared with the other edition's form: a sent report empties the text.
    Connections {
        target: AppModel
        function onLogReportOKChanged() {
            if (AppModel.logReportOK)
                root.descEdited("")
        }
    }

    Item {
        width: parent.width
        height: title.height
        SymbolLabel { id: title; text: "日志上报"; symbol: "square.and.arrow.up"; bold: true; heading: true; color: Theme.white }
        PlainText {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "v" + AppInfo.version
            font.pixelSize: Theme.caption2
            color: Theme.dim
        }
    }
    PlainText {
        objectName: "logReportHint"
        width: parent.width
        text: "遇到识别不准、没有建议等问题时,写一句发生了什么,把本机日志发给我们。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
    SupportText {
        id: support
        width: parent.width
        markdown: BuildEnvironment.supportMarkdown
    }
    Rectangle {
        objectName: "descBox"
        width: parent.width
        height: 76 + 12
        radius: 10
        color: Theme.alpha(Theme.white, 0.07)
        // A press anywhere in the box edits the text: the margins around the editor too.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: {
                editor.forceActiveFocus()
                editor.cursorPosition = editor.length
            }
        }
        PlainText {
            id: descPlaceholder
            objectName: "descPlaceholder"
            x: 12
            y: 12
            width: parent.width - 24
            visible: root.desc === ""
            text: "请描述问题、出现过程和大概时间"
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.alpha(Theme.dim, 0.7)
            Accessible.ignored: true // the editor's name
        }
        Flickable {
            id: scroller
            x: 8
            y: 6
            width: parent.width - 16
            height: 76
            contentWidth: width
            contentHeight: editor.implicitHeight
            clip: true
            TextEdit {
                id: editor
                objectName: "descEditor"
                width: parent.width
                // At least the visible height, so a press below the last line lands in the editor.
                height: Math.max(implicitHeight, scroller.height)
                padding: 4
                text: root.desc
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pixelSize: Theme.caption
                color: Theme.white
                selectByMouse: true
                Accessible.role: Accessible.EditableText
                Accessible.name: descPlaceholder.text
                Accessible.multiLine: true
                // Tab moves on to the next control, as in every other field, instead of typing
                // a tab into the description.
                activeFocusOnTab: true
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                onTextChanged: if (text !== root.desc) root.descEdited(text)
            }
        }
        FocusRing { shown: editor.activeFocus; controlRadius: parent.radius }
    }
    // A link that did not open is told under the editor, on as many lines as its address
    // takes, so the editor stays where the user reaches for it.
    PlainText {
        objectName: "linkNote"
        visible: support.unopened !== ""
        width: parent.width
        text: "无法打开链接，地址已复制到剪贴板：" + support.unopened
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: Theme.amber
    }
    LogDayPicker {
        width: parent.width
        day: root.day
        refreshToken: AppModel.logReportBusy
        dim: Theme.dim
        tint: Theme.accent
        enabled: !AppModel.logReportBusy
        onDayEdited: (d) => root.dayEdited(d)
    }
    PlainText {
        objectName: "logReportMessage"
        accessibleStatus: true
        visible: AppModel.logReportMessage !== ""
        width: parent.width
        text: AppModel.logReportMessage
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: AppModel.logReportBusy ? Theme.dim : (AppModel.logReportOK ? Theme.ok : Theme.bad)
    }
    Item {
        width: parent.width
        height: sendButton.height
        BrandButtonStyle {
            id: sendButton
            objectName: "sendLogButton"
            anchors.right: parent.right
            text: AppModel.logReportBusy ? "上报中…" : "上报日志"
            labelWidth: 92
            labelHeight: 34
            enabled: root.canSend
            leading: AppModel.logReportBusy ? busyIndicator : null
            onClicked: AppModel.submitLogReport(root.desc, root.day === null || root.day === undefined ? "" : root.day)
            Component {
                id: busyIndicator
                Spinner { color: Theme.white; scale: 0.7 }
            }
        }
    }
}
