import QtQuick

// Text shown as it is: markup in it is never interpreted (a Text reads markup by default).
// Every text the screens show is one, or a kit type built on one; only the support sentence
// is styled.
Text {
    textFormat: Text.PlainText
}
