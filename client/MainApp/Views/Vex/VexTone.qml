pragma Singleton
import QtQuick

// The semantic tone of tags, banners, notes and secondary buttons: "neutral", "info",
// "success", "warning" or "error", each with its colour and its symbol.
QtObject {
    readonly property string neutral: "neutral"
    readonly property string info: "info"
    readonly property string success: "success"
    readonly property string warning: "warning"
    readonly property string error: "error"
    readonly property var cases: [neutral, info, success, warning, error]

    function color(tone) {
        switch (tone) {
        case info: return VexTheme.accent
        case success: return VexTheme.success
        case warning: return VexTheme.warning
        case error: return VexTheme.error
        default: return VexTheme.textSecondary
        }
    }
    function symbol(tone) {
        switch (tone) {
        case info: return "arrow.triangle.2.circlepath"
        case success: return "checkmark"
        case warning: return "exclamationmark.triangle"
        case error: return "xmark"
        default: return "circle.dashed"
        }
    }
}
