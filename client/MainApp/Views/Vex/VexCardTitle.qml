import QtQuick
import QtQuick.Layouts
import Tavrin.Views

// The heading inside a card: an optional accent symbol, then the title.
RowLayout {
    id: root
    property string title
    property string symbol: ""
    spacing: 8

    Symbol {
        objectName: "cardTitleSymbol"
        visible: root.symbol !== ""
        name: root.symbol
        size: VexTheme.font.bodySmall.pixelSize
        font.weight: Font.DemiBold
        color: VexTheme.accent
    }
    VexPlainText {
        objectName: "cardTitleText"
        text: root.title
        heading: true
        font: VexTheme.font.cardTitle
        color: VexTheme.text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
