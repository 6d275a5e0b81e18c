import QtQuick

// The body of a Vex editor sheet: the bar with "取消", the title and "完成" over the editor's
// rows, which scroll below it. The editor saves on saveTapped() and closes by dismiss().
Rectangle {
    id: root
    default property alias content: page.content
    property alias title: bar.title
    property alias canSave: bar.canSave
    // "完成" tapped while the editor can save.
    signal saveTapped()
    // The sheet closes: "取消" tapped, or the editor done.
    signal dismiss()

    color: VexTheme.bg
    // The bar's keys scroll the editor too.
    Keys.forwardTo: [page]
    // It holds the keyboard focus as the sheet opens: a reader names it by the title.
    Accessible.role: Accessible.Pane
    Accessible.name: title

    VexSheetBar {
        id: bar
        width: parent.width
        onCancel: root.dismiss()
        onSave: root.saveTapped()
    }
    VexScrollPage {
        id: page
        anchors.fill: parent
        anchors.topMargin: bar.height
        topPadding: 0
        spacing: 12
    }
}
