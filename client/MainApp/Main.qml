import QtQuick
import QtQuick.Window
import Tavrin
import Tavrin.Views
import Tavrin.Vex

// The one window of the app. Its content is chosen once per build: without a ready
// environment an unavailable screen (of the build's edition), which never touches the model;
// otherwise the ready root, which shows the login screen or the lobby. The screens are laid out
// for phones from 320 × 568 points up: the window manager keeps the window at least that large.
Window {
    id: window
    objectName: "mainWindow"
    width: 390
    height: 844
    minimumWidth: 320
    minimumHeight: 568
    visible: true
    title: AppInfo.displayName
    color: "black"

    FocusKeeper { window: window }

    Loader {
        id: rootLoader
        objectName: "rootLoader"
        anchors.fill: parent
        sourceComponent: BuildEnvironment.environmentReady ? readyRoot
                       : BrandUI.vex ? vexUnavailable : defaultUnavailable
    }

    Component {
        id: defaultUnavailable
        UnavailableView {}
    }

    Component {
        id: vexUnavailable
        VexUnavailableView {}
    }

    Component {
        id: readyRoot
        AppRoot {}
    }
}
