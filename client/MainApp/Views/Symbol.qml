import QtQuick
import QtQuick.Shapes
import "Symbols.js" as Symbols

// A system symbol by name, as a glyph of the icon font; sized by `size` and coloured by `color`.
// The symbols the font lacks ("circle.dashed") are drawn over their box glyph, which keeps the
// layout and is itself left transparent.
Text {
    id: symbol
    property string name
    property real size: Theme.subheadline
    readonly property bool drawn: Symbols.isDrawn(name)
    readonly property bool mapped: drawn || Symbols.isMapped(name)

    text: drawn ? "<font color=\"transparent\">" + Symbols.boxGlyph(name) + "</font>" : Symbols.glyph(name)
    textFormat: drawn ? Text.StyledText : Text.PlainText
    font.family: Theme.iconFont.name
    font.pixelSize: size * 1.15
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    Accessible.ignored: true

    Loader {
        active: symbol.drawn
        // "circle.dashed": the ring of "circle" in eight dashes. The icon font draws on a grid
        // of 24 units across the glyph's advance; its circle is a ring of outer radius 10 and
        // width 2 around the middle of the glyph's ink, one unit wider where the text engine
        // emboldens the font for a bold weight. Small glyphs come out of the rasteriser a
        // little heavier than that, hence a floor on the line.
        sourceComponent: Shape {
            id: dashedRing
            readonly property real unit: box.advanceWidth / 24
            readonly property real stroke: Math.max(1.25, (symbol.font.weight >= Font.Bold ? 3 : 2) * unit)
            readonly property real radius: 10 * unit - stroke / 2
            // One dash and its gap, in strokes: eight of them around the ring.
            readonly property real period: 2 * Math.PI * radius / 8 / stroke
            readonly property point centre: Qt.point(
                symbol.leftPadding + (symbol.width - symbol.leftPadding - symbol.rightPadding - box.advanceWidth) / 2
                    + box.tightBoundingRect.x + box.tightBoundingRect.width / 2,
                symbol.baselineOffset + box.tightBoundingRect.y + box.tightBoundingRect.height / 2)
            x: centre.x - 10 * unit
            y: centre.y - 10 * unit
            width: 20 * unit
            height: 20 * unit

            TextMetrics {
                id: box
                font: symbol.font
                text: Symbols.boxGlyph(symbol.name)
            }
            ShapePath {
                strokeColor: symbol.color
                strokeWidth: dashedRing.stroke
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                strokeStyle: ShapePath.DashLine
                dashPattern: [dashedRing.period * 0.6, dashedRing.period * 0.4]
                PathAngleArc {
                    centerX: dashedRing.width / 2
                    centerY: dashedRing.height / 2
                    radiusX: dashedRing.radius
                    radiusY: dashedRing.radius
                    // The first dash centred on the top.
                    startAngle: -90 - 0.6 * 360 / 16
                    sweepAngle: 360
                }
            }
        }
    }
}
