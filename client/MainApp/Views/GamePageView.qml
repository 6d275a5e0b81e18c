import QtQuick
import Tavrin
import Tavrin.Views

// The page of one game: banners, platform, table setup, recording control, overlay guide,
// advice model, squid settings, log report and, outside production, the last raw advice.
Rectangle {
    id: root
    objectName: "gamePage"
    property BroadcastStarter starter
    property string gameID
    property string logDesc: ""
    property var logDay: null
    property bool showDisplayProfileExample: false
    signal logDescEdited(string text)
    signal logDayEdited(var day)
    signal back()

    // The open game of this page; null once it closes.
    readonly property var game: GameCatalog.openGames.find((g) => g.id === gameID) ?? null
    // The first-use overlay guide to show: "none", "block" or "strip".
    readonly property string guide: GamePageRules.guideCard(AppModel.platform, AppModel.pipActive,
                                                            AppModel.pipGuideDone, AppModel.pipStripGuideDone)
    readonly property string displayName: BuildEnvironment.string("CFBundleDisplayName")

    function toggleOverlay() {
        if (RemoteHUD.isActive)
            RemoteHUD.stop()
        else
            RemoteHUD.open()
    }

    color: Theme.bg
    // The bar's keys scroll the page too.
    Keys.forwardTo: [page]

    // Navigation bar: back, inline title, on Theme.bg.
    Rectangle {
        id: navBar
        width: parent.width
        height: 44
        color: Theme.bg
        z: 1
        PlainButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "返回"
            onClicked: root.back()
            PlainText {
                text: "‹ 选择游戏"
                font.pixelSize: Theme.body
                color: Theme.accent
            }
        }
        PlainText {
            objectName: "navTitle"
            anchors.centerIn: parent
            text: root.game ? root.game.title : ""
            heading: true
            font.pixelSize: Theme.headline
            font.bold: true
            color: Theme.white
        }
    }

    ScrollingPage {
        id: page
        anchors.fill: parent
        anchors.topMargin: navBar.height
        spacing: 14
        clip: true

        StatusBanners {}

        Loader {
            width: parent.width
            active: !!root.game
            visible: active
            sourceComponent: PlatformCard { game: root.game }
        }

        SetupCard {
            width: parent.width
            onShowExample: root.showDisplayProfileExample = true
        }

        CardBox {
            objectName: "controlCard"
            width: parent.width
            PlainText {
                text: "开始使用"
                font.pixelSize: Theme.subheadline
                font.bold: true
                color: Theme.white
            }
            StepRow {
                objectName: "step1"
                width: parent.width
                number: 1
                title: AppModel.broadcasting ? "停止录屏" : "开始录屏"
                detail: AppModel.broadcasting ? "在弹出的系统窗口里点「停止直播」"
                                              : "点按钮 → 选「" + root.displayName + "」→ 开始直播"
                BrandButtonStyle {
                    objectName: "recordButton"
                    text: AppModel.broadcasting ? "停止" : "开始"
                    labelWidth: 64
                    labelHeight: 36
                    destructive: AppModel.broadcasting
                    onClicked: root.starter.trigger += 1
                }
            }
            StepRow {
                objectName: "step2"
                width: parent.width
                number: 2
                title: "切到 " + GameCatalog.platformTitle(AppModel.platform)
                detail: "本 App 在后台继续上传画面,建议显示在悬浮窗"
            }
            StepRow {
                objectName: "step3"
                width: parent.width
                number: 3
                title: AppModel.pipActive ? "悬浮窗已开启" : "悬浮窗未开启"
                detail: "悬浮窗只显示服务器给的建议与状态"
                BorderedButton {
                    objectName: "overlayToggle"
                    text: AppModel.pipActive ? "关闭" : "开启"
                    fontSize: Theme.subheadline
                    labelWidth: 64
                    labelHeight: 36
                    tint: AppModel.pipActive ? Theme.dim : Theme.accent
                    onClicked: root.toggleOverlay()
                }
            }
            BroadcastManualRow {
                width: parent.width
                starter: root.starter
                visible: !!root.starter && root.starter.needsManualTap
            }
        }

        PipGuideCard {
            objectName: "pipStripGuideCard"
            width: parent.width
            visible: root.guide === "strip"
            header: "第一次用：把悬浮条拖到屏幕最上边"
            footnote: "位置系统会记住，只需要做一次"
            StepRow {
                width: parent.width
                guide: true
                number: 1
                title: "按住悬浮条，拖到屏幕最上边"
                detail: "放在顶部不挡牌；放好后点右边的按钮"
                BrandButtonStyle {
                    objectName: "stripGuideDone"
                    text: "放好了"
                    onClicked: AppModel.finishPipStripGuide()
                }
            }
        }
        PipGuideCard {
            objectName: "pipGuideCard"
            width: parent.width
            visible: root.guide === "block"
            header: "第一次用：把悬浮窗变小，放到右下角"
            footnote: "大小和位置系统都会记住，只需要做一次"
            StepRow {
                width: parent.width
                guide: true
                number: 1
                title: "双指捏小悬浮窗，捏到最小"
                detail: "捏到最小会自动打勾"
                Capsule {
                    objectName: "minimizedPill"
                    text: AppModel.pipMinimized ? "✓ 已完成" : "待完成"
                    textColor: AppModel.pipMinimized ? Theme.ok : Theme.dim
                    fill: AppModel.pipMinimized ? Theme.alpha(Theme.ok, 0.16) : Theme.alpha(Theme.white, 0.1)
                    hPadding: 10
                }
            }
            StepRow {
                width: parent.width
                guide: true
                number: 2
                title: "按住悬浮窗，拖到右下角"
                detail: "放好后点右边的按钮"
                BrandButtonStyle {
                    objectName: "blockGuideDone"
                    text: "放好了"
                    onClicked: AppModel.finishPipGuide()
                }
            }
        }

        AdviceModelCard { width: parent.width }

        Loader {
            width: parent.width
            active: AppModel.platform === "wpk" || AppModel.platform === "aa"
            visible: active
            sourceComponent: SquidSettingsCard {}
        }

        LogReportCard {
            width: parent.width
            desc: root.logDesc
            day: root.logDay
            onDescEdited: (text) => root.logDescEdited(text)
            onDayEdited: (day) => root.logDayEdited(day)
        }

        CardBox {
            objectName: "adviceCard"
            width: parent.width
            visible: BuildEnvironment.string("TavrinEnvironment") !== "production" && AppModel.advice !== ""
            Item {
                width: parent.width
                height: adviceLabel.height
                SymbolLabel { id: adviceLabel; text: "最近一条建议"; symbol: "sparkles"; bold: true; heading: true; color: Theme.ok }
                PlainText {
                    objectName: "adviceTransport"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: AppModel.adviceTransport !== ""
                    text: AppModel.adviceTransport
                    font.pixelSize: Theme.caption2
                    color: Theme.dim
                }
            }
            PlainText {
                objectName: "adviceText"
                width: parent.width
                text: AppModel.advice
                wrapMode: Text.Wrap
                font.pixelSize: Theme.callout
                font.bold: true
                color: Theme.white
            }
            PlainText {
                width: parent.width
                text: "原始回调,仅供回到本页时对照;以悬浮窗为准。"
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption2
                color: Theme.dim
            }
        }
    }

    ExampleSheet {
        objectName: "exampleSheet"
        shown: root.showDisplayProfileExample
        onDismissed: root.showDisplayProfileExample = false
    }
}
