import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Vex

// The lobby's and the account page's notice of a login about to expire, with its "重新登录"
// button: shown while the login expires soon, in the error tone once it has expired.
VexBanner {
    id: root
    objectName: "expiryBanner"
    readonly property bool expired: AppModel.expiryNoticeText.indexOf("已过期") >= 0
    visible: AppModel.expiringSoon
    tone: expired ? VexTone.error : VexTone.warning
    symbol: "clock"
    title: AppModel.expiryNoticeText

    VexSecondaryButtonStyle {
        objectName: "reloginButton"
        Layout.topMargin: 4
        text: "重新登录"
        tone: root.tone
        fullWidth: false
        minHeight: 36
        onClicked: AppModel.reloginForExpiry()
    }
}
