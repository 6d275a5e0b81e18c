.pragma library

// System symbol names of the screens, drawn from the bundled Material Design Icons font.
var glyphs = {
    "arrow.clockwise": 0xF450,
    "arrow.triangle.2.circlepath": 0xF4E6,
    "bolt": 0xF241,
    "bolt.fill": 0xF241,
    "checkmark": 0xF12C,
    "checkmark.circle": 0xF5E1,
    "checkmark.circle.fill": 0xF5E0,
    "checkmark.shield": 0xF565,
    "checkmark.shield.fill": 0xF565,
    "chevron.left": 0xF141,
    "chevron.right": 0xF142,
    "chevron.up.chevron.down": 0xF54F,
    "calendar": 0xF0ED,
    "circle": 0xF130,
    "circle.fill": 0xF12F,
    "clock": 0xF150,
    "clock.arrow.circlepath": 0xF2DA,
    "doc.on.doc": 0xF18F,
    "drop.fill": 0xF58C,
    "envelope": 0xF1F0,
    "exclamationmark.circle": 0xF5D6,
    "exclamationmark.triangle": 0xF02A,
    "exclamationmark.triangle.fill": 0xF026,
    "fish": 0xF23A,
    "fish.fill": 0xF23A,
    "gamecontroller.fill": 0xF297,
    "hexagon": 0xF2D9,
    "hexagon.fill": 0xF2D8,
    "icloud": 0xF163,
    "icloud.slash": 0xF164,
    "info.circle": 0xF2FD,
    "link": 0xF339,
    "list.bullet": 0xF279,
    "lock": 0xF341,
    "minus.circle": 0xF377,
    "person.crop.circle.fill": 0xF009,
    "photo": 0xF2E9,
    "pip": 0xF248,
    "plus": 0xF415,
    "record.circle": 0xF43E,
    "server.rack": 0xF48B,
    "sparkles": 0xF068,
    "square.and.arrow.up": 0xF207,
    "square.stack.3d.up": 0xF328,
    "stop.circle": 0xF667,
    "tray": 0xF2FB,
    "wifi.exclamationmark": 0xF4E7,
    "xmark": 0xF156,
    "xmark.icloud": 0xF15A,
    "xmark.octagon": 0xF15D,
    "xmark.octagon.fill": 0xF15C
}

// Symbols the font lacks, drawn by Symbol in the box of the glyph named here.
var drawn = {
    "circle.dashed": "circle"
}

function isMapped(name) {
    return glyphs.hasOwnProperty(name)
}

function isDrawn(name) {
    return drawn.hasOwnProperty(name)
}

// The glyph whose box a drawn symbol takes.
function boxGlyph(name) {
    return glyph(drawn[name])
}

// The glyph of a symbol name; U+FFFD for a name without one, so it stands out.
function glyph(name) {
    return isMapped(name) ? String.fromCodePoint(glyphs[name]) : "\uFFFD"
}

function names() {
    return Object.keys(glyphs)
}
