import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavrin
import Tavrin.Views
import Tavrin.Vex

// The page of one game: status banners, the platform choice, the table setup, the recording
// and overlay steps, the first-use overlay guide, the advice model, the squid multipliers and
// the way to the log report, in one scrolling column above a bar that sums up the state and
// starts or stops the recording. The page itself calls no model operation.
Item {
    id: root
    objectName: "vexGamePage"
    property string gameID
    property var nav
    property BroadcastStarter starter
    // A section to bring into view 0.6 s after the page is shown: "guide" or "feedback".
    property var scrollTarget: null
    property bool showExample: false

    // The open game of this page; null once it closes.
    readonly property var game: GameCatalog.openGames.find((g) => g.id === gameID) ?? null
    readonly property string title: game ? game.title : ""
    readonly property string guide: GamePageRules.guideCard(AppModel.platform, AppModel.pipActive,
                                                            AppModel.pipGuideDone, AppModel.pipStripGuideDone)

    function scheduleScroll() {
        if (scrollTarget)
            scrollLater.schedule(0.6)
    }
    // Centres the section in the scroll view; a section that is not on the page stays put.
    function scrollTo(target) {
        const section = target === "guide" ? (guideSlot.item ? guideSlot : null)
                      : target === "feedback" ? feedbackEntry : null
        if (!section)
            return
        const scroll = frame.scroll
        const centre = section.mapToItem(scroll.contentItem, 0, 0).y + section.height / 2
        scroll.contentY = Math.max(0, Math.min(centre - scroll.height / 2, scroll.contentHeight - scroll.height))
    }

    Component.onCompleted: scheduleScroll()
    StackView.onActivated: scheduleScroll()
    onShowExampleChanged: {
        if (showExample) {
            exampleSheet.platform = AppModel.platform
            exampleSheet.open()
        }
    }

    DeferredAction {
        id: scrollLater
        onFired: root.scrollTo(root.scrollTarget)
    }

    VexPageFrame {
        id: frame
        anchors.fill: parent
        bottomInset: actionBar.height
        scrollName: "gameScroll"
        spacing: 16

        VexStatusBanners {}
        Loader {
            objectName: "platformSlot"
            Layout.fillWidth: true
            active: !!root.game
            visible: active
            sourceComponent: VexPlatformCard { game: root.game }
        }
        VexSetupCard {
            Layout.fillWidth: true
            onShowExample: root.showExample = true
        }
        VexRecordingControlCard {
            Layout.fillWidth: true
            starter: root.starter
        }
        Loader {
            id: guideSlot
            objectName: "guideSlot"
            Layout.fillWidth: true
            active: root.guide !== "none"
            visible: active
            sourceComponent: root.guide === "strip" ? stripGuide : blockGuide
        }
        VexAdviceModelCard { Layout.fillWidth: true }
        Loader {
            objectName: "squidSlot"
            Layout.fillWidth: true
            active: AppModel.platform === "wpk" || AppModel.platform === "aa"
            visible: active
            sourceComponent: VexSquidSettingsCard {}
        }
        VexListGroup {
            id: feedbackEntry
            objectName: "feedbackEntry"
            Layout.fillWidth: true
            VexListRow {
                objectName: "feedbackRow"
                title: "日志上报"
                symbol: "square.and.arrow.up"
                showsChevron: true
                onClicked: if (root.nav) root.nav.push(VexRoute.feedback)
            }
        }
    }

    VexGameActionBar {
        id: actionBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        starter: root.starter
    }

    Component {
        id: blockGuide
        VexPipGuideCard {}
    }
    Component {
        id: stripGuide
        VexPipStripGuideCard {}
    }

    VexDisplayProfileExampleSheet {
        id: exampleSheet
        onClosed: root.showExample = false
    }
}
