import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin.Vex
import Tavrin.Views

// The tappable row of the squid card: title and detail over the value line (a warning when
// nothing is set), with the edit hint "修改"; the whole row opens the editor. The value wraps
// only between its tokens, so none is split over two lines.
T.AbstractButton {
    id: root
    property string title
    property string detail
    // Not "value": Qt Quick would tell a reader each change of an item's value, and a button
    // has none for it to read.
    property string valueText
    // The value in the pieces it may break between (a table row "3条×2", a node "→ ×3").
    property var valueTokens: [valueText]
    property string tone: VexTone.success
    readonly property bool warning: tone === VexTone.warning
    readonly property font valueFont: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
    readonly property color valueColor: warning ? VexTheme.warning : VexTheme.text

    Layout.fillWidth: true
    focusPolicy: Qt.TabFocus
    VexFocusRing { shown: parent.activeFocus; controlRadius: 12 }
    containmentMask: VexRoundedMask { item: root; radius: 12 }
    padding: 12
    implicitWidth: contentItem.implicitWidth + 2 * padding
    implicitHeight: contentItem.implicitHeight + 2 * padding
    Accessible.name: title + "，" + valueText + "，修改"

    background: Rectangle {
        radius: 12
        color: VexTheme.raised
        border.color: VexTheme.border
        border.width: 1
        opacity: root.pressed ? 0.8 : 1
    }
    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            id: head
            // The title and the hint share their first baseline: the one that sits higher
            // moves down.
            readonly property real baselineGap: (titleText.y + titleText.baselineOffset)
                                                 - (hintText.y + hintText.baselineOffset)
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: Math.max(0, -head.baselineGap)
                spacing: 2
                VexPlainText {
                    id: titleText
                    objectName: "rowTitle"
                    Layout.fillWidth: true
                    text: root.title
                    wrapMode: Text.Wrap
                    font: VexTheme.weighted(VexTheme.font.body, Font.DemiBold)
                    color: VexTheme.text
                }
                VexPlainText {
                    objectName: "rowDetail"
                    Layout.fillWidth: true
                    text: root.detail
                    wrapMode: Text.Wrap
                    font: VexTheme.font.micro
                    color: VexTheme.textSecondary
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: Math.max(0, head.baselineGap)
                spacing: 4
                VexPlainText {
                    id: hintText
                    objectName: "editHint"
                    text: "修改"
                    font: VexTheme.weighted(VexTheme.font.aux, Font.Medium)
                    color: VexTheme.link
                }
                Symbol {
                    name: "chevron.right"
                    size: TextStyles.caption2.pixelSize
                    font.weight: Font.DemiBold
                    color: VexTheme.link
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Symbol {
                objectName: "valueSymbol"
                name: root.warning ? "exclamationmark.triangle" : "checkmark.circle"
                size: VexTheme.font.bodySmall.pixelSize
                color: root.valueColor
            }
            VexFlowLayout {
                objectName: "rowValue"
                Layout.fillWidth: true
                spacing: blank.advanceWidth
                TextMetrics {
                    id: blank
                    font: root.valueFont
                    text: " "
                }
                Repeater {
                    model: root.valueTokens
                    VexPlainText {
                        required property string modelData
                        text: modelData
                        wrapMode: Text.Wrap
                        font: root.valueFont
                        color: root.valueColor
                    }
                }
            }
        }
    }
}
