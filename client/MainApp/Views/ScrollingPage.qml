import QtQuick
import QtQuick.Controls.Basic

// A page that scrolls vertically: its content in one column, `padding` in from the sides and
// `topPadding` from the top, with `bottomPadding` of room below it. It stops at its ends, shows
// the page scroll indicator while it moves and scrolls by the keys while the focus is in it (the
// frame around it hands it the keys of its bar too).
Flickable {
    id: root
    default property alias content: column.data
    property alias spacing: column.spacing
    property real padding: 16
    property real topPadding: padding
    property real bottomPadding: padding

    contentWidth: width
    contentHeight: column.implicitHeight + topPadding + bottomPadding
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: PageScrollIndicator { id: indicator }
    Keys.onPressed: (event) => event.accepted = keys.scroll(event)

    KeyScroller {
        id: keys
        page: root
        indicator: indicator
    }

    Column {
        id: column
        x: root.padding
        y: root.topPadding
        width: root.width - 2 * root.padding
    }
}
