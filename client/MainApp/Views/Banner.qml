import QtQuick

// One status banner: symbol, title and optional detail on the colour at low opacity. A screen
// reader reads it as one element: the title, then the detail, announced as it comes.
Rectangle {
    id: root
    readonly property bool accessibleStatus: true
    property string icon
    property color tone
    property string title
    property string detail
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.alpha(tone, 0.12)
    border.color: Theme.alpha(tone, 0.45)
    border.width: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: detail !== "" ? title + "\n" + detail : title
    Accessible.ignored: title === "" && detail === ""

    Row {
        id: row
        x: 12
        y: 12
        width: root.width - 24
        spacing: 10
        Symbol {
            name: root.icon
            color: root.tone
            size: Theme.body
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            width: parent.width - 10 - Theme.body * 1.3
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            PlainText {
                objectName: "title"
                width: parent.width
                text: root.title
                wrapMode: Text.Wrap
                font.pixelSize: Theme.subheadline
                font.bold: true
                color: Theme.white
            }
            PlainText {
                objectName: "detail"
                width: parent.width
                visible: root.detail !== ""
                text: root.detail
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.dim
            }
        }
    }
}
