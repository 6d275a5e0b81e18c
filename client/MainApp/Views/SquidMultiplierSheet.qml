import QtQuick
import QtQuick.Controls.Basic
import Tavrin
import "SquidText.js" as SquidText

// The editor of the squid node multipliers. Works on its own copy; only "完成" hands a list
// on, and only a valid one.
Rectangle {
    id: root
    objectName: "squidMultiplierSheet"
    property var initial: []
    // One entry per node; null is a node without a chosen multiplier.
    property var values: []
    signal done(var multipliers)
    signal dismiss()

    Component.onCompleted: values = initial.slice()

    // The smallest multiplier node i may take.
    function floor(i) {
        return SquidSettings.nodeFloor(values, i)
    }
    function isBelow(i) {
        return values[i] !== null && values[i] !== undefined && values[i] < floor(i)
    }
    // The finished list, or null while a node is empty or the list is not valid.
    readonly property var complete: SquidSettings.completeMultipliers(values)
    function setCount(n) {
        const v = values.slice(0, Math.min(n, values.length))
        while (v.length < n)
            v.push(null)
        values = v
    }
    function setValue(i, n) {
        const v = values.slice()
        v[i] = n
        values = v
    }
    function hint(i) {
        if (i === 0 || values[i - 1] === null || values[i - 1] === undefined)
            return "要比前面的节点大"
        if (isBelow(i - 1))
            return "要比第 " + i + " 个节点大"
        return "要比第 " + i + " 个节点(×" + values[i - 1] + ")大,请重选"
    }
    function finish() {
        const list = complete
        if (list === null)
            return
        done(list)
        dismiss()
    }

    color: Theme.bg

    SheetBar {
        id: bar
        width: parent.width
        title: "翻倍倍率"
        canFinish: root.complete !== null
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
                text: "照建房页填写每个翻倍节点的倍率。例如第 1 个节点是 3 条、对应 2 倍,第 1 个节点就选 2。倍率 2–8,后一个必须比前一个大。"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.dim
            }
            Text { text: "节点个数"; textFormat: Text.PlainText; font.pixelSize: Theme.caption; color: Theme.dim }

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
                        model: [1, 2, 3, 4]
                        PlainButton {
                            id: segment
                            required property int modelData
                            readonly property bool selected: root.values.length === modelData
                            objectName: "count_" + modelData
                            width: (countRow.width - 12) / 4
                            onClicked: root.setCount(modelData)
                            Rectangle {
                                width: segment.width
                                height: countText.implicitHeight + 18
                                radius: 9
                                color: segment.selected ? Theme.ok : "transparent"
                                Text {
                                    id: countText
                                    anchors.centerIn: parent
                                    text: segment.modelData
                                    textFormat: Text.PlainText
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
                model: root.values.length
                Rectangle {
                    id: node
                    required property int index
                    readonly property var value: root.values[index]
                    readonly property int nodeFloor: root.floor(index)
                    readonly property bool below: root.isBelow(index)
                    objectName: "node_" + index
                    width: content.width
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
                            Text {
                                id: nodeTitle
                                text: "第 " + (node.index + 1) + " 个节点"
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.subheadline
                                font.bold: true
                                color: Theme.white
                            }
                            Text {
                                objectName: "nodeValue"
                                anchors.right: parent.right
                                text: node.value === null || node.value === undefined ? "未选" : "×" + node.value
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.subheadline
                                font.bold: true
                                color: node.below ? Theme.bad : (node.value === null || node.value === undefined ? Theme.dim : Theme.ok)
                            }
                        }
                        Row {
                            id: valueRow
                            width: parent.width
                            spacing: 6
                            Repeater {
                                model: [2, 3, 4, 5, 6, 7, 8]
                                PlainButton {
                                    id: valueButton
                                    required property int modelData
                                    readonly property bool selected: node.value === modelData
                                    objectName: "value_" + modelData
                                    width: (valueRow.width - 36) / 7
                                    enabled: modelData >= node.nodeFloor
                                    onClicked: root.setValue(node.index, modelData)
                                    Rectangle {
                                        width: valueButton.width
                                        height: 34
                                        radius: 9
                                        color: valueButton.selected ? (node.below ? Theme.alpha(Theme.bad, 0.35) : Theme.ok)
                                             : Theme.alpha(Theme.white, valueButton.enabled ? 0.08 : 0.03)
                                        border.width: 1.5
                                        border.color: valueButton.selected && node.below ? Theme.bad : "transparent"
                                        Text {
                                            anchors.centerIn: parent
                                            text: valueButton.modelData
                                            textFormat: Text.PlainText
                                            font.pixelSize: Theme.subheadline
                                            font.bold: true
                                            color: valueButton.selected || valueButton.enabled ? Theme.white : Theme.alpha(Theme.dim, 0.45)
                                        }
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "nodeHint"
                            visible: node.below
                            text: node.below ? root.hint(node.index) : ""
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.caption2
                            color: Theme.bad
                        }
                    }
                }
            }

            Rectangle {
                objectName: "summary"
                readonly property color tone: root.complete !== null ? Theme.ok : Theme.bad
                width: parent.width
                height: summaryLabel.implicitHeight + 24
                radius: 12
                color: Theme.alpha(tone, 0.1)
                border.color: Theme.alpha(tone, 0.45)
                border.width: 1
                Text {
                    id: summaryLabel
                    objectName: "summaryLabel"
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.complete !== null ? "当前设置" : "还不能保存"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.subheadline
                    color: root.complete !== null ? Theme.white : Theme.bad
                }
                Text {
                    objectName: "summaryChain"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: SquidText.multiplierText(root.values)
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.subheadline
                    font.bold: true
                    color: summaryLabel.color
                }
            }

            OutlineButton {
                objectName: "resetButton"
                width: parent.width
                text: "恢复默认(" + SquidText.multiplierText(SquidSettings.defaultMultipliers) + ")"
                textColor: Theme.white
                edge: Theme.alpha(Theme.white, 0.18)
                onClicked: root.values = [2, 3, 4]
            }
            Text {
                width: parent.width
                text: "节点个数要和牌桌上显示的一致。对不上时,那一轮服务器不发鱿鱼建议。"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.dim
            }
        }
    }
}
