import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrin
import Tavrin.Views
import Tavrin.Vex
import "VexGameTexts.js" as Texts

// The poker app's default table settings beside the ones recognition needs, for the platform
// given when the sheet opens (exactly "aa" is AaPoker, anything else WePoker). A sheet over
// the page, closed by "完成", Escape or a click outside it.
Popup {
    id: sheet
    objectName: "exampleSheet"
    property string platform
    readonly property var example: Texts.example(platform)

    parent: T.Overlay.overlay
    x: 0
    y: parent ? Math.min(48, parent.height * 0.06) : 0
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    readonly property FocusReturn focusReturn: FocusReturn { target: sheet }
    palette.window: VexTheme.bg
    palette.windowText: VexTheme.text
    palette.base: VexTheme.surface
    palette.text: VexTheme.text
    palette.button: VexTheme.raised
    palette.buttonText: VexTheme.text
    palette.highlight: VexTheme.accent
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle {
        color: VexTheme.bg
        radius: 12
    }

    component PictureColumn: ColumnLayout {
        id: column
        property bool ok
        property string image
        property string label
        spacing: 8
        // The two columns share the row equally, whatever their pictures' own widths.
        Layout.maximumWidth: Number.POSITIVE_INFINITY
        VexTag {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            text: column.ok ? "正确设置" : "默认（识别失败）"
            tone: column.ok ? VexTone.success : VexTone.warning
            symbol: column.ok ? "checkmark" : "exclamationmark.triangle"
        }
        Image {
            id: picture
            objectName: "exampleImage"
            // As wide as the column, at most the picture's own width (a wide window does not
            // blow it up), keeping its aspect.
            Layout.fillWidth: true
            Layout.maximumWidth: sourceSize.width
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 0
            source: "qrc:/qt/qml/Tavrin/Views/Assets/" + column.image + ".png"
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            Accessible.role: Accessible.Graphic
            Accessible.name: column.label
            // Rounded corners: the sheet's colour covers the picture outside the outline.
            Canvas {
                anchors.fill: parent
                readonly property color edge: column.ok ? VexTheme.alpha(VexTheme.success, 0.6) : VexTheme.border
                readonly property real lineWidth: column.ok ? 1.5 : 1
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onEdgeChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = VexTheme.bg
                    ctx.fillRule = Qt.OddEvenFill
                    ctx.beginPath()
                    ctx.rect(0, 0, width, height)
                    ctx.roundedRect(0, 0, width, height, 16, 16)
                    ctx.fill()
                    ctx.strokeStyle = edge
                    ctx.lineWidth = lineWidth
                    ctx.beginPath()
                    ctx.roundedRect(lineWidth / 2, lineWidth / 2, width - lineWidth, height - lineWidth, 16, 16)
                    ctx.stroke()
                }
            }
        }
    }

    // It holds the keyboard focus as the sheet opens (a reader names it by the title); the bar's
    // keys scroll the example too.
    contentItem: ColumnLayout {
        focus: true
        Keys.forwardTo: [scroll]
        Accessible.role: Accessible.Pane
        Accessible.name: sheet.example.title
        spacing: 0
        VexNavigationBar {
            objectName: "exampleBar"
            Layout.fillWidth: true
            showsBack: false
            title: sheet.example.title
            T.AbstractButton {
                objectName: "exampleDone"
                focusPolicy: Qt.TabFocus
                VexFocusRing { shown: parent.activeFocus; controlRadius: 8 }
                padding: 8
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                Accessible.name: "完成"
                contentItem: VexPlainText {
                    text: "完成"
                    font: VexTheme.weighted(TextStyles.body, Font.DemiBold)
                    color: VexTheme.link
                }
                onClicked: sheet.close()
            }
        }
        VexScrollPage {
            id: scroll
            objectName: "exampleScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            topPadding: 20
            bottomPadding: 20
            spacing: 12

            VexTag {
                text: "当前设置要求"
                tone: VexTone.info
                symbol: "list.bullet"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                PictureColumn {
                    objectName: "exampleDefault"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    ok: false
                    image: sheet.example.defaultImage
                    label: sheet.example.defaultLabel
                }
                PictureColumn {
                    objectName: "exampleRequired"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    ok: true
                    image: sheet.example.requiredImage
                    label: sheet.example.requiredLabel
                }
            }
            VexPlainText {
                objectName: "exampleInstructions"
                Layout.fillWidth: true
                text: sheet.example.instructions
                wrapMode: Text.Wrap
                font: VexTheme.font.aux
                color: VexTheme.textSecondary
            }
        }
    }
}
