import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Templates as T
import Tavrin.Views

// One tappable line of a menu: an optional accent symbol in a 24-point column, the title
// (wrapping), the trailing content (its children) and an optional chevron. Inset 16 left and
// right, 12 above and below, at least 52 high; a tap anywhere on it counts.
T.AbstractButton {
    id: control
    property string title
    property string symbol: ""
    property bool showsChevron: false
    default property alias trailing: trailingRow.data

    // Reached by Tab, where Space presses it; a tap leaves the keyboard focus where it was.
    focusPolicy: Qt.TabFocus
    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(52, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: title

    // In a group the tint is what of the group's rounded rectangle lies on this row, as the
    // group clips its rows to its corners (its column, the row's parent, covers the group).
    readonly property bool inGroup: !!parent && parent.rowClipRadius !== undefined
    background: Item {
        clip: true
        Rectangle {
            objectName: "rowTint"
            visible: control.pressed
            x: control.inGroup ? -control.x : 0
            y: control.inGroup ? -control.y : 0
            width: control.inGroup ? control.parent.width : control.width
            height: control.inGroup ? control.parent.height : control.height
            radius: control.inGroup ? control.parent.rowClipRadius : 0
            color: VexTheme.alpha(VexTheme.text, 0.06)
        }
        // Inside the row, as its neighbours and the group's edge sit right against it; at the
        // group's corners it follows the group's rounding, so it stays inside the group.
        Shape {
            id: ring
            objectName: "focusRing"
            visible: control.activeFocus
            anchors.fill: parent
            antialiasing: true
            readonly property real inset: 3 // to the middle of the 2-point line
            readonly property real groupRadius: control.inGroup ? control.parent.rowClipRadius : 0
            readonly property bool atTop: control.inGroup && control.y < 0.5
            readonly property bool atBottom: control.inGroup && control.y + control.height > control.parent.height - 0.5
            readonly property real topRadius: Math.max(5, atTop ? groupRadius - inset : 0)
            readonly property real bottomRadius: Math.max(5, atBottom ? groupRadius - inset : 0)
            // The line's middle: left, right, top and bottom.
            readonly property real x0: inset
            readonly property real x1: width - inset
            readonly property real y0: inset
            readonly property real y1: height - inset
            ShapePath {
                strokeColor: VexTheme.accent
                strokeWidth: 2
                fillColor: "transparent"
                startX: ring.x0 + ring.topRadius
                startY: ring.y0
                PathLine { x: ring.x1 - ring.topRadius; y: ring.y0 }
                PathArc { x: ring.x1; y: ring.y0 + ring.topRadius; radiusX: ring.topRadius; radiusY: ring.topRadius }
                PathLine { x: ring.x1; y: ring.y1 - ring.bottomRadius }
                PathArc { x: ring.x1 - ring.bottomRadius; y: ring.y1; radiusX: ring.bottomRadius; radiusY: ring.bottomRadius }
                PathLine { x: ring.x0 + ring.bottomRadius; y: ring.y1 }
                PathArc { x: ring.x0; y: ring.y1 - ring.bottomRadius; radiusX: ring.bottomRadius; radiusY: ring.bottomRadius }
                PathLine { x: ring.x0; y: ring.y0 + ring.topRadius }
                PathArc { x: ring.x0 + ring.topRadius; y: ring.y0; radiusX: ring.topRadius; radiusY: ring.topRadius }
            }
            FocusReveal { target: control; active: ring.visible }
        }
    }
    contentItem: RowLayout {
        spacing: 12
        Symbol {
            objectName: "rowSymbol"
            visible: control.symbol !== ""
            Layout.preferredWidth: 24
            name: control.symbol
            size: VexTheme.font.body.pixelSize
            color: VexTheme.accent
        }
        VexPlainText {
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: control.title
            wrapMode: Text.Wrap
            font: VexTheme.font.body
            color: VexTheme.text
        }
        RowLayout {
            id: trailingRow
            Layout.leftMargin: 8 - 12 // the spacer's minimum of 8 in place of the row's spacing
            spacing: 8
            visible: children.length > 0
        }
        Symbol {
            objectName: "rowChevron"
            visible: control.showsChevron
            name: "chevron.right"
            size: VexTheme.font.aux.pixelSize
            font.weight: Font.DemiBold
            color: VexTheme.textTertiary
        }
    }
}
