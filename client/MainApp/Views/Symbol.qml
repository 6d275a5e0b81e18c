import QtQuick
import "Symbols.js" as Symbols

// A system symbol by name, as a glyph of the icon font; sized by `size` and coloured by `color`.
Text {
    property string name
    property real size: Theme.subheadline
    readonly property bool mapped: Symbols.isMapped(name)

    text: Symbols.glyph(name)
    textFormat: Text.PlainText
    font.family: Theme.iconFont.name
    font.pixelSize: size * 1.15
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    Accessible.ignored: true
}
