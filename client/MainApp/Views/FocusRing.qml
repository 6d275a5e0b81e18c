import QtQuick

// The keyboard focus on a control: an outline `outset` points outside the item it is placed in
// (inside for a negative outset: a row among rows), drawn while `shown`, and the control
// scrolled into view. Kit controls take the focus from Tab only, never from a tap, so a tap
// leaves no ring behind.
Rectangle {
    id: ring
    objectName: "focusRing"
    property bool shown: false
    // The corner radius of the control it surrounds.
    property real controlRadius: 0
    property real outset: 3
    anchors.fill: parent
    anchors.margins: -outset
    radius: Math.max(0, controlRadius + outset)
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.accent

    FocusReveal { target: ring; active: ring.shown }
}
