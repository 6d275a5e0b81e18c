import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views

// The Vex editor of the AaPoker squid multiplier table, on its own copy of the rows: "完成"
// hands a valid table on, the clear button hands null.
VexSheetBody {
    id: root
    objectName: "vexAaMultiplierTableSheet"
    // The table in force, or null when none is set (the draft then starts from [2, 2]).
    property var initialRows: null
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

    VexSecondaryText { text: "照建房页填写：持有几条鱿鱼时按几倍结算。持有条数 2–15、从小到大；倍率 1–999、不能比上一行小。最多 8 行。" }

    Repeater {
        model: draft.count
        Rectangle {
            id: tableRow
            required property int index
            readonly property var row: draft.rows[index] ?? [0, 0]
            objectName: "vexRow_" + index
            Layout.fillWidth: true
            implicitHeight: rowColumn.implicitHeight + 24
            radius: 12
            color: VexTheme.surface
            border.color: VexTheme.border
            border.width: 1
            ColumnLayout {
                id: rowColumn
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    VexPlainText {
                        text: "第 " + (tableRow.index + 1) + " 行"
                        font: VexTheme.font.aux
                        color: VexTheme.textSecondary
                    }
                    Item { Layout.fillWidth: true }
                    T.AbstractButton {
                        id: deleteButton
                        objectName: "vexDeleteRow"
                        visible: draft.canRemove
                        implicitHeight: Math.max(32, deleteLabel.implicitHeight)
                        implicitWidth: deleteLabel.implicitWidth
                        focusPolicy: Qt.TabFocus
                        VexFocusRing { shown: parent.activeFocus; controlRadius: 6 }
                        Accessible.name: "删除第 " + (tableRow.index + 1) + " 行"
                        onClicked: draft.remove(tableRow.index)
                        contentItem: RowLayout {
                            id: deleteLabel
                            spacing: 4
                            opacity: deleteButton.pressed ? 0.5 : 1
                            Symbol {
                                name: "minus.circle"
                                size: VexTheme.font.aux.pixelSize
                                color: VexTheme.error
                            }
                            VexPlainText {
                                text: "删除"
                                font: VexTheme.font.aux
                                color: VexTheme.error
                            }
                        }
                    }
                }
                VexStepper {
                    objectName: "vexHeldStepper"
                    value: tableRow.row[0]
                    from: draft.heldCountMin
                    to: draft.heldCountMax
                    label: "持有 " + value + " 条"
                    onEdited: (v) => draft.setHeldCount(tableRow.index, v)
                }
                VexStepper {
                    objectName: "vexMultiplierStepper"
                    value: tableRow.row[1]
                    from: draft.multiplierMin
                    to: draft.multiplierMax
                    label: "倍率 ×" + value
                    onEdited: (v) => draft.setMultiplier(tableRow.index, v)
                }
            }
        }
    }

    VexSecondaryButtonStyle {
        objectName: "vexAddRow"
        visible: draft.canAdd
        fullWidth: true
        minHeight: 44
        text: "加一行"
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            Symbol {
                name: "plus"
                size: VexTheme.font.bodySmall.pixelSize
                color: VexTheme.text
            }
            VexPlainText {
                text: "加一行"
                font: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
                color: VexTheme.text
            }
            Item { Layout.fillWidth: true }
        }
        onClicked: draft.add()
    }
    VexBanner {
        objectName: "vexTableStatus"
        accessibleStatus: false
        tone: draft.valid ? VexTone.success : VexTone.error
        title: draft.valid ? "当前设置" : "还不能保存"
        detail: draft.valid ? draft.tableText : "持有条数要从小到大，倍率不能变小"
    }
    VexSecondaryButtonStyle {
        objectName: "vexClearTable"
        fullWidth: true
        minHeight: 44
        tone: VexTone.error
        text: "清除（改回未设置）"
        onClicked: {
            root.done(null)
            root.dismiss()
        }
    }
    VexSecondaryText { text: "没设置倍率表时，翻倍鱿鱼手服务器不发建议，悬浮窗会提示设置。" }
}
