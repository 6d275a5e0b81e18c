import QtQuick
import Tavrin.Views

// Every text the Vex screens show: the shared plain text, so that markup in a game's name, a
// server message or an address is shown as written and never interpreted.
PlainText {}
