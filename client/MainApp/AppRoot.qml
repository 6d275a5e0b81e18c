import QtQuick
import Tavrin
import Tavrin.Views
import Tavrin.Vex

// The ready root: the edition's login screen while a login is required, else its lobby, the
// overlay's 1-point source view along the bottom edge, and the app-level hooks that connect
// the login state and the app's activation to the overlay.
Item {
    id: root
    objectName: "appRoot"

    readonly property bool loginRequired: AppModel.loginRequired
    // The login state last acted on: assigned by hand, never bound, so a change handler sees
    // the value from before the change.
    property bool lastLoginRequired

    function requestOverlayOn() {
        RemoteHUD.open()
    }
    function requestOverlayOff() {
        RemoteHUD.stop()
    }

    // Named by file, not by an inline Component: only the screen shown is compiled and loaded,
    // not every screen of both editions before the first one can be drawn.
    Loader {
        id: screen
        objectName: "screenLoader"
        anchors.fill: parent
        source: BrandUI.vex ? (root.loginRequired ? "qrc:/qt/qml/Tavrin/Vex/VexLoginView.qml"
                                                  : "qrc:/qt/qml/Tavrin/Vex/VexContentView.qml")
                            : (root.loginRequired ? "qrc:/qt/qml/Tavrin/Views/LoginView.qml"
                                                  : "qrc:/qt/qml/Tavrin/Views/ContentView.qml")
    }

    PipSource {
        id: pipSource
        objectName: "pipSource"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        opacity: 0.01
        enabled: false
        Component.onCompleted: {
            if (!AppModel.loginRequired)
                root.requestOverlayOn()
        }
    }

    // Every change of the login state: logged in turns the overlay on; logged out turns it off
    // while the app is active (else when it next becomes active).
    Connections {
        target: AppModel
        function onLoginRequiredChanged() {
            const required = AppModel.loginRequired
            if (required === root.lastLoginRequired)
                return
            root.lastLoginRequired = required
            if (!required)
                root.requestOverlayOn()
            else if (Qt.application.state === Qt.ApplicationActive)
                root.requestOverlayOff()
        }
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive && AppModel.loginRequired)
                root.requestOverlayOff()
        }
    }

    Component.onCompleted: {
        lastLoginRequired = AppModel.loginRequired
        AppModel.bootstrap()
    }
}
