import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views
import Tavrin.Vex
import "VexGameTexts.js" as Texts

// "AI 档位": the advice model in force and, while a change waits for the next hand, the one
// chosen; one tile per model.
VexCard {
    id: root
    objectName: "adviceModelCard"
    readonly property string activeTitle: AdviceModelOptions.title(AppModel.activeAdviceModel)
    readonly property string selectedTitle: AdviceModelOptions.title(AppModel.selectedAdviceModel)

    VexCardTitle {
        title: "AI 档位"
        symbol: "sparkles"
    }
    VexPlainText {
        Layout.fillWidth: true
        text: "对局中切换将在下一手生效。"
        wrapMode: Text.Wrap
        font: VexTheme.font.aux
        color: VexTheme.textSecondary
    }
    VexFlowLayout {
        objectName: "adviceTags"
        Layout.fillWidth: true
        spacing: 8
        VexTag {
            objectName: "adviceCurrentTag"
            text: Texts.adviceCurrentTag(root.activeTitle)
            tone: VexTone.success
            symbol: "bolt"
        }
        VexTag {
            objectName: "advicePendingTag"
            visible: AppModel.adviceModelPending
            text: Texts.advicePendingTag(root.selectedTitle)
            tone: VexTone.warning
            symbol: "clock"
        }
    }
    Repeater {
        model: AdviceModelOptions.all
        T.AbstractButton {
            id: option
            required property var modelData
            readonly property bool chosen: modelData.raw === AppModel.selectedAdviceModel
            objectName: "adviceOption_" + modelData.raw
            Layout.fillWidth: true
            focusPolicy: Qt.TabFocus
            VexFocusRing { shown: parent.activeFocus; controlRadius: 12 }
            containmentMask: VexRoundedMask { item: option; radius: 12 }
            padding: 12
            implicitWidth: implicitContentWidth + 24
            implicitHeight: Math.max(60, implicitContentHeight + 24)
            Accessible.name: Texts.adviceOptionName(modelData.title, modelData.detail, chosen,
                                                    AppModel.adviceModelPending)
            onClicked: AppModel.selectAdviceModel(modelData.raw)

            background: Rectangle {
                radius: 12
                color: option.chosen ? VexTheme.raised : VexTheme.surface
                border.color: option.chosen ? VexTheme.alpha(VexTheme.accent, 0.75) : VexTheme.border
                border.width: option.chosen ? 1.5 : 1
            }
            contentItem: RowLayout {
                spacing: 12
                Symbol {
                    objectName: "optionIcon"
                    name: option.chosen ? "checkmark.circle.fill" : "circle"
                    size: TextStyles.title3.pixelSize
                    color: option.chosen ? VexTheme.accent : VexTheme.textTertiary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    VexPlainText {
                        Layout.fillWidth: true
                        text: option.modelData.title
                        font: VexTheme.weighted(VexTheme.font.body, Font.DemiBold)
                        color: VexTheme.text
                    }
                    VexPlainText {
                        Layout.fillWidth: true
                        text: option.modelData.detail
                        wrapMode: Text.Wrap
                        font: VexTheme.font.micro
                        color: VexTheme.textSecondary
                    }
                }
            }
        }
    }
    VexLabel {
        objectName: "adviceThisHand"
        Layout.fillWidth: true
        visible: AppModel.adviceModelPending
        text: Texts.adviceThisHand(root.activeTitle)
        symbol: "clock"
        font: VexTheme.font.micro
        color: VexTheme.warning
    }
}
