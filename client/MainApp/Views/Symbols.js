.pragma library

// System symbol names of the screens, drawn from the bundled Material Design Icons font.
var glyphs = {
    "checkmark": 0xF12C,
    "checkmark.circle.fill": 0xF5E0,
    "checkmark.shield.fill": 0xF565,
    "chevron.up.chevron.down": 0xF54F,
    "circle": 0xF130,
    "circle.fill": 0xF12F,
    "clock": 0xF150,
    "doc.on.doc": 0xF18F,
    "drop.fill": 0xF58C,
    "envelope": 0xF1F0,
    "exclamationmark.triangle.fill": 0xF026,
    "fish.fill": 0xF23A,
    "gamecontroller.fill": 0xF297,
    "hexagon": 0xF2D9,
    "hexagon.fill": 0xF2D8,
    "lock": 0xF341,
    "minus.circle": 0xF377,
    "person.crop.circle.fill": 0xF009,
    "photo": 0xF2E9,
    "server.rack": 0xF48B,
    "sparkles": 0xF068,
    "square.and.arrow.up": 0xF207,
    "xmark.octagon.fill": 0xF15C
}

function isMapped(name) {
    return glyphs.hasOwnProperty(name)
}

// The glyph of a symbol name; U+FFFD for a name without one, so it stands out.
function glyph(name) {
    return isMapped(name) ? String.fromCodePoint(glyphs[name]) : "\uFFFD"
}

function names() {
    return Object.keys(glyphs)
}
