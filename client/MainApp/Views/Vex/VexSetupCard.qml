import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views
import Tavrin.Vex
import "VexGameTexts.js" as Texts

// "识别环境": the table settings the current platform must use, and the way to the example.
VexCard {
    id: root
    objectName: "setupCard"
    readonly property var requirements: Texts.requirements(AppModel.platform)
    signal showExample()
    // One accessibility container; its rows and the example button stay reachable inside it.
    Accessible.role: Accessible.Grouping
    Accessible.name: "识别环境"

    component RequirementRow: RowLayout {
        id: row
        property string label
        property string valueText // not "value", as in VexInfoRow
        spacing: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: label + "，" + valueText
        Symbol {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: "checkmark.circle"
            size: VexTheme.font.bodySmall.pixelSize
            color: VexTheme.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            VexPlainText {
                objectName: "requirementLabel"
                Layout.fillWidth: true
                text: row.label
                wrapMode: Text.Wrap
                font: VexTheme.weighted(VexTheme.font.bodySmall, Font.Medium)
                color: VexTheme.text
            }
            VexPlainText {
                objectName: "requirementValue"
                Layout.fillWidth: true
                text: row.valueText
                wrapMode: Text.Wrap
                font: VexTheme.font.micro
                color: VexTheme.textSecondary
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        VexCardTitle {
            Layout.fillWidth: true
            title: "识别环境"
            symbol: "checkmark.shield"
        }
        VexSecondaryButtonStyle {
            id: exampleButton
            objectName: "exampleButton"
            Layout.leftMargin: 8
            text: "查看示例"
            tone: VexTone.info
            minHeight: 36
            contentItem: VexLabel {
                text: exampleButton.text
                symbol: "photo"
                font: exampleButton.font
                color: exampleButton.labelColor
            }
            onClicked: root.showExample()
        }
    }
    VexTag {
        objectName: "requirementTag"
        Layout.maximumWidth: root.width - 2 * root.padding
        text: "当前设置要求 · " + GameCatalog.platformTitle(AppModel.platform)
        tone: VexTone.info
        symbol: "list.bullet"
    }
    VexPlainText {
        objectName: "requirementIntro"
        Layout.fillWidth: true
        text: root.requirements.intro
        wrapMode: Text.Wrap
        font: VexTheme.font.aux
        color: VexTheme.textSecondary
    }
    Repeater {
        model: root.requirements.rows
        RequirementRow {
            required property var modelData
            objectName: "requirementRow"
            Layout.fillWidth: true
            label: modelData.label
            valueText: modelData.value
        }
    }
}
