pragma Singleton
import QtQuick

// The default edition's palette, text styles and icon font.
QtObject {
    readonly property color bg: Qt.rgba(11 / 255, 9 / 255, 7 / 255, 1)
    readonly property color card: Qt.rgba(20 / 255, 17 / 255, 14 / 255, 1)
    readonly property color felt: Qt.rgba(28 / 255, 24 / 255, 20 / 255, 1)
    readonly property color accent: Qt.rgba(201 / 255, 164 / 255, 114 / 255, 1)
    readonly property color goldLight: Qt.rgba(242 / 255, 216 / 255, 159 / 255, 1)
    readonly property color goldDark: Qt.rgba(139 / 255, 115 / 255, 85 / 255, 1)
    readonly property color text: Qt.rgba(240 / 255, 235 / 255, 225 / 255, 1)
    readonly property color dim: Qt.rgba(169 / 255, 157 / 255, 141 / 255, 1)
    readonly property color ok: Qt.rgba(0.10, 0.72, 0.42, 1)
    readonly property color busy: Qt.rgba(0.95, 0.62, 0.11, 1)
    readonly property color bad: Qt.rgba(0.85, 0.28, 0.28, 1)
    readonly property color amber: Qt.rgba(1.0, 0.76, 0.20, 1)
    readonly property color border: Qt.rgba(201 / 255, 164 / 255, 114 / 255, 0.26)
    // Theme.gold, the diagonal gradient of goldLight, accent and goldDark, is drawn by GoldFill.

    // A colour at another opacity.
    function alpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    readonly property color white: "#ffffff"

    // Text styles, in pixels, from the table both editions share.
    readonly property int title: TextStyles.title.pixelSize
    readonly property int title3: TextStyles.title3.pixelSize
    readonly property int headline: TextStyles.headline.pixelSize
    readonly property int body: TextStyles.body.pixelSize
    readonly property int callout: TextStyles.callout.pixelSize
    readonly property int subheadline: TextStyles.subheadline.pixelSize
    readonly property int footnote: TextStyles.footnote.pixelSize
    readonly property int caption: TextStyles.caption.pixelSize
    readonly property int caption2: TextStyles.caption2.pixelSize

    readonly property FontLoader iconFont: FontLoader {
        source: Qt.resolvedUrl("fonts/materialdesignicons-webfont.ttf")
    }
}
