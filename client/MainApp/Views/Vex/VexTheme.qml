pragma Singleton
import QtQuick

// The Vex edition's palette and text styles (the part the app's own screens use).
QtObject {
    function rgb(r, g, b) { return Qt.rgba(r / 255, g / 255, b / 255, 1) }

    readonly property color bg: rgb(9, 23, 47)
    readonly property color text: rgb(246, 250, 255)
    readonly property color textSecondary: rgb(185, 201, 226)
    readonly property color textTertiary: rgb(143, 163, 194)
    readonly property color warning: rgb(255, 197, 107)

    // Text styles, in pixels: pageTitle is the title style in bold, body the callout style,
    // micro the caption style.
    readonly property int largeTitle: 34
    readonly property int pageTitle: 28
    readonly property int body: 16
    readonly property int micro: 12
    // Digits of equal width for version and number lines.
    readonly property string monospacedDigits: "Noto Sans Mono CJK SC"
}
