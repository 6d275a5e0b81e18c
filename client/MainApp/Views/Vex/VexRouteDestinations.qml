import QtQuick
import Tavrin.Vex

// The page of every Vex route, in one table keyed by the route's case (VexRoute.kind): the page
// and the properties it is created with. A route without an entry throws, which the engine
// reports as a warning at this file's line, and nothing is pushed for it.
QtObject {
    id: root
    // The navigation root: every page navigates with it and shares its starter.
    required property Item nav

    readonly property var table: ({
        [VexRoute.gameKind]: {
            component: gamePage,
            properties: (route) => ({ gameID: VexRoute.gameID(route), scrollTarget: root.nav.scrollTarget })
        },
        [VexRoute.account]: { component: accountPage, properties: (route) => ({}) },
        [VexRoute.feedback]: { component: feedbackPage, properties: (route) => ({}) }
    })

    // The page of `route`: { component, properties }.
    function page(route) {
        const entry = table[VexRoute.kind(route)]
        if (!entry)
            throw new Error("no page for the route " + JSON.stringify(route))
        return { component: entry.component, properties: entry.properties(route) }
    }

    property Component gamePage: Component {
        VexGamePageView {
            nav: root.nav
            starter: root.nav.starter
        }
    }
    property Component accountPage: Component {
        VexAccountView { nav: root.nav }
    }
    property Component feedbackPage: Component {
        VexFeedbackView {
            nav: root.nav
            starter: root.nav.starter
        }
    }
}
