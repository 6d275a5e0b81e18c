import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views
import Tavrin.Vex
import "VexGameTexts.js" as Texts

// The lobby, the base page of the Vex navigation: the app's name with the account chip, the
// expiry banner, the status banners, the last game with the record button (or the first steps
// before any game was entered), the open games, and the log-report entry with the version.
Item {
    id: root
    objectName: "vexLobby"
    property var nav
    property BroadcastStarter starter
    readonly property string title: "游戏大厅"

    // The open game that holds the current platform; null when none does.
    readonly property var currentGame: GameCatalog.currentGame
    readonly property bool anyGameOpen: GameCatalog.openGames.length > 0
    readonly property bool showsResume: AppModel.lastGameID !== "" && currentGame !== null
    readonly property string chipText: VexAccountFormat.chip(AppModel)
    readonly property string displayName: BuildEnvironment.string("CFBundleDisplayName")
    readonly property alias flickable: flickable

    // Brings the section with the id `target` ("more") to the middle of the page.
    function scrollTo(target) {
        if (target !== "more")
            return
        const centre = moreSection.y + moreSection.height / 2 - flickable.height / 2
        flickable.contentY = Math.max(0, Math.min(centre, flickable.contentHeight - flickable.height))
    }

    DeferredAction {
        id: delayedScroll
        onFired: root.scrollTo(root.nav.scrollTarget)
    }
    Component.onCompleted: {
        if (nav && nav.path.length === 0 && nav.scrollTarget)
            delayedScroll.schedule(0.6)
    }

    VexPageBackground {
        anchors.fill: parent
        glow: "home"
    }

    VexScrollPage {
        id: flickable
        objectName: "lobbyScroll"
        anchors.fill: parent
        // It fills the window: nothing lies beside it to clip.
        clip: false
        spacing: 20

        Item {
            objectName: "lobbyHeader"
            Layout.fillWidth: true
            implicitHeight: Math.max(44, header.implicitHeight)
            VexViewThatFits {
                id: header
                objectName: "headerFits"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                RowLayout {
                    spacing: 10
                    BrandTitle { name: root.displayName }
                    Item { Layout.fillWidth: true; implicitWidth: 8 }
                    AccountChip { text: root.chipText; onClicked: root.nav.push(VexRoute.account) }
                }
                ColumnLayout {
                    spacing: 4
                    BrandTitle { name: root.displayName }
                    AccountChip { text: root.chipText; onClicked: root.nav.push(VexRoute.account) }
                }
            }
        }

        VexExpiryBanner {}

        VexStatusBanners {}

        VexHeroCard {
            objectName: "resumeCard"
            visible: root.showsResume
            VexPlainText {
                objectName: "resumeState"
                text: AppModel.broadcasting ? "正在录屏" : "继续上次"
                font: VexTheme.weighted(VexTheme.font.aux, Font.Medium)
                color: VexTheme.accent
            }
            T.AbstractButton {
                id: resumeButton
                objectName: "resumeButton"
                readonly property string gameTitle: root.currentGame ? root.currentGame.title : ""
                readonly property string platformTitle: GameCatalog.platformTitle(AppModel.platform)
                Layout.fillWidth: true
                focusPolicy: Qt.TabFocus
                VexFocusRing { shown: parent.activeFocus; controlRadius: 8 }
                implicitWidth: resumeLabel.implicitWidth
                implicitHeight: resumeLabel.implicitHeight
                Accessible.name: (AppModel.broadcasting ? "正在录屏" : "继续上次") + " " + gameTitle + " "
                                 + platformTitle + "，进入平台页"
                onClicked: root.nav.enterGame(root.currentGame.id)
                contentItem: ColumnLayout {
                    id: resumeLabel
                    spacing: 4
                    RowLayout {
                        spacing: 6
                        // As wide as the title (wrapping when the card is narrower), so the
                        // chevron follows it.
                        VexPlainText {
                            objectName: "resumeTitle"
                            Layout.fillWidth: true
                            Layout.maximumWidth: implicitWidth
                            text: resumeButton.gameTitle + " · " + resumeButton.platformTitle
                            wrapMode: Text.Wrap
                            font: VexTheme.font.section
                            color: VexTheme.text
                        }
                        Symbol {
                            objectName: "resumeChevron"
                            name: "chevron.right"
                            size: VexTheme.font.aux.pixelSize
                            font.weight: Font.DemiBold
                            color: VexTheme.textTertiary
                        }
                    }
                    VexPlainText {
                        objectName: "resumeHint"
                        Layout.fillWidth: true
                        text: AppModel.broadcasting ? "点停止后在系统窗口里点「停止直播」"
                            : AppModel.pipActive ? "牌桌设置没变的话，点开始直接录屏"
                            : "悬浮窗未开启，点这里进平台页开启"
                        wrapMode: Text.Wrap
                        font: VexTheme.font.aux
                        color: !AppModel.broadcasting && !AppModel.pipActive ? VexTheme.warning : VexTheme.textSecondary
                    }
                }
            }
            VexRunStatusTags {
                Layout.fillWidth: true
            }
            VexRecordButton {
                readonly property var action: Texts.actionButton(AppModel.broadcasting)
                Layout.fillWidth: true
                starter: root.starter
                stopping: action.stop
                text: action.text
                labelSpacing: 8
            }
            VexManualRowSlot { starter: root.starter }
        }

        VexCard {
            objectName: "firstUseCard"
            visible: !root.showsResume && root.anyGameOpen
            VexCardTitle {
                title: "开始使用"
                symbol: "sparkles"
            }
            Repeater {
                model: ["选择下面的游戏，进入平台页", "按「识别环境」示例调整牌桌设置", "开启悬浮窗，开始录屏后切到牌局 App"]
                RowLayout {
                    required property int index
                    required property string modelData
                    spacing: 12
                    VexStepBadge {
                        number: index + 1
                        done: false
                    }
                    VexPlainText {
                        objectName: "firstUseStep"
                        Layout.fillWidth: true
                        text: modelData
                        wrapMode: Text.Wrap
                        font: VexTheme.font.bodySmall
                        color: VexTheme.text
                    }
                }
            }
        }

        VexLobbyGames {
            nav: root.nav
            currentGame: root.currentGame
        }

        ColumnLayout {
            id: moreSection
            objectName: "moreSection"
            Layout.fillWidth: true
            spacing: 12
            VexSectionHeader {
                title: "更多"
            }
            VexListGroup {
                VexListRow {
                    objectName: "feedbackRow"
                    title: "日志上报"
                    symbol: "square.and.arrow.up"
                    showsChevron: true
                    onClicked: root.nav.push(VexRoute.feedback)
                }
                VexDivider {}
                VexListRow {
                    objectName: "versionRow"
                    title: "版本"
                    symbol: "info.circle"
                    showsChevron: false
                    enabled: false
                    // One element that reads its title and the version, not a button.
                    readonly property int accessibleRole: Accessible.StaticText
                    Accessible.name: "版本 " + AppInfo.version
                    VexPlainText {
                        objectName: "versionText"
                        text: AppInfo.version
                        font.pixelSize: VexTheme.font.bodySmall.pixelSize
                        color: VexTheme.textTertiary
                    }
                }
            }
        }
    }

    // The brand mark and the app's display name (only the mark when the name is missing).
    component BrandTitle: RowLayout {
        id: brandTitle
        property string name
        spacing: 10
        VexBrandMark {
            size: 30
            glow: false
        }
        VexPlainText {
            objectName: "brandName"
            visible: brandTitle.name !== ""
            Layout.fillWidth: true
            text: brandTitle.name
            heading: true
            wrapMode: Text.Wrap
            font: VexTheme.weighted(VexTheme.font.section, Font.Bold)
            color: VexTheme.text
        }
    }

    // The account chip showing `text` (the balance or the hands it covers). Its 6 points
    // above and below are part of the tap area.
    component AccountChip: T.AbstractButton {
        id: chip
        objectName: "accountChip"
        focusPolicy: Qt.TabFocus
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        topInset: 6
        bottomInset: 6
        implicitWidth: chipRow.implicitWidth + leftPadding + rightPadding
        implicitHeight: Math.max(32, chipRow.implicitHeight) + topPadding + bottomPadding
        Accessible.name: "账号与算力，" + text

        background: Rectangle {
            radius: height / 2
            color: VexTheme.surface
            border.color: VexTheme.border
            border.width: 1
            VexFocusRing { shown: chip.activeFocus; controlRadius: parent.radius }
        }
        contentItem: Item {
            implicitWidth: chipRow.implicitWidth
            implicitHeight: chipRow.implicitHeight
            RowLayout {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                Symbol {
                    name: "bolt.fill"
                    size: VexTheme.font.aux.pixelSize
                    color: VexTheme.accent
                }
                VexPlainText {
                    objectName: "accountChipText"
                    text: chip.text
                    font.pixelSize: VexTheme.font.aux.pixelSize
                    color: VexTheme.textSecondary
                }
                Symbol {
                    name: "chevron.right"
                    size: TextStyles.caption2.pixelSize
                    font.weight: Font.DemiBold
                    color: VexTheme.textTertiary
                }
            }
        }
    }
}
