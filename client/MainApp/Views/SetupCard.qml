import QtQuick
import Tavrin

// Which table settings the poker app needs: AaPoker's for "aa", WePoker's for every other key.
CardBox {
    id: root
    objectName: "setupCard"
    signal showExample()
    // One accessibility container; its rows and the example button stay reachable inside it.
    Accessible.role: Accessible.Grouping
    Accessible.name: "识别环境"
    readonly property bool aa: AppModel.platform === "aa"
    readonly property string intro: aa ? "请按示例完成 AaPoker 牌桌设置。"
        : "请按示例完成 WePoker 牌桌设置。录屏后会自动检查；若设置不符合要求，悬浮窗会及时提醒，调整完成后自动恢复。"
    readonly property var requirements: aa ? [
        ["牌面设置", "「长尺寸」里左侧带人物图案的牌面（默认即是）"],
        ["桌布设置", "「W 风格」里选「浅绿」（默认是「经典」，要改）"]
    ] : [
        ["记分牌显示单位", "选择「常规数字」"],
        ["牌面设置", "选择右侧的简洁四色牌面"],
        ["桌面风格", "选择「典雅黑」"]
    ]

    Item {
        width: parent.width
        height: Math.max(title.height, exampleButton.height)
        SymbolLabel { id: title; text: "识别环境"; symbol: "checkmark.shield.fill"; bold: true; heading: true; color: Theme.ok; anchors.verticalCenter: parent.verticalCenter }
        BorderedButton {
            id: exampleButton
            objectName: "showExampleButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "查看示例"
            symbol: "photo"
            tint: Theme.accent
            onClicked: root.showExample()
        }
    }
    PlainText {
        objectName: "setupIntro"
        width: parent.width
        text: root.intro
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.dim
    }
    Repeater {
        objectName: "requirementRows"
        model: root.requirements
        Row {
            required property var modelData
            width: parent.width
            spacing: 10
            Symbol {
                name: "circle.fill"
                size: 7
                color: Theme.busy
                topPadding: 6
            }
            TwoLineText {
                objectName: "requirementRow"
                width: parent.width - 20
                title: modelData[0]
                detail: modelData[1]
            }
        }
    }
}
