import QtQuick
import QtQuick.Controls.Basic
import Tavrin

// The editor of the AaPoker squid multiplier table: rows of held count and multiplier on a
// copy; "完成" hands a valid table on, the clear button hands null.
Rectangle {
    id: root
    objectName: "aaMultiplierTableSheet"
    property var initialRows: [[2, 2]]
    property var rows: []
    signal done(var table)
    signal dismiss()

    Component.onCompleted: rows = initialRows.map((r) => [r[0], r[1]])

    // 1 to 8 rows; held counts 2–15 strictly increasing; multipliers 1–999, never decreasing.
    readonly property bool valid: SquidSettings.tableValid(rows)
    function setCell(i, column, value) {
        const r = rows.map((x) => x.slice())
        r[i][column] = value
        rows = r
    }
    function addRow() {
        const last = rows.length > 0 ? rows[rows.length - 1] : [1, 1]
        rows = rows.concat([[Math.min(last[0] + 1, 15), last[1]]])
    }
    function removeRow(i) {
        const r = rows.slice()
        r.splice(i, 1)
        rows = r
    }
    function finish() {
        if (!valid)
            return
        done(rows.map((x) => x.slice()))
        dismiss()
    }

    color: Theme.bg

    SheetBar {
        id: bar
        width: parent.width
        title: "翻倍倍率表"
        canFinish: root.valid
        onCancel: root.dismiss()
        onFinish: root.finish()
    }
    Flickable {
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentWidth: width
        contentHeight: content.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        Column {
            id: content
            x: 18
            width: parent.width - 36
            spacing: 12

            Text {
                width: parent.width
                text: "照建房页填写:持有几条鱿鱼时按几倍结算。持有条数 2–15、从小到大;倍率 1–999、不能比上一行小。最多 8 行。"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.dim
            }
            Repeater {
                model: root.rows.length
                Rectangle {
                    id: tableRow
                    required property int index
                    objectName: "row_" + index
                    width: content.width
                    height: rowItems.height + 24
                    radius: 12
                    color: Theme.alpha(Theme.white, 0.035)
                    border.color: Theme.alpha(Theme.white, 0.08)
                    border.width: 1
                    Row {
                        id: rowItems
                        x: 12
                        y: 12
                        spacing: 10
                        Stepper {
                            objectName: "heldStepper"
                            value: root.rows[tableRow.index][0]
                            from: 2
                            to: 15
                            label: "持有 " + value + " 条"
                            onEdited: (v) => root.setCell(tableRow.index, 0, v)
                        }
                        Stepper {
                            objectName: "multiplierStepper"
                            value: root.rows[tableRow.index][1]
                            from: 1
                            to: 999
                            label: "×" + value
                            onEdited: (v) => root.setCell(tableRow.index, 1, v)
                        }
                    }
                    PlainButton {
                        objectName: "deleteRow"
                        visible: root.rows.length >= 2
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.name: "删除第 " + (tableRow.index + 1) + " 行"
                        onClicked: root.removeRow(tableRow.index)
                        Symbol { name: "minus.circle"; color: Theme.bad; size: Theme.title3 }
                    }
                }
            }
            OutlineButton {
                objectName: "addRow"
                visible: root.rows.length <= 7
                width: parent.width
                text: "加一行"
                onClicked: root.addRow()
            }
            Text {
                objectName: "tableStatus"
                width: parent.width
                text: root.valid ? "当前设置 " + SquidSettings.tableText(root.rows) : "还不能保存:持有条数要从小到大,倍率不能变小"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.subheadline
                font.bold: true
                color: root.valid ? Theme.white : Theme.bad
            }
            OutlineButton {
                objectName: "clearTable"
                width: parent.width
                text: "清除(改回未设置)"
                textColor: Theme.dim
                edge: Theme.alpha(Theme.white, 0.12)
                onClicked: {
                    root.done(null)
                    root.dismiss()
                }
            }
            Text {
                width: parent.width
                text: "没设置倍率表时,翻倍鱿鱼手服务器不发建议,悬浮窗会提示设置。"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.dim
            }
        }
    }
}
