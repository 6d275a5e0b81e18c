import QtQuick

// The page's two-line text block: title in subheadline white, detail in caption 2 dim.
Column {
    property string title
    property string detail
    spacing: 1
    Text {
        objectName: "title"
        width: parent.width
        text: parent.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.subheadline
        color: Theme.white
    }
    Text {
        objectName: "detail"
        width: parent.width
        text: parent.detail
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: Theme.dim
    }
}
