import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views

// The Vex edition's screen of a build without a configured environment. It reads only the
// build settings, never the model.
Item {
    id: root
    objectName: "vexUnavailableView"

    VexPageBackground {
        anchors.fill: parent
        glow: "login"
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 56)
        spacing: 18

        Symbol {
            objectName: "unavailableSymbol"
            Layout.alignment: Qt.AlignHCenter
            name: "icloud.slash"
            size: TextStyles.largeTitle.pixelSize
            color: VexTheme.warning
        }
        VexPlainText {
            objectName: "unavailableTitle"
            Layout.alignment: Qt.AlignHCenter
            text: AppInfo.displayName
            font: VexTheme.font.pageTitle
            color: VexTheme.text
        }
        VexPlainText {
            objectName: "unavailableMessage"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: root.width - 56
            text: "当前环境地址未配置，暂不支持登录和录屏。"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: VexTheme.font.body
            color: VexTheme.textSecondary
        }
        VexPlainText {
            objectName: "unavailableVersion"
            Layout.alignment: Qt.AlignHCenter
            text: "版本 " + AppInfo.version + "（" + AppInfo.build + "）"
            font.pixelSize: VexTheme.font.micro.pixelSize
            color: VexTheme.textTertiary
        }
    }
}
