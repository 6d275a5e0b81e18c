import QtQuick
import QtQml.Models
import Tavrin

// Up to three banners, in this order: no recognition server, the gateway's guidance, the
// frame receiver's error. Each shows only while its own condition holds. The group has no
// column of its own: the banners land in the caller's column, at its width and spacing.
Repeater {
    id: root
    objectName: "statusBanners"
    readonly property bool hasGuidance: AppModel.guidance !== undefined && AppModel.guidance !== null

    model: ObjectModel {
        Banner {
            objectName: "serverBanner"
            width: parent ? parent.width : 0
            visible: AppModel.serverBase === ""
            icon: "server.rack"
            tone: Theme.amber
            title: "安装包未配置云识别服务器"
            detail: "请安装最新版本后再开始录屏。"
        }
        Banner {
            objectName: "guidanceBanner"
            width: parent ? parent.width : 0
            visible: root.hasGuidance
            icon: "exclamationmark.triangle.fill"
            tone: Theme.amber
            title: root.hasGuidance ? AppModel.guidance.title : ""
            detail: root.hasGuidance ? AppModel.guidance.detail : ""
        }
        Banner {
            objectName: "receiverBanner"
            width: parent ? parent.width : 0
            visible: AppModel.receiverError !== ""
            icon: "xmark.octagon.fill"
            tone: Theme.bad
            title: "收帧服务异常"
            detail: AppModel.receiverError + "。"
        }
    }
}
