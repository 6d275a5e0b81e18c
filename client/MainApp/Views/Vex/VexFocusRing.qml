import QtQuick
import Tavrin.Views

// The keyboard focus on a Vex control: the shared focus ring in the Vex accent.
FocusRing {
    border.color: VexTheme.accent
}
