import QtQuick

// The page's two-line text block: title in subheadline white, detail in caption 2 dim.
Column {
    property string title
    property string detail
    spacing: 1
    PlainText {
        objectName: "title"
        width: parent.width
        text: parent.title
        wrapMode: Text.Wrap
        font.pixelSize: Theme.subheadline
        color: Theme.white
    }
    PlainText {
        objectName: "detail"
        width: parent.width
        text: parent.detail
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: Theme.dim
    }
}
