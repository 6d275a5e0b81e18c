import QtQuick
import Tavrin

// Up to three banners, in this order: no recognition server, the gateway's guidance, the
// frame receiver's error. Without any of them it takes no space.
Column {
    id: root
    objectName: "statusBanners"
    readonly property bool hasGuidance: AppModel.guidance !== undefined && AppModel.guidance !== null
    spacing: 14
    visible: serverBanner.visible || guidanceBanner.visible || receiverBanner.visible

    Banner {
        id: serverBanner
        objectName: "serverBanner"
        width: root.width
        visible: AppModel.serverBase === ""
        icon: "server.rack"
        tone: Theme.amber
        title: "安装包未配置云识别服务器"
        detail: "请安装最新版本后再开始录屏。"
    }
    Banner {
        id: guidanceBanner
        objectName: "guidanceBanner"
        width: root.width
        visible: root.hasGuidance
        icon: "exclamationmark.triangle.fill"
        tone: Theme.amber
        title: root.hasGuidance ? AppModel.guidance.title : ""
        detail: root.hasGuidance ? AppModel.guidance.detail : ""
    }
    Banner {
        id: receiverBanner
        objectName: "receiverBanner"
        width: root.width
        visible: AppModel.receiverError !== ""
        icon: "xmark.octagon.fill"
        tone: Theme.bad
        title: "收帧服务异常"
        detail: AppModel.receiverError + "。请完全退出本 App 后重开。"
    }
}
