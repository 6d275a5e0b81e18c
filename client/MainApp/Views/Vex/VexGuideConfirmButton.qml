import QtQuick
import Tavrin.Vex

// "放好了": a guide card's confirm button, never disabled.
VexSecondaryButtonStyle {
    objectName: "guideConfirmButton"
    text: "放好了"
    tone: VexTone.info
    minHeight: 36
}
