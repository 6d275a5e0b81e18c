import QtQuick
import QtQuick.Layouts
import Tavrin.Views

// A tone-tinted message block: the tone's symbol (unless given), the title, an optional detail
// line and whatever controls the screen adds under the text (its children). One accessibility
// element that keeps its controls reachable, announced as it comes and as its words change
// (unless it is no status: a summary that follows the user's picks is read with them).
Item {
    id: root
    property bool accessibleStatus: true
    property string tone: VexTone.neutral
    property string symbol: ""
    property string title
    property string detail: ""
    default property alias trailing: trailingColumn.data
    readonly property color toneColor: VexTone.color(tone)

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping
    Accessible.name: detail !== "" ? title + "\n" + detail : title

    Rectangle {
        objectName: "bannerFill"
        anchors.fill: parent
        radius: 12
        color: VexTheme.alpha(root.toneColor, 0.1)
        border.color: VexTheme.alpha(root.toneColor, 0.4)
        border.width: 1
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Symbol {
            objectName: "bannerSymbol"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: root.symbol !== "" ? root.symbol : VexTone.symbol(root.tone)
            size: VexTheme.font.bodySmall.pixelSize
            font.weight: Font.DemiBold
            color: root.toneColor
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 4
            VexPlainText {
                objectName: "bannerTitle"
                Layout.fillWidth: true
                text: root.title
                wrapMode: Text.Wrap
                font: VexTheme.weighted(VexTheme.font.aux, Font.DemiBold)
                color: VexTheme.text
            }
            VexPlainText {
                objectName: "bannerDetail"
                Layout.fillWidth: true
                visible: root.detail !== ""
                text: root.detail
                wrapMode: Text.Wrap
                font: VexTheme.font.aux
                color: VexTheme.textSecondary
            }
            ColumnLayout {
                id: trailingColumn
                Layout.fillWidth: true
                visible: children.length > 0
                spacing: 8
            }
        }
    }
}
