import QtQuick

// A small spinning activity indicator.
Item {
    id: root
    property color color: Theme.white
    implicitWidth: 16
    implicitHeight: 16
    Accessible.ignored: true

    Repeater {
        model: 8
        Rectangle {
            x: root.width / 2 - width / 2
            y: 0
            width: root.width * 0.14
            height: root.height * 0.3
            radius: width / 2
            color: root.color
            opacity: 0.25 + 0.75 * index / 8
            transform: Rotation { origin.x: width / 2; origin.y: root.height / 2; angle: index * 45 }
        }
    }
    RotationAnimator on rotation {
        from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: root.visible
    }
}
