import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views

// The Vex editor of the squid node multipliers, on its own copy: the number of nodes and each
// node's multiplier. Only "完成" hands a list on, and only a valid one.
VexSheetBody {
    id: root
    objectName: "vexSquidMultiplierSheet"
    property var initial: []
    signal done(var multipliers)

    SquidNodeDraft { id: draft }
    Component.onCompleted: draft.start(initial)

    function hint(node, i) {
        switch (node.hint) {
        case SquidNodeDraft.AboveEarlierNodes: return "要比前面的节点大"
        case SquidNodeDraft.AbovePreviousNode: return "要比第 " + i + " 个节点大"
        case SquidNodeDraft.AbovePreviousValue: return "要比第 " + i + " 个节点（×" + node.previous + "）大，请重选"
        }
        return ""
    }
    function save() {
        const list = draft.complete
        if (list === null)
            return
        done(list)
        dismiss()
    }

    title: "翻倍倍率"
    canSave: draft.canSave
    onSaveTapped: root.save()

    VexSecondaryText { text: "照建房页填写每个翻倍节点的倍率。例如第 1 个节点是 3 条、对应 2 倍，第 1 个节点就选 2。倍率 2–8，后一个必须比前一个大。" }
    VexSecondaryText { text: "节点个数" }

    Rectangle {
        objectName: "vexCountPicker"
        Layout.fillWidth: true
        implicitHeight: countRow.implicitHeight + 6
        radius: 12
        color: VexTheme.surface
        border.color: VexTheme.border
        border.width: 1
        RowLayout {
            id: countRow
            anchors.fill: parent
            anchors.margins: 3
            spacing: 4
            Repeater {
                model: draft.countChoices
                T.AbstractButton {
                    id: chip
                    required property int modelData
                    readonly property bool selected: draft.count === modelData
                    objectName: "vexCount_" + modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 40
                    focusPolicy: Qt.TabFocus
                    VexFocusRing { shown: parent.activeFocus; controlRadius: 9 }
                    Accessible.name: modelData + " 个节点" + (selected ? "，已选" : "")
                    onClicked: draft.setCount(modelData)
                    background: Rectangle {
                        radius: 9
                        color: chip.selected ? VexTheme.primary : "transparent"
                    }
                    contentItem: VexPlainText {
                        text: chip.modelData
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
                        color: chip.selected ? VexTheme.white : VexTheme.textSecondary
                    }
                }
            }
        }
    }

    Repeater {
        model: draft.count
        Rectangle {
            id: node
            required property int index
            readonly property var info: draft.nodes[index] ?? ({ value: null, floor: 2, conflicts: false, hint: 0 })
            readonly property bool conflicts: info.conflicts
            objectName: "vexNode_" + index
            Layout.fillWidth: true
            implicitHeight: nodeColumn.implicitHeight + 24
            radius: 12
            color: conflicts ? VexTheme.alpha(VexTheme.error, 0.08) : VexTheme.surface
            border.color: conflicts ? VexTheme.alpha(VexTheme.error, 0.7) : VexTheme.border
            border.width: 1

            ColumnLayout {
                id: nodeColumn
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                RowLayout {
                    Layout.fillWidth: true
                    VexPlainText {
                        text: "第 " + (node.index + 1) + " 个节点"
                        font: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
                        color: VexTheme.text
                    }
                    Item { Layout.fillWidth: true }
                    VexTag {
                        objectName: "vexNodeTag"
                        text: node.info.value === null ? "未选" : "×" + node.info.value
                        tone: node.conflicts ? VexTone.error : node.info.value === null ? VexTone.neutral : VexTone.success
                        symbol: node.conflicts ? "xmark" : node.info.value === null ? "circle.dashed" : "checkmark"
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: draft.valueChoices
                        T.AbstractButton {
                            id: valueButton
                            required property int modelData
                            readonly property bool selected: node.info.value === modelData
                            readonly property bool belowFloor: modelData < node.info.floor
                            // "selectedConflict", "selected", "belowFloor" or "open".
                            readonly property string look: selected ? (node.conflicts ? "selectedConflict" : "selected")
                                                                    : belowFloor ? "belowFloor" : "open"
                            objectName: "vexValue_" + modelData
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: 40
                            enabled: !belowFloor
                            focusPolicy: Qt.TabFocus
                            VexFocusRing { shown: parent.activeFocus; controlRadius: 9 }
                            Accessible.name: "第 " + (node.index + 1) + " 个节点 " + modelData + " 倍" + (selected ? "，已选" : "")
                            onClicked: draft.choose(node.index, modelData)
                            background: Rectangle {
                                objectName: "valueFill"
                                radius: 9
                                color: valueButton.look === "selectedConflict" ? VexTheme.alpha(VexTheme.error, 0.35)
                                     : valueButton.look === "selected" ? VexTheme.primary
                                     : valueButton.look === "belowFloor" ? VexTheme.disabled : VexTheme.raised
                                border.width: valueButton.look === "selectedConflict" ? 1.5 : 0
                                border.color: VexTheme.error
                            }
                            contentItem: VexPlainText {
                                text: valueButton.modelData
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
                                color: valueButton.selected ? VexTheme.white
                                     : valueButton.belowFloor ? VexTheme.alpha(VexTheme.textTertiary, 0.5) : VexTheme.text
                            }
                        }
                    }
                }
                // What keeps 完成 from saving, announced as it comes.
                VexNote {
                    objectName: "vexNodeNote"
                    accessibleStatus: true
                    visible: node.conflicts
                    tone: VexTone.error
                    text: root.hint(node.info, node.index)
                }
            }
        }
    }

    VexBanner {
        objectName: "vexSummary"
        accessibleStatus: false
        tone: draft.canSave ? VexTone.success : VexTone.error
        title: draft.canSave ? "当前设置" : "还不能保存"
        detail: draft.chainText
    }
    VexSecondaryButtonStyle {
        objectName: "vexResetButton"
        fullWidth: true
        minHeight: 44
        text: "恢复默认（" + draft.defaultChainText + "）"
        onClicked: draft.resetToDefault()
    }
    VexSecondaryText { text: "节点个数要和牌桌上显示的一致。对不上时，那一轮服务器不发鱿鱼建议。" }
}
