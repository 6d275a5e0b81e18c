import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views
import Tavrin.Vex
import "VexLoginNote.js" as VexLoginNote

// The Vex sign-in screen: e-mail, verification code, the send and login buttons. The model
// checks everything and reports in one message, which the screen sorts by its wording into a
// note line or the expiry banner; the screen remembers only which button was pressed last.
Item {
    id: root
    objectName: "vexLoginView"

    property string email: ""
    property string code: ""
    // "send" or "login" once a button was pressed; never reset.
    property string lastAction: ""

    readonly property var note: VexLoginNote.classify(AppModel.loginMessage)
    readonly property bool sending: AppModel.loginBusy && lastAction === "send"
    readonly property bool loggingIn: AppModel.loginBusy && lastAction === "login"
    readonly property bool sendFailed: !AppModel.loginBusy && lastAction === "send" && note.kind === "error"
    readonly property bool emailInvalid: note.kind === "error" && AppModel.loginMessage === "请输入有效邮箱"
    readonly property bool codeInvalid: note.kind === "error" && AppModel.loginMessage.indexOf("验证码错误") >= 0
    readonly property string sendTitle: sending ? "发送中…"
        : AppModel.verifyCodeCooldown > 0 ? AppModel.verifyCodeCooldown + " 秒后重发"
        : sendFailed ? "发送失败 · 重试" : "发送验证码"
    // "" means no tint.
    readonly property string sendTone: sending || AppModel.verifyCodeCooldown > 0 || email === "" ? ""
        : sendFailed ? VexTone.error : VexTone.info
    readonly property string displayName: BuildEnvironment.string("CFBundleDisplayName")

    function send() {
        lastAction = "send"
        AppModel.sendVerifyCode(email)
    }
    function logIn() {
        root.forceActiveFocus()
        lastAction = "login"
        AppModel.login(email, code)
    }

    // Once the screen is up: the note and the expiry banner then come as statuses that a reader
    // announces (one that comes with its screen is not), so the message a logout or an expiry
    // sent the user back with is heard as well as seen.
    property bool up: false
    // Between a press of the send button and the model's answer: the focus moves to the code
    // field only once the code was sent.
    property bool codeRequested: false

    // Refreshed once the screen is up, not while it is created: a logout creates it inside the
    // model's announcement of the login state, which the refresh would re-enter.
    // Typed text goes to the e-mail field from the start (to the code field once a code went out).
    Component.onCompleted: {
        (AppModel.verifyCodeSent ? codeField : emailField).editor.forceActiveFocus()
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
                codeField.editor.forceActiveFocus()
        }
    }

    VexPageBackground {
        anchors.fill: parent
        glow: "login"
    }

    VexScrollPage {
        objectName: "loginScroll"
        anchors.fill: parent
        // It fills the window: nothing lies beside it to clip.
        clip: false
        topPadding: 0
        bottomPadding: 0
        fillsHeight: true
        spacing: 0
        // A tap outside the controls hides the keyboard.
        onTappedBeside: root.forceActiveFocus()

        ColumnLayout {
            objectName: "brandBlock"
            Layout.fillWidth: true
            Layout.topMargin: 48
            spacing: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: root.displayName
            VexBrandMark {
                Layout.alignment: Qt.AlignHCenter
                size: 92
                glow: true
            }
            VexPlainText {
                objectName: "displayName"
                visible: root.displayName !== ""
                Layout.fillWidth: true
                Layout.topMargin: 6
                horizontalAlignment: Text.AlignHCenter
                text: root.displayName
                wrapMode: Text.Wrap
                font: VexTheme.font.pageTitle
                color: VexTheme.text
            }
        }

        ColumnLayout {
            objectName: "loginForm"
            Layout.fillWidth: true
            Layout.topMargin: 40
            spacing: 18

            VexBanner {
                objectName: "expiredBanner"
                visible: root.up && root.note.kind === "expired"
                tone: VexTone.warning
                title: "登录已过期"
                detail: "重新获取验证码并登录后即可继续使用。"
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                FieldLabel { text: "邮箱" }
                VexTextField {
                    id: emailField
                    objectName: "emailField"
                    text: root.email
                    placeholderText: "请输入邮箱"
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    invalid: root.emailInvalid
                    label: "邮箱"
                    onEdited: root.email = editor.text
                    onAccepted: codeField.editor.forceActiveFocus()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                FieldLabel { text: "验证码" }
                // Side by side while both fit their least widths (the button first takes
                // its own width), else the button under the field across the whole width.
                Item {
                    id: codeRow
                    objectName: "codeRow"
                    readonly property bool sideBySide: 120 + 10 + Math.max(128, sendButton.implicitWidth) <= width
                    Layout.fillWidth: true
                    implicitHeight: sideBySide ? Math.max(codeField.height, sendButton.height)
                                               : codeField.height + 10 + sendButton.height
                    VexTextField {
                        id: codeField
                        objectName: "codeField"
                        width: codeRow.sideBySide ? codeRow.width - 10 - sendButton.width : codeRow.width
                        height: implicitHeight
                        anchors.verticalCenter: codeRow.sideBySide ? codeRow.verticalCenter : undefined
                        text: root.code
                        placeholderText: "请输入验证码"
                        inputMethodHints: Qt.ImhDigitsOnly
                        invalid: root.codeInvalid
                        label: "验证码"
                        onEdited: root.code = editor.text
                    }
                    VexSecondaryButtonStyle {
                        id: sendButton
                        objectName: "sendButton"
                        width: codeRow.sideBySide ? Math.max(128, implicitWidth) : codeRow.width
                        height: implicitHeight
                        x: codeRow.sideBySide ? codeRow.width - width : 0
                        y: codeRow.sideBySide ? (codeRow.height - height) / 2 : codeField.height + 10
                        text: root.sendTitle
                        tone: root.sendTone
                        fullWidth: !codeRow.sideBySide
                        minHeight: 50
                        enabled: !AppModel.loginBusy && AppModel.verifyCodeCooldown <= 0 && root.email !== ""
                        Accessible.name: root.sendTitle
                        onClicked: {
                            root.codeRequested = true
                            root.send()
                        }
                    }
                }
                // Digits spaced out once the field holds anything.
                Binding {
                    target: codeField.editor
                    property: "font"
                    value: Qt.font({ pixelSize: VexTheme.font.body.pixelSize, letterSpacing: root.code === "" ? 0 : 2 })
                }
                VexNote {
                    objectName: "loginNote"
                    accessibleStatus: true
                    visible: root.up && ["success", "neutral", "error"].indexOf(root.note.kind) >= 0
                    text: root.note.text
                    tone: root.note.kind === "success" ? VexTone.success
                        : root.note.kind === "error" ? VexTone.error : VexTone.neutral
                }
            }

            VexPrimaryButtonStyle {
                id: loginButton
                objectName: "loginButton"
                Layout.topMargin: 8
                text: root.loggingIn ? "登录中…" : "登录"
                busy: root.loggingIn
                enabled: !AppModel.loginBusy && AppModel.verifyCodeSent && root.email !== "" && root.code !== ""
                onClicked: root.logIn()
                contentItem: Item {
                    implicitWidth: loginLabel.implicitWidth
                    implicitHeight: loginLabel.implicitHeight
                    RowLayout {
                        id: loginLabel
                        anchors.centerIn: parent
                        spacing: 8
                        Spinner {
                            objectName: "loginSpinner"
                            visible: root.loggingIn
                            color: VexTheme.textSecondary
                        }
                        VexPlainText {
                            objectName: "buttonLabel"
                            text: loginButton.text
                            font: loginButton.font
                            color: loginButton.labelColor
                        }
                    }
                }
            }

            VexPlainText {
                objectName: "sendFirstHint"
                visible: !AppModel.verifyCodeSent
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "请先点「发送验证码」，收到邮件后再填写登录"
                wrapMode: Text.Wrap
                font: VexTheme.font.micro
                color: VexTheme.textTertiary
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 32
        }

        VexPlainText {
            objectName: "versionLine"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            text: "版本 " + AppInfo.version
            font.pixelSize: VexTheme.font.micro.pixelSize
            color: VexTheme.textTertiary
        }
    }

    component FieldLabel: VexPlainText {
        font: VexTheme.font.aux
        color: VexTheme.textSecondary
        Accessible.ignored: true
    }
}
