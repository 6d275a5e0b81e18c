import QtQuick

// Tokens (the delegate's items, one per model entry, each at its implicit size) laid out in
// lines that break only between two tokens, never inside one: at most `maximumLineCount`
// lines, each aligned to the trailing edge, tokens centred vertically in their line. What does
// not fit is cut after the last whole token that leaves room for the "…", in the caller's font
// and colour. Its implicit width is every token on one line.
Item {
    id: root
    property alias model: tokens.model
    property alias delegate: tokens.delegate
    property real spacing: 4
    property int maximumLineCount: 2
    property font ellipsisFont
    property color ellipsisColor
    // The widest single token: narrower than that, a token cannot stay whole.
    readonly property real widestToken: oneLine.widest

    // Bumped whenever the repeater adds or drops a token, so the sizes are read again.
    property int revision: 0
    // The tokens' implicit sizes, in model order.
    readonly property var sizes: {
        root.revision
        const out = []
        for (let i = 0; i < tokens.count; ++i) {
            const token = tokens.itemAt(i)
            out.push(token ? { width: token.implicitWidth, height: token.implicitHeight } : { width: 0, height: 0 })
        }
        return out
    }
    readonly property var oneLine: arrange(Infinity)
    readonly property var placement: arrange(width)

    implicitWidth: oneLine.width
    implicitHeight: placement.height

    function widthOf(line) {
        let width = 0
        for (let i = 0; i < line.tokens.length; ++i)
            width += (i > 0 ? spacing : 0) + sizes[line.tokens[i]].width
        return width
    }
    // The lines for `available` width: the tokens of each, its width and height, and whether
    // it ends with the "…".
    function arrange(available) {
        const all = sizes
        let widest = 0
        const lines = []
        for (let i = 0; i < all.length; ++i) {
            widest = Math.max(widest, all[i].width)
            const last = lines.length > 0 ? lines[lines.length - 1] : null
            if (last && last.width + spacing + all[i].width <= available + 0.5) {
                last.tokens.push(i)
                last.width += spacing + all[i].width
            } else {
                lines.push({ tokens: [i], width: all[i].width, ellipsis: false })
            }
        }
        if (lines.length > maximumLineCount) {
            lines.length = maximumLineCount
            const last = lines[lines.length - 1]
            const withEllipsis = () => widthOf(last) + (last.tokens.length > 0 ? spacing : 0) + ellipsisText.implicitWidth
            while (last.tokens.length > 0 && withEllipsis() > available + 0.5)
                last.tokens.pop()
            last.width = withEllipsis()
            last.ellipsis = true
        }
        let height = 0
        for (const line of lines) {
            line.height = line.ellipsis ? ellipsisText.implicitHeight : 0
            for (const index of line.tokens)
                line.height = Math.max(line.height, all[index].height)
            height += line.height
        }
        return { lines: lines, width: lines.reduce((w, line) => Math.max(w, line.width), 0),
                 height: height, widest: widest }
    }

    function place() {
        const all = sizes
        for (let i = 0; i < tokens.count; ++i) {
            if (tokens.itemAt(i))
                tokens.itemAt(i).visible = false
        }
        ellipsisText.visible = false
        let y = 0
        for (const line of placement.lines) {
            let x = width - line.width
            for (const index of line.tokens) {
                const token = tokens.itemAt(index)
                if (!token)
                    continue
                token.x = x
                token.y = y + (line.height - all[index].height) / 2
                token.visible = true
                x += all[index].width + spacing
            }
            if (line.ellipsis) {
                ellipsisText.x = x
                ellipsisText.y = y + (line.height - ellipsisText.implicitHeight) / 2
                ellipsisText.visible = true
            }
            y += line.height
        }
    }
    onPlacementChanged: place()

    Repeater {
        id: tokens
        onItemAdded: root.revision += 1
        onItemRemoved: root.revision += 1
    }
    PlainText {
        id: ellipsisText
        objectName: "ellipsis"
        visible: false
        text: "…"
        font: root.ellipsisFont
        color: root.ellipsisColor
    }
}
