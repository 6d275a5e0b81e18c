import QtQuick
import QtQuick.Layouts
import Tavrin.Views

// A stepper in the Vex palette: the label (semibold) and the − and + buttons of the shared
// stepper, across the width given.
Stepper {
    Layout.fillWidth: true
    labelFont: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
    labelColor: VexTheme.text
    buttonFill: VexTheme.raised
    disabledButtonFill: VexTheme.disabled
    disabledGlyphColor: VexTheme.alpha(VexTheme.textTertiary, 0.5)
    focusColor: VexTheme.accent
}
