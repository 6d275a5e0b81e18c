import QtQuick
import Tavrin

// "鱿鱼模式": the squid multipliers handed to the gateway, with their editor sheets: the
// multiplier table on "aa", the node multipliers on every other platform.
Rectangle {
    id: root
    objectName: "squidSettingsCard"
    property bool showMultiplierSheet: false
    property bool showAaTableSheet: false

    readonly property var multipliers: AppModel.squidManual.multipliers
    readonly property bool hasTable: AppModel.aaSquid.hasTable
    readonly property string tableValue: hasTable ? SquidSettings.tableText(AppModel.aaSquid.multiplierTable) : "未设置"

    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Theme.card
    border.color: Theme.alpha(Theme.white, 0.07)
    border.width: 1

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 8

        SymbolLabel { text: "鱿鱼模式"; symbol: "fish.fill"; bold: true; heading: true; color: Theme.accent }
        PlainText {
            width: parent.width
            text: "只在鱿鱼局生效。是不是鱿鱼局由服务器从牌桌自动识别,普通局、暴击局不用管。经典模式不用填。"
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.dim
        }

        SquidRow {
            objectName: "aaTableRow"
            visible: AppModel.platform === "aa"
            width: parent.width
            title: "翻倍倍率表"
            caption: "仅翻倍 · 持有条数 → 倍率"
            Accessible.name: "翻倍倍率表," + root.tableValue + ",修改"
            onClicked: root.showAaTableSheet = true
            valueColor: root.hasTable ? Theme.white : Theme.dim
            // One token a table row ("3条×2"), or "未设置".
            valueTokens: root.tableValue.split(" ")
            valueToken: PlainText {
                required property string modelData
                text: modelData
                font.pixelSize: Theme.footnote
                font.bold: true
                color: root.hasTable ? Theme.white : Theme.dim
            }
        }
        SquidRow {
            objectName: "multiplierRow"
            visible: AppModel.platform !== "aa"
            width: parent.width
            title: "翻倍倍率"
            caption: "仅翻倍 · " + root.multipliers.length + " 个节点"
            Accessible.name: "翻倍倍率," + SquidSettings.chainText(root.multipliers) + ",修改"
            onClicked: root.showMultiplierSheet = true
            valueSpacing: 3
            // One token a node: its multiplier, after the arrow from the node before.
            valueTokens: root.multipliers
            valueToken: Row {
                required property int index
                required property var modelData
                spacing: 3
                PlainText {
                    visible: index > 0
                    text: "→"
                    font.pixelSize: Theme.caption
                    color: Theme.dim
                    anchors.verticalCenter: parent.verticalCenter
                }
                PlainText {
                    text: "×" + modelData
                    font.pixelSize: Theme.footnote
                    font.bold: true
                    color: Theme.white
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        PlainText {
            objectName: "squidStatus"
            visible: AppModel.broadcasting
            width: parent.width
            text: AppModel.sessionID !== "" ? "录屏中修改会立刻交给服务器,下一次开轮起生效;本手已锁定的参数不变。"
                                            : "连上云识别后随 hello 交给服务器。"
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption2
            color: Theme.dim
        }
    }

    Sheet {
        objectName: "multiplierSheetPopup"
        shown: root.showMultiplierSheet
        onDismissed: root.showMultiplierSheet = false
        content: Component {
            SquidMultiplierSheet {
                initial: root.multipliers
                onDone: (list) => AppModel.setSquidManual(list)
                onDismiss: root.showMultiplierSheet = false
            }
        }
    }
    Sheet {
        objectName: "aaTableSheetPopup"
        shown: root.showAaTableSheet
        onDismissed: root.showAaTableSheet = false
        content: Component {
            AaMultiplierTableSheet {
                initialRows: root.hasTable ? AppModel.aaSquid.multiplierTable : [[2, 2]]
                onDone: (table) => AppModel.setAaSquid(table)
                onDismiss: root.showAaTableSheet = false
            }
        }
    }
}
