pragma Singleton
import QtQuick

// The platform's dynamic text styles at the default text size, as point size and the style's
// own weight. Both editions size their text from this one table.
QtObject {
    readonly property font largeTitle: Qt.font({ pixelSize: 34, weight: Font.Normal })
    readonly property font title: Qt.font({ pixelSize: 28, weight: Font.Normal })
    readonly property font title3: Qt.font({ pixelSize: 20, weight: Font.Normal })
    readonly property font headline: Qt.font({ pixelSize: 17, weight: Font.DemiBold })
    readonly property font body: Qt.font({ pixelSize: 17, weight: Font.Normal })
    readonly property font callout: Qt.font({ pixelSize: 16, weight: Font.Normal })
    readonly property font subheadline: Qt.font({ pixelSize: 15, weight: Font.Normal })
    readonly property font footnote: Qt.font({ pixelSize: 13, weight: Font.Normal })
    readonly property font caption: Qt.font({ pixelSize: 12, weight: Font.Normal })
    readonly property font caption2: Qt.font({ pixelSize: 11, weight: Font.Normal })

    // `style` at another weight (Font.Medium, Font.DemiBold, Font.Bold ...).
    function weighted(style, weight) {
        return Qt.font({ family: style.family, pixelSize: style.pixelSize, weight: weight })
    }
}
