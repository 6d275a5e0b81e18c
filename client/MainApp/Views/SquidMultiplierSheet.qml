import QtQuick
import Tavrin

// The editor of the squid node multipliers. Works on its own copy; only "完成" hands a list
// on, and only a valid one.
EditorSheetBody {
    id: root
    objectName: "squidMultiplierSheet"
    property var initial: []
    signal done(var multipliers)

    SquidNodeDraft { id: draft }
    Component.onCompleted: draft.start(initial)

    function hint(node, i) {
        switch (node.hint) {
        case SquidNodeDraft.AboveEarlierNodes: return "要比前面的节点大"
        case SquidNodeDraft.AbovePreviousNode: return "要比第 " + i + " 个节点大"
        case SquidNodeDraft.AbovePreviousValue: return "要比第 " + i + " 个节点(×" + node.previous + ")大,请重选"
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

    PlainText {
        width: parent.width
        text: "照建房页填写每个翻倍节点的倍率。例如第 1 个节点是 3 条、对应 2 倍,第 1 个节点就选 2。倍率 2–8,后一个必须比前一个大。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
    PlainText { text: "节点个数"; font.pixelSize: Theme.caption; color: Theme.dim }

    Rectangle {
        objectName: "countPicker"
        width: parent.width
        height: countRow.height + 6
        radius: 12
        color: Theme.alpha(Theme.white, 0.06)
        Row {
            id: countRow
            x: 3
            y: 3
            width: parent.width - 6
            spacing: 4
            Repeater {
                model: draft.countChoices
                PlainButton {
                    id: segment
                    required property int modelData
                    readonly property bool selected: draft.count === modelData
                    objectName: "count_" + modelData
                    width: (countRow.width - 12) / 4
                    Accessible.name: modelData + " 个节点" + (selected ? ",已选" : "")
                    onClicked: draft.setCount(modelData)
                    Rectangle {
                        width: segment.width
                        height: countText.implicitHeight + 18
                        radius: 9
                        color: segment.selected ? Theme.ok : "transparent"
                        PlainText {
                            id: countText
                            anchors.centerIn: parent
                            text: segment.modelData
                            font.pixelSize: Theme.subheadline
                            font.bold: true
                            color: segment.selected ? Theme.white : Theme.alpha(Theme.white, 0.85)
                        }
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
            readonly property var info: draft.nodes[index]
            readonly property var value: info.value
            readonly property bool below: info.conflicts
            objectName: "node_" + index
            width: parent.width
            height: nodeColumn.implicitHeight + 24
            radius: 12
            color: below ? Theme.alpha(Theme.bad, 0.08) : Theme.alpha(Theme.white, 0.035)
            border.color: below ? Theme.alpha(Theme.bad, 0.7) : Theme.alpha(Theme.white, 0.08)
            border.width: 1

            Column {
                id: nodeColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 9
                Item {
                    width: parent.width
                    height: nodeTitle.implicitHeight
                    PlainText {
                        id: nodeTitle
                        text: "第 " + (node.index + 1) + " 个节点"
                        font.pixelSize: Theme.subheadline
                        font.bold: true
                        color: Theme.white
                    }
                    PlainText {
                        objectName: "nodeValue"
                        anchors.right: parent.right
                        text: node.value === null ? "未选" : "×" + node.value
                        font.pixelSize: Theme.subheadline
                        font.bold: true
                        color: node.below ? Theme.bad : (node.value === null ? Theme.dim : Theme.ok)
                    }
                }
                Row {
                    id: valueRow
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: draft.valueChoices
                        PlainButton {
                            id: valueButton
                            required property int modelData
                            readonly property bool selected: node.value === modelData
                            objectName: "value_" + modelData
                            width: (valueRow.width - 36) / 7
                            enabled: modelData >= node.info.floor
                            Accessible.name: "第 " + (node.index + 1) + " 个节点 " + modelData + " 倍"
                                             + (selected ? ",已选" : "")
                            onClicked: draft.choose(node.index, modelData)
                            Rectangle {
                                width: valueButton.width
                                height: 34
                                radius: 9
                                color: valueButton.selected ? (node.below ? Theme.alpha(Theme.bad, 0.35) : Theme.ok)
                                     : Theme.alpha(Theme.white, valueButton.enabled ? 0.08 : 0.03)
                                border.width: 1.5
                                border.color: valueButton.selected && node.below ? Theme.bad : "transparent"
                                PlainText {
                                    anchors.centerIn: parent
                                    text: valueButton.modelData
                                    font.pixelSize: Theme.subheadline
                                    font.bold: true
                                    color: valueButton.selected || valueButton.enabled ? Theme.white : Theme.alpha(Theme.dim, 0.45)
                                }
                            }
                        }
                    }
                }
                // What keeps 完成 from saving, announced as it comes.
                PlainText {
                    objectName: "nodeHint"
                    accessibleStatus: true
                    visible: node.below
                    text: root.hint(node.info, node.index)
                    font.pixelSize: Theme.caption2
                    color: Theme.bad
                }
            }
        }
    }

    Rectangle {
        objectName: "summary"
        readonly property color tone: draft.canSave ? Theme.ok : Theme.bad
        width: parent.width
        height: summaryLabel.implicitHeight + 24
        radius: 12
        color: Theme.alpha(tone, 0.1)
        border.color: Theme.alpha(tone, 0.45)
        border.width: 1
        PlainText {
            id: summaryLabel
            objectName: "summaryLabel"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: draft.canSave ? "当前设置" : "还不能保存"
            font.pixelSize: Theme.subheadline
            color: draft.canSave ? Theme.white : Theme.bad
        }
        PlainText {
            objectName: "summaryChain"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: draft.chainText
            font.pixelSize: Theme.subheadline
            font.bold: true
            color: summaryLabel.color
        }
    }

    OutlineButton {
        objectName: "resetButton"
        width: parent.width
        text: "恢复默认(" + draft.defaultChainText + ")"
        textColor: Theme.white
        edge: Theme.alpha(Theme.white, 0.18)
        onClicked: draft.resetToDefault()
    }
    PlainText {
        width: parent.width
        text: "节点个数要和牌桌上显示的一致。对不上时,那一轮服务器不发鱿鱼建议。"
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
}
