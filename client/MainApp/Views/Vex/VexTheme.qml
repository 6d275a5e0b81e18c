pragma Singleton
import QtQuick
import Tavrin.Views

// The Vex edition's design tokens: colours (sRGB channels over 255 at opacity 1), gradients
// (stops and direction; VexGradientFill draws them), text styles and the symbol font.
QtObject {
    id: theme

    // The one colour builder of the palette.
    function rgb(red, green, blue) { return Qt.rgba(red / 255, green / 255, blue / 255, 1) }
    // A token at a lower opacity.
    function alpha(color, opacity) { return Qt.rgba(color.r, color.g, color.b, opacity) }

    readonly property color bg: rgb(9, 23, 47)
    readonly property color surface: rgb(16, 33, 63)
    readonly property color raised: rgb(24, 46, 82)
    readonly property color border: rgb(48, 70, 101)
    readonly property color divider: rgb(30, 51, 88)
    readonly property color disabled: rgb(11, 24, 48)
    readonly property color primary: rgb(50, 101, 245)
    readonly property color primaryEnd: rgb(47, 127, 232)
    readonly property color primaryPressed: rgb(37, 80, 201)
    readonly property color primaryBusy: rgb(36, 70, 127)
    readonly property color accent: rgb(91, 216, 246)
    readonly property color link: rgb(127, 162, 255)
    readonly property color text: rgb(246, 250, 255)
    readonly property color textSecondary: rgb(185, 201, 226)
    readonly property color textTertiary: rgb(143, 163, 194)
    readonly property color success: rgb(69, 214, 154)
    readonly property color warning: rgb(255, 197, 107)
    readonly property color error: rgb(255, 123, 138)
    readonly property color ink: rgb(11, 24, 48)
    readonly property color white: Qt.rgba(1, 1, 1, 1)

    // Gradients: stops as [location, colour] pairs and the direction in unit points of the frame.
    readonly property var brandGradient: ({
        stops: [[0, accent], [1, primary]], from: Qt.point(0, 0), to: Qt.point(1, 1) })
    readonly property var primaryGradient: ({
        stops: [[0, primary], [1, primaryEnd]], from: Qt.point(0, 0.5), to: Qt.point(1, 0.5) })
    readonly property var heroGradient: ({
        stops: [[0, rgb(24, 58, 122)], [0.7, surface]], from: Qt.point(0, 0), to: Qt.point(1, 1) })
    readonly property var balanceGradient: ({
        stops: [[0, rgb(22, 51, 105)], [0.75, surface]], from: Qt.point(0, 0), to: Qt.point(1, 1) })

    // VexTheme.Font: the text styles of the Vex screens. Their face's digits are all of one
    // width, so balances, times and counts keep their label's own font.
    readonly property QtObject font: QtObject {
        readonly property font pageTitle: TextStyles.weighted(TextStyles.title, Font.Bold)
        readonly property font section: TextStyles.weighted(TextStyles.title3, Font.DemiBold)
        readonly property font cardTitle: TextStyles.headline
        readonly property font body: TextStyles.callout
        readonly property font bodySmall: TextStyles.subheadline
        readonly property font aux: TextStyles.footnote
        readonly property font micro: TextStyles.caption
        readonly property font button: TextStyles.headline
    }
    // A font token at another weight.
    function weighted(style, weight) { return TextStyles.weighted(style, weight) }
}
