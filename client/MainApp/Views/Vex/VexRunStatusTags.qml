import QtQuick
import Tavrin
import Tavrin.Vex
import "VexRunStatus.js" as VexRunStatus

// The recording, gateway-link and overlay tags in a wrapping row; one accessibility element.
VexFlowLayout {
    id: root
    objectName: "runStatusTags"
    readonly property var tags: VexRunStatus.tags(VexRunStatus.of(AppModel))

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: tags.map(tag => tag.text).join("，")

    VexTag {
        objectName: "recordingTag"
        text: root.tags[0].text
        tone: root.tags[0].tone
        symbol: root.tags[0].symbol
        base: VexTheme.surface
    }
    VexTag {
        objectName: "connectionTag"
        text: root.tags[1].text
        tone: root.tags[1].tone
        symbol: root.tags[1].symbol
        base: VexTheme.surface
    }
    VexTag {
        objectName: "overlayTag"
        text: root.tags[2].text
        tone: root.tags[2].tone
        symbol: root.tags[2].symbol
        base: VexTheme.surface
    }
}
