import QtQuick
import Tavrin

// The lobby's header: brand row, account row with the copy button, balance row with logout,
// and the expiry banner while the login expires soon.
Rectangle {
    id: root
    objectName: "lobbyHeader"
    property bool emailCopied: false
    signal copyEmail()

    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: Theme.card

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 10

        Item {
            width: parent.width
            height: 40
            BrandMark { id: mark; size: 40 }
            PlainText {
                anchors.left: mark.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: BuildEnvironment.string("CFBundleDisplayName")
                heading: true
                font.pixelSize: Theme.title3
                font.bold: true
                color: Theme.white
            }
            PlainText {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "v" + AppInfo.version
                font.pixelSize: Theme.caption2
                color: Theme.dim
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.white, 0.08) }

        Item {
            width: parent.width
            height: Math.max(accountRow.height, expiryText.height)
            Row {
                id: accountRow
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Symbol { name: "person.crop.circle.fill"; color: Theme.ok; anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    objectName: "accountName"
                    width: Math.min(implicitWidth, column.width - expiryText.width - 8 - Theme.subheadline * 1.2 - 8 - (copyButtonBox.visible ? copyButtonBox.width + 8 : 0) - 8)
                    text: AppModel.accountName !== "" ? AppModel.accountName : "已登录"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.subheadline
                    font.bold: true
                    color: Theme.white
                    anchors.verticalCenter: parent.verticalCenter
                }
                PlainButton {
                    id: copyButtonBox
                    objectName: "copyButton"
                    visible: AppModel.accountName !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: root.emailCopied ? "已复制邮箱" : "复制邮箱"
                    onClicked: root.copyEmail()
                    Rectangle {
                        width: copyRow.implicitWidth + 14
                        height: copyRow.implicitHeight + 6
                        radius: height / 2
                        color: root.emailCopied ? Theme.alpha(Theme.ok, 0.14) : Theme.alpha(Theme.white, 0.08)
                        Row {
                            id: copyRow
                            anchors.centerIn: parent
                            spacing: 3
                            Symbol {
                                name: root.emailCopied ? "checkmark" : "doc.on.doc"
                                size: Theme.caption2
                                color: copyText.color
                            }
                            PlainText {
                                id: copyText
                                objectName: "copyText"
                                text: root.emailCopied ? "已复制" : "复制"
                                font.pixelSize: Theme.caption2
                                color: root.emailCopied ? Theme.ok : Theme.dim
                            }
                        }
                    }
                }
            }
            PlainText {
                id: expiryText
                objectName: "loginExpiry"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "有效至 " + AppModel.loginExpiryText
                maximumLineCount: 1
                font.pixelSize: Theme.caption2
                color: Theme.dim
            }
        }

        Item {
            width: parent.width
            height: Math.max(balance.height, logout.height)
            PlainText {
                id: balance
                objectName: "balance"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - logout.width - 8
                // No-break spaces keep the count with "约" and its unit on one line.
                text: GameCatalog.platformTitle(AppModel.platform) + " · 算力 " + AppModel.gas
                      + " · 约\u00a0" + AppModel.remainingHandsText + "\u00a0手"
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                font.bold: true
                color: Theme.busy
            }
            BorderedButton {
                id: logout
                objectName: "logoutButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "退出登录"
                tint: Theme.bad
                onClicked: AppModel.requireLogin("已退出登录")
            }
        }

        Rectangle {
            objectName: "expiryBanner"
            visible: AppModel.expiringSoon
            width: parent.width
            height: expiryRow.implicitHeight + 16
            radius: 10
            color: Theme.alpha(Theme.busy, 0.12)
            Item {
                id: expiryRow
                x: 8
                y: 8
                width: parent.width - 16
                implicitHeight: Math.max(notice.implicitHeight, relogin.implicitHeight)
                Symbol {
                    id: warn
                    name: "exclamationmark.triangle.fill"
                    color: Theme.busy
                    anchors.verticalCenter: parent.verticalCenter
                }
                PlainText {
                    id: notice
                    objectName: "expiryNotice"
                    accessibleStatus: true
                    anchors.left: warn.right
                    anchors.leftMargin: 8
                    anchors.right: relogin.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppModel.expiryNoticeText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption2
                    font.bold: true
                    color: Theme.busy
                }
                BorderedButton {
                    id: relogin
                    objectName: "reloginButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "重新登录"
                    tint: Theme.busy
                    prominent: true
                    onClicked: AppModel.reloginForExpiry()
                }
            }
        }
    }
}
