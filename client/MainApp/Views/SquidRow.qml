import QtQuick

// A squid editor row: title and caption, the value, and the "修改" badge, 10 apart with a
// flexible space between the texts and the value; one tap target. The value (its tokens, one
// delegate item each) takes the room it needs on at most two lines, broken between tokens and
// cut with "…", while the title keeps a line of its own width; the title and caption wrap in
// what the value leaves.
PlainButton {
    id: root
    property string title
    property string caption
    // The value: a model of tokens and the delegate that draws one, their spacing, and the
    // colour of the "…" that cuts it.
    property alias valueTokens: value.model
    property alias valueToken: value.delegate
    property alias valueSpacing: value.spacing
    property color valueColor: Theme.white

    Rectangle {
        id: frame
        readonly property real spacing: 10
        // What the badge leaves, for the texts, the flexible space (at least its two spacings)
        // and the value; the value gets all it needs but the title's own width.
        readonly property real shared: width - 24 - badge.width - frame.spacing
        readonly property real valueWidth: Math.min(value.implicitWidth,
                                                    Math.max(value.widestToken, shared - 2 * frame.spacing - titleText.implicitWidth))

        width: root.width
        height: Math.max(texts.implicitHeight, value.implicitHeight, badge.height) + 22
        radius: 12
        color: Theme.alpha(Theme.white, 0.035)
        border.color: Theme.alpha(Theme.white, 0.08)
        border.width: 1
        Column {
            id: texts
            x: 12
            width: Math.max(0, frame.shared - 2 * frame.spacing - frame.valueWidth)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            PlainText {
                id: titleText
                objectName: "rowTitle"
                width: parent.width
                text: root.title
                wrapMode: Text.Wrap
                font.pixelSize: Theme.subheadline
                font.bold: true
                color: Theme.white
            }
            PlainText {
                objectName: "rowCaption"
                width: parent.width
                text: root.caption
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption2
                color: Theme.dim
            }
        }
        TokenLines {
            id: value
            objectName: "rowValue"
            width: frame.valueWidth
            anchors.right: badge.left
            anchors.rightMargin: frame.spacing
            anchors.verticalCenter: parent.verticalCenter
            ellipsisFont: Qt.font({ pixelSize: Theme.footnote, bold: true })
            ellipsisColor: root.valueColor
        }
        Capsule {
            id: badge
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "修改"
        }
    }
}
