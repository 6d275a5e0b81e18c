import QtQuick

// A first-use guide of the overlay: header, guide rows, footnote.
CardBox {
    id: root
    property string header
    property string footnote
    default property alias rows: rowsColumn.data
    tint: Theme.alpha(Theme.accent, 0.65)

    SymbolLabel {
        objectName: "guideHeader"
        width: parent.width
        wraps: true
        text: root.header
        heading: true
        symbol: "sparkles"
        bold: true
        color: Theme.accent
    }
    Column {
        id: rowsColumn
        width: parent.width
        spacing: 10
    }
    PlainText {
        width: parent.width
        text: root.footnote
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: Theme.dim
    }
}
