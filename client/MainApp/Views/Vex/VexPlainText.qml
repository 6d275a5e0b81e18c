import QtQuick

// Every text the Vex screens show: plain, so that markup in a game's name, a server message or
// an address is shown as written and never interpreted.
Text {
    textFormat: Text.PlainText
}
