import QtQuick

// An editor sheet's page: the bar ("取消", the title, "完成") over the editor, which scrolls.
// The editor saves on saveTapped() and closes by dismiss().
Rectangle {
    id: root
    default property alias content: page.content
    property alias title: bar.title
    property alias canSave: bar.canSave
    // "完成" tapped while the editor can save.
    signal saveTapped()
    // The sheet closes: "取消" tapped, or the editor done.
    signal dismiss()
    color: Theme.bg
    // The bar's keys scroll the editor too.
    Keys.forwardTo: [page]
    // It holds the keyboard focus as the sheet opens: a reader names it by the title.
    Accessible.role: Accessible.Pane
    Accessible.name: title

    SheetBar {
        id: bar
        width: parent.width
        onCancel: root.dismiss()
        onSave: root.saveTapped()
    }
    ScrollingPage {
        id: page
        anchors.fill: parent
        anchors.topMargin: bar.height
        padding: 18
        topPadding: 0
        bottomPadding: 24
        spacing: 12
        clip: true
    }
}
