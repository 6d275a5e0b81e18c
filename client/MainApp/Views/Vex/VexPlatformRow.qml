import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views
import Tavrin.Vex
import "VexGameTexts.js" as Texts

// One platform tile of the platform card: its letter mark, title and readiness line, and a
// status that tells, first match, a binding in flight, a failed binding, the platform in use,
// a lock, or that a tap switches to it.
T.AbstractButton {
    id: control
    objectName: "platformRow_" + platform.key
    property var platform
    property bool bindingPending: false
    property bool bindingFailed: false
    readonly property bool on: AppModel.platform === platform.key
    readonly property bool rowLocked: !on && !AppModel.canChangePlatform
    readonly property string status: GamePageRules.platformRowStatus(on, AppModel.canChangePlatform,
                                                                     bindingPending, bindingFailed)

    focusPolicy: Qt.TabFocus
    VexFocusRing { shown: parent.activeFocus; controlRadius: 12 }
    containmentMask: VexRoundedMask { item: control; radius: 12 }
    enabled: !rowLocked
    opacity: rowLocked ? 0.5 : 1
    padding: 0
    implicitWidth: fits.implicitWidth + 24
    implicitHeight: Math.max(60, fits.implicitHeight + 20)
    Accessible.name: Texts.platformRowName(platform.title, on, rowLocked)
    onClicked: AppModel.updatePlatform(platform.key)

    component Mark: Rectangle {
        implicitWidth: 36
        implicitHeight: 36
        radius: 10
        color: VexTheme.raised
        Accessible.ignored: true
        VexGradientFill {
            anchors.fill: parent
            radius: 10
            visible: control.on
            gradient: VexTheme.brandGradient
        }
        VexPlainText {
            anchors.centerIn: parent
            text: control.platform.title.length > 0 ? String.fromCodePoint(control.platform.title.codePointAt(0)) : ""
            font: VexTheme.weighted(TextStyles.headline, Font.Bold)
            color: control.on ? VexTheme.bg : VexTheme.textSecondary
        }
    }
    component Info: ColumnLayout {
        spacing: 2
        VexPlainText {
            objectName: "platformTitle"
            Layout.fillWidth: true
            text: control.platform.title
            wrapMode: Text.Wrap
            font: VexTheme.weighted(VexTheme.font.body, Font.DemiBold)
            color: VexTheme.text
        }
        VexPlainText {
            Layout.fillWidth: true
            text: "云端识别 · 已就绪"
            wrapMode: Text.Wrap
            font: VexTheme.font.micro
            color: VexTheme.textSecondary
        }
    }
    component Status: Item {
        objectName: "platformStatus"
        readonly property string kind: control.status
        implicitWidth: shown.implicitWidth
        implicitHeight: shown.implicitHeight
        readonly property Item shown: kind === "binding" ? binding
                                    : kind === "bindingFailed" ? failedTag
                                    : kind === "inUse" ? inUseTag
                                    : kind === "locked" ? lockSymbol : switchCapsule
        RowLayout {
            id: binding
            objectName: "bindingIndicator"
            visible: parent.shown === binding
            spacing: 6
            BusyIndicator {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                padding: 0
                running: visible
                palette.dark: VexTheme.accent
            }
            VexPlainText {
                text: "绑定中"
                font: VexTheme.weighted(VexTheme.font.aux, Font.Medium)
                color: VexTheme.accent
            }
        }
        VexTag {
            id: failedTag
            objectName: "bindingFailedTag"
            visible: parent.shown === failedTag
            text: "绑定失败"
            tone: VexTone.error
        }
        VexTag {
            id: inUseTag
            objectName: "inUseTag"
            visible: parent.shown === inUseTag
            text: "使用中"
            tone: VexTone.info
            symbol: AppModel.canChangePlatform ? "checkmark" : "lock"
        }
        Symbol {
            id: lockSymbol
            objectName: "lockSymbol"
            visible: parent.shown === lockSymbol
            name: "lock"
            color: VexTheme.textTertiary
        }
        Rectangle {
            id: switchCapsule
            objectName: "switchCapsule"
            visible: parent.shown === switchCapsule
            implicitWidth: switchText.implicitWidth + 24
            implicitHeight: switchText.implicitHeight + 10
            radius: height / 2
            color: VexTheme.raised
            border.color: VexTheme.border
            border.width: 1
            VexPlainText {
                id: switchText
                anchors.centerIn: parent
                text: "切换"
                font: VexTheme.weighted(VexTheme.font.aux, Font.Medium)
                color: VexTheme.textSecondary
            }
        }
    }

    background: Item {
        VexShadow {
            source: tile
            color: control.on ? VexTheme.alpha(VexTheme.accent, 0.18) : "transparent"
            radius: 10
        }
        Rectangle {
            id: tile
            objectName: "platformTile"
            anchors.fill: parent
            radius: 12
            color: control.on ? VexTheme.raised : VexTheme.surface
            border.color: control.on ? VexTheme.alpha(VexTheme.accent, 0.75) : VexTheme.border
            border.width: control.on ? 1.5 : 1
        }
    }
    contentItem: Item {
        VexViewThatFits {
            id: fits
            objectName: "platformRowFits"
            x: 12
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            RowLayout {
                spacing: 12
                Mark {}
                Info { Layout.fillWidth: true }
                Item {
                    Layout.minimumWidth: 8
                    Layout.preferredWidth: 8
                    Layout.fillWidth: true
                }
                Status {}
            }
            RowLayout {
                spacing: 12
                Mark { Layout.alignment: Qt.AlignTop }
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    spacing: 8
                    Info { Layout.fillWidth: true }
                    Status {}
                }
            }
        }
    }
}
