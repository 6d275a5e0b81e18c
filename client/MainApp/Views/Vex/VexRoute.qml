pragma Singleton
import QtQuick

// The values of the Vex navigation path, as strings so that equal routes compare equal and a
// set of them keeps each once: game(id) is "game/" followed by the catalogue id, account and
// feedback are their names. VexRouteDestinations gives each route's page.
QtObject {
    readonly property string account: "account"
    readonly property string feedback: "feedback"
    readonly property string gamePrefix: "game/"
    // The case of every game route.
    readonly property string gameKind: "game"

    function game(id) { return gamePrefix + id }
    function isGame(route) { return typeof route === "string" && route.startsWith(gamePrefix) }
    // The game id of a game route; "" for the others.
    function gameID(route) { return isGame(route) ? route.slice(gamePrefix.length) : "" }
    // The route's case: gameKind for a game route, the route itself for the others.
    function kind(route) { return isGame(route) ? gameKind : route }
}
