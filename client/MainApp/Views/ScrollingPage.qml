import QtQuick
import QtQuick.Controls.Basic

// A page that scrolls vertically: its content in one column, `inset` in from the sides and
// `topInset` from the top, with `bottomInset` of room below it. It stops at its ends and shows
// the page scroll indicator while it moves.
Flickable {
    id: root
    default property alias content: column.data
    property alias spacing: column.spacing
    property real inset: 16
    property real topInset: inset
    property real bottomInset: inset

    contentWidth: width
    contentHeight: column.implicitHeight + topInset + bottomInset
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: PageScrollIndicator {}

    Column {
        id: column
        x: root.inset
        y: root.topInset
        width: root.width - 2 * root.inset
    }
}
