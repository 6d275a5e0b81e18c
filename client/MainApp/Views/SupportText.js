.pragma library

// The support sentence of the build, written in Markdown, as styled text. Inline Markdown is
// rendered: links (also with an empty text, which shows nothing), autolinks, code spans,
// strong and emphasis, backslash escapes. Every other character is shown as it is (escaped),
// so the sentence can never carry markup of its own.
function escape(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
}

var punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"

// The end of the link destination and title starting at `at` (just after "]("), with the
// destination; null when there is no well-formed one.
function linkTail(text, at) {
    var i = at
    while (text[i] === " ")
        ++i
    var dest = ""
    if (text[i] === "<") {
        var close = text.indexOf(">", i)
        if (close < 0 || text.slice(i + 1, close).indexOf("\n") >= 0)
            return null
        dest = text.slice(i + 1, close)
        i = close + 1
    } else {
        var depth = 0
        while (i < text.length && text[i] !== " " && !(text[i] === ")" && depth === 0)) {
            if (text[i] === "\\" && i + 1 < text.length && punctuation.indexOf(text[i + 1]) >= 0) {
                dest += text[i + 1]
                i += 2
                continue
            }
            depth += text[i] === "(" ? 1 : text[i] === ")" ? -1 : 0
            dest += text[i++]
        }
    }
    while (text[i] === " ")
        ++i
    if (text[i] === "\"" || text[i] === "'") { // a title, not shown
        var end = text.indexOf(text[i], i + 1)
        if (end < 0)
            return null
        i = end + 1
        while (text[i] === " ")
            ++i
    }
    return text[i] === ")" ? { end: i + 1, dest: dest } : null
}

// The index of the "]" that closes the bracket opened at `open`, or -1.
function closingBracket(text, open) {
    var depth = 0
    for (var i = open; i < text.length; ++i) {
        if (text[i] === "\\") { ++i; continue }
        if (text[i] === "`") { var tick = text.indexOf("`", i + 1); if (tick > 0) i = tick; continue }
        if (text[i] === "[") ++depth
        else if (text[i] === "]" && --depth === 0) return i
    }
    return -1
}

function inline(text, inLink) {
    var out = ""
    var i = 0
    while (i < text.length) {
        var c = text[i]
        if (c === "\\" && i + 1 < text.length && punctuation.indexOf(text[i + 1]) >= 0) {
            out += escape(text[i + 1])
            i += 2
            continue
        }
        if (c === "`") {
            var run = /^`+/.exec(text.slice(i))[0]
            var end = text.indexOf(run, i + run.length)
            if (end > 0) {
                out += "<tt>" + escape(text.slice(i + run.length, end).trim()) + "</tt>"
                i = end + run.length
                continue
            }
            out += escape(run)
            i += run.length
            continue
        }
        if (c === "<" && !inLink) {
            var auto = /^<([A-Za-z][A-Za-z0-9+.-]{1,31}:[^\s<>]*)>/.exec(text.slice(i))
            if (auto) {
                out += "<a href=\"" + escape(auto[1]) + "\">" + escape(auto[1]) + "</a>"
                i += auto[0].length
                continue
            }
        }
        if (c === "[" && !inLink) {
            var close = closingBracket(text, i)
            var tail = close > 0 && text[close + 1] === "(" ? linkTail(text, close + 2) : null
            if (tail) {
                out += "<a href=\"" + escape(tail.dest) + "\">" + inline(text.slice(i + 1, close), true) + "</a>"
                i = tail.end
                continue
            }
        }
        if (c === "*" || c === "_") {
            var marks = text[i + 1] === c ? c + c : c
            var start = i + marks.length
            var stop = text.indexOf(marks, start + 1)
            var wordBound = c === "*" || !/[A-Za-z0-9]/.test(text[i - 1] || "")
            if (wordBound && stop > start && text[start] !== " " && text[stop - 1] !== " ") {
                var tag = marks.length === 2 ? "b" : "i"
                out += "<" + tag + ">" + inline(text.slice(start, stop), inLink) + "</" + tag + ">"
                i = stop + marks.length
                continue
            }
        }
        out += escape(c)
        ++i
    }
    return out
}

function toStyledText(markdown) {
    return inline(markdown, false)
}
