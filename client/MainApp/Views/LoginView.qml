import QtQuick
import Tavrin

// The default edition's login screen: e-mail, verification code, send and login buttons.
// Every check and message is the model's; the screen only shows them.
Rectangle {
    id: root
    objectName: "loginView"
    property string email: ""
    property string code: ""

    // A login message that reports success: sent or succeeded. Failures of sending contain
    // "发送" as well ("验证码发送失败…"), so "发送" alone says nothing.
    function isSuccessMessage(message) {
        return message.indexOf("成功") >= 0 || message.indexOf("已发送") >= 0
    }
    // Only an expired login switches the subtitle; an expired verification code does not.
    function isExpiredLogin(message) {
        return message.indexOf("登录已过期") >= 0
    }

    // Once the screen is up: the message line then comes as a status that a reader announces
    // (one that comes with its screen is not), so the message a logout or an expiry sent the
    // user back with is heard as well as seen.
    property bool up: false
    // Between a press of the send button and the model's answer: the focus moves to the code
    // field only once the code was sent.
    property bool codeRequested: false

    color: Theme.bg
    // Refreshed once the screen is up, not while it is created: a logout creates it inside the
    // model's announcement of the login state, which the refresh would re-enter.
    // Typed text goes to the e-mail field from the start (to the code field once a code went out).
    Component.onCompleted: {
        (AppModel.verifyCodeSent ? codeField : emailField).edit()
        Qt.callLater(() => {
            AppModel.refreshLoginState()
            root.up = true
        })
    }
    Connections {
        target: AppModel
        enabled: root.codeRequested
        function onLoginMessageChanged() {
            root.codeRequested = false
            if (AppModel.loginMessage === "验证码已发送至邮箱")
                codeField.edit()
        }
    }

    ScrollingPage {
        anchors.fill: parent
        padding: 22
        topPadding: 36
        bottomPadding: 36

        Item {
            width: parent.width
            height: panel.height

            BlurredShadow {
                objectName: "panelShadow"
                source: panel
                color: Qt.rgba(0, 0, 0, 0.3)
                radius: 16
                offsetY: 8
            }
            Rectangle {
                id: panel
                width: parent.width
                height: header.height + form.height
                radius: 24
                color: Theme.card
                clip: true

                // Header: mark, display name and subtitle on the felt colour.
                Rectangle {
                    id: header
                    width: parent.width
                    height: headerColumn.implicitHeight + 48
                    color: Theme.felt
                    radius: 24
                    Rectangle { // square off the header's lower corners
                        width: parent.width; height: 24; y: parent.height - 24; color: Theme.felt
                    }
                    Column {
                        id: headerColumn
                        y: 24
                        width: parent.width
                        spacing: 8
                        BrandMark { size: 72; anchors.horizontalCenter: parent.horizontalCenter }
                        PlainText {
                            objectName: "displayName"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: BuildEnvironment.string("CFBundleDisplayName")
                            font.pixelSize: 28
                            font.weight: Font.ExtraBold
                            color: Theme.text
                        }
                        PlainText {
                            objectName: "subtitle"
                            readonly property bool expired: root.isExpiredLogin(AppModel.loginMessage)
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: expired ? "登录已过期，请重新登录" : "使用算力平台邮箱验证码登录"
                            font.pixelSize: Theme.subheadline
                            color: expired ? Theme.busy : Theme.dim
                        }
                    }
                }

                Column {
                    id: form
                    y: header.height
                    x: 22
                    width: parent.width - 44
                    spacing: 14
                    topPadding: 22
                    bottomPadding: 22

                    Field {
                        id: emailField
                        objectName: "emailField"
                        width: parent.width
                        symbol: "envelope"
                        placeholder: "邮箱"
                        text: root.email
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        onTextEdited: root.email = text
                    }

                    Row {
                        width: parent.width
                        spacing: 8
                        // The code box, with its own inset of 13, centred beside the taller send button.
                        Field {
                            id: codeField
                            objectName: "codeField"
                            width: parent.width - sendButton.width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "lock"
                            placeholder: "验证码"
                            text: root.code
                            inputMethodHints: Qt.ImhDigitsOnly
                            onTextEdited: root.code = text
                            onAccepted: if (loginButton.enabled) loginButton.clicked()
                        }
                        BrandButtonStyle {
                            id: sendButton
                            objectName: "sendButton"
                            text: AppModel.verifyCodeCooldown <= 0 ? "发送验证码" : "重发 " + AppModel.verifyCodeCooldown + "s"
                            fontSize: Theme.caption
                            labelHeight: 52
                            enabled: !AppModel.loginBusy && AppModel.verifyCodeCooldown <= 0 && root.email !== ""
                            onClicked: {
                                root.codeRequested = true
                                AppModel.sendVerifyCode(root.email)
                            }
                        }
                    }

                    PlainText {
                        objectName: "loginMessage"
                        accessibleStatus: true
                        visible: root.up && AppModel.loginMessage !== "登录你的账号"
                        width: parent.width
                        text: AppModel.loginMessage
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: Theme.caption
                        color: root.isSuccessMessage(AppModel.loginMessage) ? Theme.ok : Theme.bad
                    }

                    BrandButtonStyle {
                        id: loginButton
                        objectName: "loginButton"
                        width: parent.width
                        text: "登录"
                        fontSize: Theme.headline
                        labelHeight: 50
                        enabled: !AppModel.loginBusy && AppModel.verifyCodeSent && root.email !== "" && root.code !== ""
                        leading: AppModel.loginBusy ? spinner : null
                        onClicked: AppModel.login(root.email, root.code)
                        Component {
                            id: spinner
                            Spinner { color: Theme.bg; objectName: "loginSpinner" }
                        }
                    }

                    PlainText {
                        objectName: "codeHint"
                        visible: !AppModel.verifyCodeSent
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "请先点「发送验证码」,收到邮件后再填写登录"
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.caption2
                        color: Theme.dim
                    }
                    PlainText {
                        objectName: "version"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "v" + AppInfo.version
                        font.pixelSize: Theme.caption2
                        color: Theme.dim
                    }
                }
            }
        }
    }
}
