.pragma library

// The support sentence of the build: Markdown with inline links. Links become styled-text
// anchors; every other character is shown as it is (escaped), so the sentence can never carry
// markup of its own. A bracket without a well-formed link stays literal.
function escape(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
}

function toStyledText(markdown) {
    var out = ""
    var link = /\[([^\[\]]+)\]\(([^()\s]+)\)/g
    var last = 0
    var match
    while ((match = link.exec(markdown)) !== null) {
        out += escape(markdown.slice(last, match.index))
        out += "<a href=\"" + escape(match[2]) + "\">" + escape(match[1]) + "</a>"
        last = match.index + match[0].length
    }
    return out + escape(markdown.slice(last))
}
