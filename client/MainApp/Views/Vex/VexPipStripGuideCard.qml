import QtQuick
import QtQuick.Layouts
import Tavrin
import Tavrin.Vex

// First use of the strip overlay: drag it to the top edge, confirm once.
VexCard {
    objectName: "pipStripGuideCard"
    highlighted: true

    VexCardTitle {
        title: "第一次用：把悬浮条拖到屏幕最上边"
        symbol: "sparkles"
    }
    VexStepRow {
        objectName: "stripPlaceStep"
        number: 1
        done: false
        title: "按住悬浮条，拖到屏幕最上边"
        hint: "放在顶部不挡牌；放好后点右边的按钮"
        trailing: VexGuideConfirmButton { onClicked: AppModel.finishPipStripGuide() }
    }
    VexGuideFootnote { text: "位置系统会记住，只需要做一次" }
}
