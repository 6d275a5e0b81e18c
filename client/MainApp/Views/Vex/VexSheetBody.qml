import QtQuick

// The body of a Vex editor sheet: the bar with "取消", the title and "完成" over the editor's
// rows, which scroll below it.
Rectangle {
    id: root
    default property alias content: page.content
    property alias title: bar.title
    property alias canSave: bar.canSave
    signal cancelTapped()
    signal saveTapped()

    color: VexTheme.bg

    VexSheetBar {
        id: bar
        width: parent.width
        onCancel: root.cancelTapped()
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
