#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The overlay's eight states. The order matters: the first-use guides show only for the
// states before `thinking` (idle and waiting).
enum class PipState {
    idle,
    waiting,
    thinking,
    advice,
    out,
    adjustSettings,
    occluded,
    netDown,
};

inline constexpr std::array<PipState, 8> allPipStates = {
    PipState::idle,     PipState::waiting,        PipState::thinking, PipState::advice,
    PipState::out,      PipState::adjustSettings, PipState::occluded, PipState::netDown,
};

// The state's raw value: its case name ("idle", "adjustSettings"...).
QString pipStateRawValue(PipState state);
// The state named exactly `rawValue` (case-sensitive); none for any other text.
std::optional<PipState> pipStateFromRawValue(const QString &rawValue);
// The state's colour: the dot of the block layout and the bar of the strip layout.
QColor pipStateTint(PipState state);

// The overlay's two layouts: the 4:3 box of the hold'em platforms and the long top bar of
// the pineapple platforms.
enum class PipLayout {
    block,
    strip,
};

// 400 x 300 points for the box, 420 x 35 for the bar.
QSizeF pipPreferredContentSize(PipLayout layout);
// The minimum size of the layout: 120 x 90 for the box, 336 x 28 for the bar.
QSizeF pipMinimumContentSize(PipLayout layout);

// Colours shared by both layouts (opaque).
namespace HUDColors {
QColor infoGray();   // white 0.88: detail line, strip tag
QColor mainGray();   // white 0.93: status text
QColor adviceGold(); // 1.0, 0.84, 0.3: advice without a pill
} // namespace HUDColors

// Everything the overlay shows: one plain value, compared field by field.
struct HUDFrame
{
    // Where a frame comes from: a gateway "hud" message of a generation, or the app itself.
    struct Source
    {
        enum class Kind { server, local };

        static Source server(qint64 generation) { return {Kind::server, generation}; }
        static Source local() { return {Kind::local, 0}; }

        bool isServer() const { return kind == Kind::server; }
        bool operator==(const Source &) const = default;

        Kind kind = Kind::local;
        qint64 generation = 0; // the payload of `server`; 0 for `local`
    };

    QString text;     // status or advice line, drawn unless mainLine() picks `main`
    PipState state = PipState::idle;
    QString detail;   // secondary line: block info line, strip detail or tag
    QString main;     // gateway's main advice (used only with a non-empty `mode`)
    QString mode;     // gateway's mode label (block, top right)
    QString hand;     // kept, never drawn
    QString board;    // kept, never drawn
    double atMs = 0;  // wall-clock milliseconds since 1970
    Source source;
    QString platform; // platform key the advice words are translated for
    QString headline; // strip headline (pineapple platforms only)
    QStringList rows; // strip rows (pineapple platforms only)

    bool operator==(const HUDFrame &) const = default;

    // A frame built by the app: the given text, state and detail, everything else empty,
    // platform "wpk".
    static HUDFrame local(const QString &text, PipState state, const QString &detail, double atMs);
    // The first frame of the model and of the overlay: "等待开始录屏", idle.
    static HUDFrame initial(double atMs);

    // `main` when both `mode` and `main` are set, else `text`.
    QString mainLine() const;

    // More characters of one text than the overlay can show in any layout at any size: what
    // it draws is cut to this many before it is laid out (a gateway's 10,000-character text is
    // never laid out whole), which leaves the picture as it is.
    static constexpr qsizetype maxShownChars = 500;
    // The first `maxChars` characters of `text` followed by "…", or `text` when it is not
    // longer; a surrogate pair is never split.
    static QString cutText(const QString &text, qsizetype maxChars);

    // The Chinese form of an advice line whose first word is an English action
    // ("Raise 3BB" -> "加注 3BB"); any other text comes back unchanged.
    static QString localizedAdvice(const QString &text, const QString &platform);
    // The pill colour of an advice line's first word; none when it is not an action.
    static std::optional<QColor> adviceButtonColor(const QString &text, const QString &platform);
};

Q_DECLARE_METATYPE(HUDFrame)
