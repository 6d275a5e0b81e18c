import QtQuick
import QtQuick.Layouts
import Tavrin.Views

// A text with a leading system symbol in one font and colour, the symbol centred on the
// text's first line; the text wraps when the label is given less than its ideal width.
RowLayout {
    id: root
    property string text
    property string symbol
    property font font: VexTheme.font.aux
    property color color: VexTheme.text
    spacing: 6

    Symbol {
        objectName: "labelSymbol"
        // Both are centred in the row; lines below the first lift the symbol to the first.
        Layout.bottomMargin: labelText.implicitHeight - labelText.implicitHeight / Math.max(1, labelText.lineCount)
        name: root.symbol
        size: root.font.pixelSize
        color: root.color
    }
    VexPlainText {
        id: labelText
        objectName: "labelText"
        Layout.fillWidth: true
        text: root.text
        wrapMode: Text.Wrap
        font: root.font
        color: root.color
    }
}
