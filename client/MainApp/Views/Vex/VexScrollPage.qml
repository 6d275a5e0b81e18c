import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavrin.Views

// The scrolling frame of the Vex pages and sheets: a column 20 points in from each side,
// `topPadding` below the top and `bottomPadding` above the end, that stops at its ends, clips,
// shows the Vex scroll indicator while it moves and scrolls by the keys while the focus is in
// it (the frame around it hands it the keys of its bar too). `fillsHeight` stretches the column
// to at least the visible height; a tap beside the controls reports tappedBeside().
Flickable {
    id: root
    default property alias content: column.data
    property alias spacing: column.spacing
    property real topPadding: 8
    property real bottomPadding: 24
    property bool fillsHeight: false
    signal tappedBeside()

    contentWidth: width
    contentHeight: column.height + topPadding + bottomPadding
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollIndicator.vertical: VexScrollIndicator { id: indicator }
    Keys.onPressed: (event) => event.accepted = keys.scroll(event)

    KeyScroller {
        id: keys
        page: root
        indicator: indicator
    }

    MouseArea {
        width: root.width
        height: Math.max(root.height, root.contentHeight)
        onClicked: root.tappedBeside()
    }
    ColumnLayout {
        id: column
        x: 20
        y: root.topPadding
        width: root.width - 40
        height: root.fillsHeight ? Math.max(root.height - root.topPadding - root.bottomPadding, implicitHeight)
                                 : implicitHeight
    }
}
