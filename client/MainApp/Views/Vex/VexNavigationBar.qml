import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin.Views

// The navigation bar of a pushed Vex page: always drawn in the page colour with light text,
// the page's title in the middle and a back control in the link tint that names the page it
// returns to. Its children go on the trailing side.
Rectangle {
    id: root
    // The root navigation (VexContentView) and the page that shows this bar: the title is the
    // page's, the back control names the page below it and pops.
    property var nav
    property Item page
    property string title: page && page.title !== undefined ? page.title : ""
    property string backTitle: nav && page ? nav.titleBelow(page) : ""
    property bool showsBack: !!nav
    default property alias trailing: trailingRow.data
    signal back()
    onBack: if (nav) nav.pop()

    implicitHeight: 44
    Layout.fillWidth: true
    color: VexTheme.bg

    T.AbstractButton {
        id: backButton
        objectName: "vexBackButton"
        visible: root.showsBack
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        leftPadding: 8
        rightPadding: 8
        width: Math.min(implicitContentWidth + leftPadding + rightPadding, root.width / 3)
        focusPolicy: Qt.TabFocus
        // Inside the control: the bar runs to the window's edges, where a ring outside it
        // would be cut off.
        VexFocusRing { shown: parent.activeFocus; controlRadius: 8; outset: -2 }
        Accessible.name: root.backTitle !== "" ? root.backTitle : "返回"
        onClicked: root.back()
        contentItem: RowLayout {
            spacing: 2
            opacity: backButton.pressed ? 0.5 : 1
            Symbol {
                name: "chevron.left"
                size: TextStyles.body.pixelSize * 1.1
                font.weight: Font.DemiBold
                color: VexTheme.link
            }
            VexPlainText {
                Layout.fillWidth: true
                text: root.backTitle
                elide: Text.ElideRight
                font: TextStyles.body
                color: VexTheme.link
            }
        }
    }
    VexPlainText {
        objectName: "vexNavigationTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 2 * Math.max(backButton.width, trailingRow.width) - 16)
        horizontalAlignment: Text.AlignHCenter
        text: root.title
        elide: Text.ElideRight
        font: TextStyles.headline
        color: VexTheme.text
        heading: true
    }
    RowLayout {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
    }
}
