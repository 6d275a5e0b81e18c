import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Vex

// First use of the block overlay: shrink it to its smallest size, drag it to the bottom right
// corner, confirm once.
VexCard {
    objectName: "pipGuideCard"
    highlighted: true

    VexCardTitle {
        title: "第一次用：把悬浮窗变小，放到右下角"
        symbol: "sparkles"
    }
    VexStepRow {
        objectName: "minimizeStep"
        number: 1
        done: AppModel.pipMinimized
        title: "双指捏小悬浮窗，捏到最小"
        hint: "捏到最小会自动打勾"
        trailing: VexTag {
            objectName: "minimizedTag"
            text: AppModel.pipMinimized ? "已完成" : "待完成"
            tone: AppModel.pipMinimized ? VexTone.success : VexTone.neutral
            symbol: AppModel.pipMinimized ? "checkmark" : "circle.dashed"
        }
    }
    VexStepRow {
        objectName: "placeStep"
        number: 2
        done: false
        title: "按住悬浮窗，拖到右下角"
        hint: "放好后点右边的按钮"
        trailing: VexGuideConfirmButton { onClicked: AppModel.finishPipGuide() }
    }
    VexGuideFootnote { text: "大小和位置系统都会记住，只需要做一次" }
}
