import QtQuick

// An editor sheet's page: the bar ("取消", the title, "完成") over the editor, which scrolls.
// The editor finishes on finishTapped() and closes by dismiss().
Rectangle {
    id: root
    default property alias content: page.content
    property alias title: bar.title
    property alias canFinish: bar.canFinish
    // "完成" tapped while the editor can finish.
    signal finishTapped()
    // The sheet closes: "取消" tapped, or the editor done.
    signal dismiss()
    color: Theme.bg

    SheetBar {
        id: bar
        width: parent.width
        onCancel: root.dismiss()
        onFinish: root.finishTapped()
    }
    ScrollingPage {
        id: page
        anchors.fill: parent
        anchors.topMargin: bar.height
        inset: 18
        topInset: 0
        bottomInset: 24
        spacing: 12
        clip: true
    }
}
