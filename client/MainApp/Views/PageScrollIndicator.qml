import QtQuick
import QtQuick.Templates as T

// A page's scroll indicator as a phone draws it: a thin rounded bar in a colour of the page,
// shown while the page scrolls and fading out once it rests. Every scrolling page of the
// default edition attaches it; the Vex edition gives it its own colour. Hidden from a screen
// reader, which has its own way through the page.
T.ScrollIndicator {
    id: control
    property color color: Theme.alpha(Theme.text, 0.4)
    readonly property bool showing: active && size < 1.0
    Accessible.ignored: true

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2

    contentItem: Rectangle {
        objectName: "scrollIndicatorBar"
        implicitWidth: 3
        implicitHeight: 3
        radius: width / 2
        color: control.color
        opacity: 0

        states: State {
            name: "whileScrolling"
            when: control.showing
            PropertyChanges { control.contentItem.opacity: 1 }
        }
        transitions: Transition {
            from: "whileScrolling"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { property: "opacity"; duration: 200; to: 0 }
            }
        }
    }
}
