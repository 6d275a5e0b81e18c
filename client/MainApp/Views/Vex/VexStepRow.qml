import QtQuick
import QtQuick.Layouts

// One numbered step of the game page: its badge, a title over a hint, and a trailing control
// built from `trailing` (none when null). Side by side while the badge, 150 points of text,
// the gap and the control fit; otherwise the control goes under the texts, so the text is
// never squeezed below 150 points.
VexViewThatFits {
    id: root
    objectName: "stepRow"
    property int number: 1
    property bool done: false
    property string title
    property string hint
    property Component trailing: null
    readonly property bool wide: chosenIndex === 0

    component Texts: ColumnLayout {
        spacing: 2
        VexPlainText {
            objectName: "stepTitle"
            Layout.fillWidth: true
            text: root.title
            wrapMode: Text.Wrap
            font: VexTheme.weighted(VexTheme.font.bodySmall, Font.DemiBold)
            color: VexTheme.text
        }
        VexPlainText {
            objectName: "stepHint"
            Layout.fillWidth: true
            text: root.hint
            wrapMode: Text.Wrap
            font: VexTheme.font.micro
            color: VexTheme.textSecondary
        }
    }

    RowLayout {
        spacing: 12
        VexStepBadge {
            number: root.number
            done: root.done
        }
        Texts {
            id: wideTexts
            Layout.minimumWidth: 150
            Layout.preferredWidth: 150
            Layout.maximumWidth: Math.max(150, wideTexts.implicitWidth)
            Layout.fillWidth: true
        }
        Item {
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
            Layout.fillWidth: true
        }
        Loader {
            visible: root.trailing !== null
            sourceComponent: root.trailing
        }
    }
    RowLayout {
        spacing: 12
        VexStepBadge {
            Layout.alignment: Qt.AlignTop
            number: root.number
            done: root.done
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 8
            Texts { Layout.fillWidth: true }
            Loader {
                visible: root.trailing !== null
                sourceComponent: root.trailing
            }
        }
    }
}
