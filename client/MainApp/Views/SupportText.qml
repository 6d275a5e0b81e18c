import QtQuick
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views

// A sentence written in Markdown (the build's support sentence), wrapping, its links in
// `linkColor`. Each link is a control of its own: a click, or Space or Return once Tab has
// reached it, opens it. A link the system cannot open is copied to the clipboard; `unopened`
// names it for the screen's note.
Item {
    id: root
    property string markdown
    property color color: Theme.dim
    property color linkColor: Theme.accent
    property real pixelSize: Theme.caption
    // The address of the last link that did not open; empty once one opens.
    property string unopened: ""
    implicitHeight: body.height

    LinkOpener {
        id: opener
        objectName: "linkOpener"
        onOpened: root.unopened = ""
        onFailed: (url) => {
            Pasteboard.setText(url)
            root.unopened = url
        }
    }
    MarkdownDocument {
        id: parsed
        document: body.textDocument
        markdown: root.markdown
        linkColor: root.linkColor
    }

    TextEdit {
        id: body
        objectName: "supportText"
        width: parent.width
        readOnly: true
        activeFocusOnPress: false
        selectByMouse: false
        wrapMode: TextEdit.Wrap
        font.pixelSize: root.pixelSize
        color: root.color
        // Read as one sentence, its links inside it.
        Accessible.role: Accessible.Paragraph
        Accessible.name: length >= 0 ? getText(0, length) : ""

        Repeater {
            model: parsed.links
            T.AbstractButton {
                id: link
                required property var modelData
                readonly property string href: modelData.href
                objectName: "supportLink"
                // The link's box: from its first character to its end on one line, the whole
                // lines it spans when it wraps. Laid out again with the text.
                readonly property rect box: {
                    body.contentWidth, body.contentHeight
                    const from = body.positionToRectangle(modelData.start)
                    const to = body.positionToRectangle(modelData.end)
                    return from.y === to.y ? Qt.rect(from.x, from.y, to.x - from.x, from.height)
                                           : Qt.rect(0, from.y, body.width, to.y + to.height - from.y)
                }
                x: box.x
                y: box.y
                width: box.width
                height: box.height
                focusPolicy: Qt.TabFocus
                // A link, not a push button (Qt's own role for a button).
                readonly property int accessibleRole: Accessible.Link
                // Its name, also when Qt's controls name a button by its text as a reader turns on.
                text: modelData.text
                Accessible.name: modelData.text
                background: FocusRing { shown: link.activeFocus; controlRadius: 3; outset: 2 }
                onClicked: opener.open(href)
                Keys.onReturnPressed: opener.open(href)
                Keys.onEnterPressed: opener.open(href)
            }
        }
        // Taps: on a link's own characters only (a wrapped link's box takes in more).
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: body.linkAt(mouseX, mouseY) !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: (mouse) => {
                const href = body.linkAt(mouse.x, mouse.y)
                if (href !== "")
                    opener.open(href)
            }
        }
    }
}
