pragma Singleton
import QtQuick
import Tavrin.Views

// The platform's dynamic text styles: the size at the standard text size times the user's
// text-size factor, and the style's own weight. Both editions size their text from this one
// table.
QtObject {
    readonly property real factor: TextSize.factor

    readonly property font largeTitle: scaled(34, Font.Normal)
    readonly property font title: scaled(28, Font.Normal)
    readonly property font title3: scaled(20, Font.Normal)
    readonly property font headline: scaled(17, Font.DemiBold)
    readonly property font body: scaled(17, Font.Normal)
    readonly property font callout: scaled(16, Font.Normal)
    readonly property font subheadline: scaled(15, Font.Normal)
    readonly property font footnote: scaled(13, Font.Normal)
    readonly property font caption: scaled(12, Font.Normal)
    readonly property font caption2: scaled(11, Font.Normal)

    function scaled(standardSize, weight) {
        return Qt.font({ pixelSize: Math.round(standardSize * factor), weight: weight })
    }
    // `style` at another weight (Font.Medium, Font.DemiBold, Font.Bold ...).
    function weighted(style, weight) {
        return Qt.font({ family: style.family, pixelSize: style.pixelSize, weight: weight })
    }
}
