import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Vex

// Up to three banners, in this order: no recognition server, the gateway's guidance, the frame
// receiver's error. Each shows only while its condition holds; without any it takes no space.
// `spacing` is the caller's spacing between its sections.
ColumnLayout {
    id: root
    objectName: "statusBanners"
    readonly property bool noServer: AppModel.serverBase === ""
    readonly property bool hasGuidance: AppModel.guidance !== undefined && AppModel.guidance !== null
    readonly property bool receiverFailed: AppModel.receiverError !== ""

    visible: noServer || hasGuidance || receiverFailed
    Layout.fillWidth: true

    VexBanner {
        id: serverBanner
        objectName: "serverBanner"
        Layout.fillWidth: true
        visible: root.noServer
        tone: VexTone.warning
        symbol: "server.rack"
        title: "安装包未配置云识别服务器"
        detail: "请安装最新版本后再开始录屏。"
    }
    VexBanner {
        id: guidanceBanner
        objectName: "guidanceBanner"
        Layout.fillWidth: true
        visible: root.hasGuidance
        tone: VexTone.warning
        title: root.hasGuidance ? AppModel.guidance.title : ""
        detail: root.hasGuidance ? AppModel.guidance.detail : ""
    }
    VexBanner {
        id: receiverBanner
        objectName: "receiverBanner"
        Layout.fillWidth: true
        visible: root.receiverFailed
        tone: VexTone.error
        symbol: "xmark.octagon"
        title: "收帧服务异常"
        detail: AppModel.receiverError + "。请完全退出本 App 后重开。"
    }
}
