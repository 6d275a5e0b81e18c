import QtQuick
import Tavrin

// "AI 档位": choose the advice model; while the choice is not yet in force, names both.
Rectangle {
    id: root
    objectName: "adviceModelCard"

    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Theme.card
    border.color: Theme.border
    border.width: 1

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 10

        SymbolLabel { text: "AI 档位"; symbol: "sparkles"; bold: true; heading: true; color: Theme.accent }
        PlainText {
            width: parent.width
            text: "对局中切换将在下一手生效。"
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.dim
        }
        Repeater {
            model: AdviceModelOptions.all
            PlainButton {
                id: option
                required property var modelData
                readonly property bool selected: modelData.raw === AppModel.selectedAdviceModel
                readonly property string badgeText: selected ? (AppModel.adviceModelPending ? "下一手生效" : "已选择") : "选择"
                objectName: "adviceOption_" + modelData.raw
                width: parent.width
                Accessible.name: "AI 档位 " + modelData.title + "，" + modelData.detail
                                 + (selected ? (AppModel.adviceModelPending ? "，下一手生效" : "，已选择") : "")
                onClicked: AppModel.selectAdviceModel(modelData.raw)

                Rectangle {
                    width: option.width
                    height: optionRow.implicitHeight + 20
                    radius: 12
                    color: Theme.alpha(Theme.white, option.selected ? 0.07 : 0.03)
                    border.width: 1
                    border.color: option.selected ? Theme.alpha(Theme.accent, 0.65) : Theme.alpha(Theme.white, 0.08)
                    Item {
                        id: optionRow
                        x: 12
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        implicitHeight: Math.max(texts.implicitHeight, badge.height)
                        Symbol {
                            id: check
                            objectName: "optionIcon"
                            name: option.selected ? "checkmark.circle.fill" : "circle"
                            color: option.selected ? Theme.accent : Theme.dim
                            size: Theme.body
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Column {
                            id: texts
                            anchors.left: check.right
                            anchors.leftMargin: 12
                            anchors.right: badge.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            PlainText {
                                text: option.modelData.title
                                font.pixelSize: Theme.subheadline
                                font.bold: true
                                color: Theme.white
                            }
                            PlainText {
                                width: parent.width
                                text: option.modelData.detail
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.caption2
                                color: Theme.dim
                            }
                        }
                        Capsule {
                            id: badge
                            objectName: "optionBadge"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: option.badgeText
                            textColor: option.selected ? Theme.bg : Theme.dim
                            fill: option.selected ? Theme.accent : Theme.alpha(Theme.white, 0.1)
                        }
                    }
                }
            }
        }
        SymbolLabel {
            objectName: "adviceModelPending"
            visible: AppModel.adviceModelPending
            text: "本手继续使用" + AdviceModelOptions.title(AppModel.activeAdviceModel) + "档"
            symbol: "clock"
            size: Theme.caption2
            color: Theme.amber
        }
    }
}
