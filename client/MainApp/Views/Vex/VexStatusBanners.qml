import QtQuick
import QtQuick.Layouts
import QtQml.Models
import Tavrin
import Tavrin.Vex

// Up to three banners, in this order: no recognition server, the gateway's guidance, the frame
// receiver's error. Each shows only while its own condition holds. The group has no stack of
// its own: the banners land in the caller's ColumnLayout, at its width and spacing.
Repeater {
    id: root
    objectName: "statusBanners"
    readonly property bool hasGuidance: AppModel.guidance !== undefined && AppModel.guidance !== null

    model: ObjectModel {
        VexBanner {
            objectName: "serverBanner"
            Layout.fillWidth: true
            visible: AppModel.serverBase === ""
            tone: VexTone.warning
            symbol: "server.rack"
            title: "安装包未配置云识别服务器"
            detail: "请安装最新版本后再开始录屏。"
        }
        VexBanner {
            objectName: "guidanceBanner"
            Layout.fillWidth: true
            visible: root.hasGuidance
            tone: VexTone.warning
            title: root.hasGuidance ? AppModel.guidance.title : ""
            detail: root.hasGuidance ? AppModel.guidance.detail : ""
        }
        VexBanner {
            objectName: "receiverBanner"
            Layout.fillWidth: true
            visible: AppModel.receiverError !== ""
            tone: VexTone.error
            symbol: "xmark.octagon"
            title: "收帧服务异常"
            detail: AppModel.receiverError + "。"
        }
    }
}
