import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views
import Tavrin.Vex

// The account page: who is logged in (with a copy button for the name), the compute balance
// with a manual refresh, until when the login is valid, a relogin banner while the login is
// about to expire, and the logout button. Everything but the copied state is the model's.
Item {
    id: root
    objectName: "vexAccountPage"
    property var nav
    readonly property string title: "账号"
    // The account name was just copied (for 2 s after each copy tap; a later tap does not
    // postpone the first one's reset).
    property bool emailCopied: false

    readonly property string accountName: AppModel.accountName
    readonly property bool hasExpiry: AppModel.loginExpiry !== undefined && AppModel.loginExpiry !== null

    function copyName() {
        Pasteboard.setText(root.accountName)
        root.emailCopied = true
        copyReset.schedule(2.0)
    }
    DeferredAction {
        id: copyReset
        onFired: root.emailCopied = false
    }

    VexPageFrame {
        anchors.fill: parent
        scrollName: "accountScroll"
        spacing: 18

        // Identity card.
        Item {
            objectName: "identityCard"
            Layout.fillWidth: true
            implicitHeight: identityRow.implicitHeight + 28
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: VexTheme.surface
                border.color: VexTheme.border
                border.width: 1
            }
            RowLayout {
                id: identityRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 14
                anchors.bottomMargin: 14
                spacing: 12

                Item {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    VexGradientFill {
                        anchors.fill: parent
                        radius: 22
                        gradient: VexTheme.brandGradient
                    }
                    VexPlainText {
                        objectName: "avatarLetter"
                        anchors.centerIn: parent
                        text: root.accountName !== "" ? root.accountName.charAt(0).toUpperCase() : "—"
                        font: VexTheme.weighted(TextStyles.title3, Font.Bold)
                        color: VexTheme.bg
                        Accessible.ignored: true // the avatar is decoration
                    }
                }
                ColumnLayout {
                    id: nameColumn
                    Layout.fillWidth: true
                    spacing: 2
                    // At most 3 lines, cut in the middle: the domain tells accounts apart.
                    VexPlainText {
                        objectName: "accountName"
                        Layout.fillWidth: true
                        text: VexMiddleElide.elided(root.accountName !== "" ? root.accountName : "—",
                                                    font, nameColumn.width, 3)
                        wrapMode: Text.WrapAnywhere
                        font: VexTheme.weighted(VexTheme.font.body, Font.Medium)
                        color: VexTheme.text
                    }
                    VexPlainText {
                        objectName: "accountCaption"
                        text: root.emailCopied ? "已复制邮箱" : "算力平台账号"
                        font: VexTheme.font.micro
                        color: root.emailCopied ? VexTheme.success : VexTheme.textTertiary
                    }
                }
                T.AbstractButton {
                    id: copyButton
                    objectName: "copyButton"
                    visible: root.accountName !== ""
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    focusPolicy: Qt.TabFocus
                    VexFocusRing { shown: parent.activeFocus; controlRadius: 8 }
                    Accessible.name: root.emailCopied ? "已复制邮箱" : "复制邮箱"
                    onClicked: root.copyName()
                    contentItem: Symbol {
                        objectName: "copySymbol"
                        name: root.emailCopied ? "checkmark" : "doc.on.doc"
                        size: VexTheme.font.body.pixelSize
                        color: root.emailCopied ? VexTheme.success : VexTheme.textSecondary
                        opacity: copyButton.pressed ? 0.5 : 1
                    }
                }
            }
        }

        // Balance card.
        Item {
            objectName: "balanceCard"
            Layout.fillWidth: true
            implicitHeight: balanceColumn.implicitHeight + 36
            VexGradientFill {
                anchors.fill: parent
                radius: 16
                gradient: VexTheme.balanceGradient
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: "transparent"
                border.color: VexTheme.border
                border.width: 1
            }
            ColumnLayout {
                id: balanceColumn
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 18
                anchors.bottomMargin: 18
                spacing: 14

                RowLayout {
                    Layout.fillWidth: true
                    VexPlainText {
                        text: "算力余额"
                        font: VexTheme.font.aux
                        color: VexTheme.textSecondary
                    }
                    Item { Layout.fillWidth: true }
                    T.AbstractButton {
                        id: refreshButton
                        objectName: "refreshButton"
                        enabled: !AppModel.profileRefreshing
                        focusPolicy: Qt.TabFocus
                        VexFocusRing { shown: parent.activeFocus; controlRadius: 8 }
                        implicitWidth: Math.max(44, implicitContentWidth)
                        implicitHeight: Math.max(44, implicitContentHeight)
                        Accessible.name: AppModel.profileRefreshing ? "正在刷新算力余额" : "刷新算力余额"
                        onClicked: AppModel.fetchProfile()
                        contentItem: Item {
                            implicitWidth: refreshRow.implicitWidth
                            implicitHeight: refreshRow.implicitHeight
                            RowLayout {
                                id: refreshRow
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                opacity: refreshButton.pressed ? 0.5 : 1
                                Spinner {
                                    objectName: "refreshSpinner"
                                    visible: AppModel.profileRefreshing
                                    color: VexTheme.textSecondary
                                    implicitWidth: 14
                                    implicitHeight: 14
                                }
                                Symbol {
                                    visible: !AppModel.profileRefreshing
                                    name: "arrow.clockwise"
                                    size: VexTheme.font.aux.pixelSize
                                    color: VexTheme.textSecondary
                                }
                                VexPlainText {
                                    objectName: "refreshLabel"
                                    text: AppModel.profileRefreshing ? "刷新中" : "刷新"
                                    font: VexTheme.font.aux
                                    color: VexTheme.textSecondary
                                }
                            }
                        }
                    }
                }
                VexPlainText {
                    objectName: "balance"
                    Layout.fillWidth: true
                    text: AppModel.gasKnown ? VexAccountFormat.number(AppModel.gas) : "—"
                    font.pixelSize: TextStyles.largeTitle.pixelSize
                    font.weight: Font.Bold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.round(TextStyles.largeTitle.pixelSize * 0.6)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: VexTheme.text
                    Accessible.name: AppModel.gasKnown ? "算力余额 " + String(AppModel.gas) : "算力余额未获取"
                }
                VexNote {
                    objectName: "refreshFailedNote"
                    visible: AppModel.profileRefreshFailed
                    tone: VexTone.warning
                    text: AppModel.gasKnown ? "刷新失败，显示的是上次获取的余额。点刷新重试。" : "查询失败，点刷新重试。"
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: VexTheme.alpha(VexTheme.border, 0.8)
                }
                VexInfoRow {
                    objectName: "expiryRow"
                    label: "登录有效至"
                    valueText: root.hasExpiry ? AppModel.loginExpiryText : "—"
                }
            }
        }

        VexExpiryBanner {}

        ColumnLayout {
            objectName: "logoutSection"
            Layout.fillWidth: true
            spacing: 8
            VexSecondaryButtonStyle {
                objectName: "logoutButton"
                text: "退出登录"
                tone: VexTone.error
                fullWidth: true
                minHeight: 50
                onClicked: AppModel.requireLogin("已退出登录")
            }
            VexPlainText {
                objectName: "logoutBroadcastNote"
                Layout.fillWidth: true
                visible: AppModel.broadcasting
                text: "正在录屏：退出后云识别立即断开，系统录屏需要你在控制中心或屏幕顶部的录屏标识里停止。"
                wrapMode: Text.Wrap
                font: VexTheme.font.micro
                color: VexTheme.textSecondary
            }
        }
    }
}
