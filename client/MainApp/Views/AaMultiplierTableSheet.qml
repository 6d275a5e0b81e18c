import QtQuick
import Tavrin

// The editor of the AaPoker squid multiplier table: rows of held count and multiplier on a
// copy; "完成" hands a valid table on, the clear button hands null.
EditorSheetBody {
    id: root
    objectName: "aaMultiplierTableSheet"
    property var initialRows: [[2, 2]]
    signal done(var table)

    AaTableDraft { id: draft }
    Component.onCompleted: draft.start(initialRows)

    function save() {
        if (!draft.valid)
            return
        done(draft.rows)
        dismiss()
    }

    title: "翻倍倍率表"
    canSave: draft.valid
    onSaveTapped: root.save()

    PlainText {
        width: parent.width
        text: "照建房页填写:持有几条鱿鱼时按几倍结算。持有条数 2–15、从小到大;倍率 1–999、不能比上一行小。最多 8 行。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
    Repeater {
        id: tableRows
        model: draft.count
        Rectangle {
            id: tableRow
            required property int index
            readonly property var row: draft.rows[index]
            function takeFocus() { heldStepper.focusFirstButton() }
            objectName: "row_" + index
            width: parent.width
            height: rowItems.height + 24
            radius: 12
            color: Theme.alpha(Theme.white, 0.035)
            border.color: Theme.alpha(Theme.white, 0.08)
            border.width: 1
            // Stepper, stepper, delete, 10 apart; the steppers share what the delete
            // control leaves, each keeping room for its widest label on one line. Where both
            // do not fit side by side (narrow phones), the multiplier goes under the count.
            Item {
                id: rowItems
                x: 12
                y: 12
                width: parent.width - 24
                height: Math.max(steppers.height, deleteButton.visible ? deleteButton.height : 0)
                readonly property real spacing: 10
                readonly property real stepperSpace: width
                    - (deleteButton.visible ? deleteButton.width + spacing : 0)
                readonly property real heldNeed: widestHeld.width + heldStepper.buttonsWidth
                readonly property real multiplierNeed: widestMultiplier.width + multiplierStepper.buttonsWidth
                readonly property bool sideBySide: heldNeed + spacing + multiplierNeed <= stepperSpace
                readonly property real heldWidth: Math.min(Math.max(heldNeed, (stepperSpace - spacing) * 0.55),
                                                           stepperSpace - spacing - multiplierNeed)
                TextMetrics {
                    id: widestHeld
                    font: heldStepper.labelFont
                    text: "持有 " + draft.heldCountMax + " 条"
                }
                TextMetrics {
                    id: widestMultiplier
                    font: multiplierStepper.labelFont
                    text: "×" + draft.multiplierMax
                }
                Grid {
                    id: steppers
                    anchors.verticalCenter: parent.verticalCenter
                    columns: rowItems.sideBySide ? 2 : 1
                    columnSpacing: rowItems.spacing
                    rowSpacing: 8
                    verticalItemAlignment: Grid.AlignVCenter
                    Stepper {
                        id: heldStepper
                        objectName: "heldStepper"
                        width: rowItems.sideBySide ? rowItems.heldWidth : rowItems.stepperSpace
                        value: tableRow.row[0]
                        from: draft.heldCountMin
                        to: draft.heldCountMax
                        label: "持有 " + value + " 条"
                        onEdited: (v) => draft.setHeldCount(tableRow.index, v)
                    }
                    Stepper {
                        id: multiplierStepper
                        objectName: "multiplierStepper"
                        width: rowItems.sideBySide ? rowItems.stepperSpace - rowItems.spacing - rowItems.heldWidth
                                                   : rowItems.stepperSpace
                        value: tableRow.row[1]
                        from: draft.multiplierMin
                        to: draft.multiplierMax
                        label: "×" + value
                        onEdited: (v) => draft.setMultiplier(tableRow.index, v)
                    }
                }
                PlainButton {
                    id: deleteButton
                    objectName: "deleteRow"
                    visible: draft.canRemove
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: "删除第 " + (tableRow.index + 1) + " 行"
                    onClicked: draft.remove(tableRow.index)
                    Symbol { name: "minus.circle"; color: Theme.bad; size: Theme.title3 }
                }
            }
        }
    }
    OutlineButton {
        objectName: "addRow"
        visible: draft.canAdd
        width: parent.width
        text: "加一行"
        // The focus goes to the new row, where the user fills it in (and where a reader says
        // what came), and leaves this button, which the last row allowed hides.
        onClicked: {
            draft.add()
            tableRows.itemAt(draft.count - 1).takeFocus()
        }
    }
    PlainText {
        objectName: "tableStatus"
        width: parent.width
        text: draft.valid ? "当前设置 " + draft.tableText : "还不能保存:持有条数要从小到大,倍率不能变小"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.subheadline
        font.bold: true
        color: draft.valid ? Theme.white : Theme.bad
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
    PlainText {
        width: parent.width
        text: "没设置倍率表时,翻倍鱿鱼手服务器不发建议,悬浮窗会提示设置。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
}
