import QtQuick

// Text shown as it is: markup in it is never interpreted (a Text reads markup by default).
// Every text the screens show is one, or a kit type built on one; only the support sentence
// is styled. A screen reader reads it as a text with its own words (an empty one not at all),
// or as a heading when it titles a page, a sheet, a section or a card. A status (a result or a
// note on what is going on) is announced as it comes and as its words change.
Text {
    property bool heading: false
    property bool accessibleStatus: false
    textFormat: Text.PlainText
    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: text === ""
}
