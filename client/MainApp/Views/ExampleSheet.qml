import QtQuick
import Tavrin

// The table-setup example: the poker app's default settings beside the required ones.
Sheet {
    id: root
    readonly property bool aa: AppModel.platform === "aa"
    readonly property string title: aa ? "AaPoker 牌桌设置示例" : "WePoker 牌桌设置示例"

    content: Component {
        Item {
            // The toolbar's keys scroll the example too.
            Keys.forwardTo: [scroll]
            // It holds the keyboard focus as the sheet opens: a reader names it by the title.
            Accessible.role: Accessible.Pane
            Accessible.name: root.title
            // Toolbar: "完成" in the confirmation place.
            Item {
                id: toolbar
                width: parent.width
                height: 44
                PlainButton {
                    objectName: "exampleDone"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: "完成"
                    onClicked: root.dismissed()
                    PlainText {
                        text: "完成"
                        font.pixelSize: Theme.body
                        font.bold: true
                        color: Theme.ok
                    }
                }
            }
            // Scrolls when the window is shorter than the pictures and the entry text (a
            // landscape window).
            ScrollingPage {
                id: scroll
                objectName: "exampleScroll"
                anchors.fill: parent
                anchors.topMargin: toolbar.height
                padding: 18
                spacing: 12
                clip: true
                PlainText {
                    objectName: "exampleTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.title
                    heading: true
                    font.pixelSize: Theme.headline
                    font.bold: true
                    color: Theme.white
                }
                Row {
                    width: parent.width
                    spacing: 12
                    ExampleColumn {
                        objectName: "exampleDefault"
                        width: (parent.width - 12) / 2
                        ok: false
                        image: root.aa ? "AATableSettingsDefault" : "TableSettingsDefault"
                        label: root.aa ? "AaPoker 默认牌桌设置：经典桌布——需要改成浅绿"
                                       : "WePoker 默认牌桌设置：经典绿桌面、双色牌面——两处都需要修改"
                    }
                    ExampleColumn {
                        objectName: "exampleRequired"
                        width: (parent.width - 12) / 2
                        ok: true
                        image: root.aa ? "AATableSettingsExample" : "TableSettingsExample"
                        label: root.aa ? "AaPoker 牌桌设置示例：长尺寸带人物图案的牌面、W 风格浅绿桌布"
                                       : "WePoker 牌桌设置示例：常规数字、简洁四色牌面、典雅黑桌面"
                    }
                }
                PlainText {
                    objectName: "exampleEntry"
                    width: parent.width
                    text: root.aa ? "入口：牌局内菜单 → 个性设置 → 房间设置。改一处：桌布设置选「W 风格」里的「浅绿」（默认是「经典」）。牌面保持默认的「长尺寸」左侧。桌布风格切换在下一手生效。"
                                  : "入口：牌局界面左上角菜单 → 桌面设置。改两处：牌面设置选右侧四色牌面，桌面风格选「典雅黑」。"
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.dim
                }
            }
        }
    }
}
