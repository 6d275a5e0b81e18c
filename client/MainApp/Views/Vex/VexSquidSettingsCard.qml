import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views

// "鱿鱼模式" on the Vex game page: the squid multipliers handed to the gateway and the row that
// opens their editor: the multiplier table on "aa", the node multipliers on every other
// platform. The sheets edit copies; only a saved or cleared result reaches the model.
VexCard {
    id: root
    objectName: "vexSquidSettingsCard"
    property bool showMultiplierSheet: false
    property bool showAaTableSheet: false

    readonly property var multipliers: AppModel.squidManual.multipliers
    readonly property bool hasTable: AppModel.aaSquid.hasTable
    readonly property string tableValue: hasTable ? SquidSettings.tableText(AppModel.aaSquid.multiplierTable) : "未设置"
    readonly property string chainValue: SquidSettings.chainText(multipliers)

    RowLayout {
        spacing: 8
        Symbol {
            name: "fish"
            size: VexTheme.font.bodySmall.pixelSize
            font.weight: Font.DemiBold
            color: VexTheme.accent
        }
        VexPlainText {
            text: "鱿鱼模式"
            heading: true
            font: VexTheme.font.cardTitle
            color: VexTheme.text
        }
    }
    VexPlainText {
        Layout.fillWidth: true
        text: "只在鱿鱼局生效。是不是鱿鱼局由服务器从牌桌自动识别，普通局、暴击局不用管。经典模式不用填。"
        wrapMode: Text.Wrap
        font: VexTheme.font.aux
        color: VexTheme.textSecondary
    }

    VexSquidSettingRow {
        objectName: "vexAaTableRow"
        visible: AppModel.platform === "aa"
        title: "翻倍倍率表"
        detail: "仅翻倍 · 持有条数 → 倍率"
        valueText: root.tableValue
        valueTokens: root.tableValue.split(" ")
        tone: root.hasTable ? VexTone.success : VexTone.warning
        onClicked: root.showAaTableSheet = true
    }
    VexSquidSettingRow {
        objectName: "vexMultiplierRow"
        visible: AppModel.platform !== "aa"
        title: "翻倍倍率"
        detail: "仅翻倍 · " + root.multipliers.length + " 个节点"
        valueText: root.chainValue
        valueTokens: root.chainValue.split(" → ").map((node, i) => i > 0 ? "→ " + node : node)
        tone: VexTone.success
        onClicked: root.showMultiplierSheet = true
    }

    VexPlainText {
        objectName: "vexSquidNote"
        visible: AppModel.broadcasting
        Layout.fillWidth: true
        text: AppModel.sessionID !== "" ? "录屏中修改会立刻交给服务器，下一次开轮起生效；本手已锁定的参数不变。"
                                        : "连上云识别后随 hello 交给服务器。"
        wrapMode: Text.Wrap
        font: VexTheme.font.micro
        color: VexTheme.textSecondary
    }

    VexSheet {
        objectName: "vexMultiplierSheetPopup"
        shown: root.showMultiplierSheet
        onDismissed: root.showMultiplierSheet = false
        VexSquidMultiplierSheet {
            initial: root.multipliers
            onDone: (list) => AppModel.setSquidManual(list)
            onDismiss: root.showMultiplierSheet = false
        }
    }
    VexSheet {
        objectName: "vexAaTableSheetPopup"
        shown: root.showAaTableSheet
        onDismissed: root.showAaTableSheet = false
        VexAaMultiplierTableSheet {
            initialRows: root.hasTable ? AppModel.aaSquid.multiplierTable : null
            onDone: (table) => AppModel.setAaSquid(table)
            onDismiss: root.showAaTableSheet = false
        }
    }
}
