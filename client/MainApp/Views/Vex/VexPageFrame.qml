import QtQuick
import Tavrin.Vex

// The frame of a page pushed on the Vex navigation, filling the page: the page background, the
// navigation bar with the page's title and its way back, and below it the scrolling column that
// holds the frame's children. `bottomInset` leaves room for a bar the page lays over its bottom.
Item {
    id: root
    // The page this frame fills and the root navigation it was pushed on.
    property Item page: parent
    property var nav: page ? page.nav : null
    default property alias content: scroll.content
    readonly property alias scroll: scroll
    property alias scrollName: scroll.objectName
    property alias spacing: scroll.spacing
    property alias topPadding: scroll.topPadding
    property real bottomInset: 0
    signal scrollStarted()
    signal tappedBeside()
    // The bar's keys scroll the page too.
    Keys.forwardTo: [scroll]

    VexPageBackground { anchors.fill: parent }

    VexNavigationBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        z: 1
        nav: root.nav
        page: root.page
    }

    VexScrollPage {
        id: scroll
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomInset
        onMovementStarted: root.scrollStarted()
        onTappedBeside: root.tappedBeside()
    }
}
