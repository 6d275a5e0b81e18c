import QtQuick
import QtQuick.Layouts

// Shows the first of its children whose ideal (implicit) width fits the width it is given,
// or the last one when none fits; the others stay hidden. A row that holds text beside a
// control lists its side-by-side form first and its stacked form second.
Item {
    id: root
    default property alias candidates: box.data
    readonly property int chosenIndex: choose(width)
    readonly property Item chosen: chosenIndex >= 0 ? box.children[chosenIndex] : null

    function choose(available) {
        const items = box.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i].implicitWidth <= available + 0.5)
                return i
        }
        return items.length - 1
    }

    implicitWidth: box.children.length > 0 ? box.children[0].implicitWidth : 0
    implicitHeight: chosen ? chosen.implicitHeight : 0
    Layout.fillWidth: true

    Item {
        id: box
        anchors.fill: parent
        onChildrenChanged: root.place()
    }
    onChosenIndexChanged: place()
    function place() {
        const items = box.children
        for (let i = 0; i < items.length; ++i) {
            items[i].visible = i === root.chosenIndex
            items[i].width = Qt.binding(() => root.width)
        }
    }
}
