import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Views

// The default edition's screen of a build without a configured environment. It reads only
// the build settings, never the model.
Rectangle {
    id: root
    objectName: "unavailableView"
    color: Theme.bg

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 56)
        spacing: 18

        Symbol {
            objectName: "unavailableSymbol"
            Layout.alignment: Qt.AlignHCenter
            name: "icloud.slash"
            size: 34
            color: "white"
        }
        PlainText {
            objectName: "unavailableTitle"
            Layout.alignment: Qt.AlignHCenter
            text: AppInfo.displayName
            font.pixelSize: Theme.title
            font.bold: true
            color: "white"
        }
        PlainText {
            objectName: "unavailableMessage"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: root.width - 56
            text: "当前环境地址未配置，暂不支持登录和录屏。"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.body
            color: "white"
        }
        PlainText {
            objectName: "unavailableVersion"
            Layout.alignment: Qt.AlignHCenter
            text: "版本 v" + AppInfo.version + "(" + AppInfo.build + ")"
            font.pixelSize: Theme.caption
            color: "white"
        }
    }
}
