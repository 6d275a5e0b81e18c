/*
 * Gives each overlay state its raw name and colour and each layout its sizes, and builds and
 * post-processes HUDFrame values: frames made by the app, cut texts, and advice lines whose
 * leading English action becomes a Chinese label and a pill colour. The two advice helpers look
 * only at the first space-delimited word and leave the rest of the line untouched. All colours are
 * opaque RGB built through the small helpers at the top.
 */
#include "HUDFrame.h"

#include <QHash>

#include <algorithm>

namespace {

QColor rgb(double r, double g, double b)
{
    // Every colour built here is fully opaque; components are fractions from 0 to 1.
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

QColor rgb255(int r, int g, int b)
{
    // Converts 0–255 components to fractions, e.g. 38 becomes about 0.149.
    return rgb(r / 255.0, g / 255.0, b / 255.0);
}

QColor white(double level)
{
    return rgb(level, level, level);
}

} // namespace

QString pipStateRawValue(PipState state)
{
    switch (state) {
    case PipState::idle: return QStringLiteral("idle");
    case PipState::waiting: return QStringLiteral("waiting");
    case PipState::thinking: return QStringLiteral("thinking");
    case PipState::advice: return QStringLiteral("advice");
    case PipState::out: return QStringLiteral("out");
    case PipState::adjustSettings: return QStringLiteral("adjustSettings");
    case PipState::occluded: return QStringLiteral("occluded");
    case PipState::netDown: return QStringLiteral("netDown");
    }
    // Reached only for a value outside the enumerators; it falls back to the idle name.
    return QStringLiteral("idle");
}

std::optional<PipState> pipStateFromRawValue(const QString &rawValue)
{
    // A linear search over all eight states, so this stays the exact inverse of pipStateRawValue
    // without a second table.
    for (PipState state : allPipStates) {
        if (pipStateRawValue(state) == rawValue)
            return state;
    }
    return std::nullopt;
}

QColor pipStateTint(PipState state)
{
    switch (state) {
    case PipState::idle:
    case PipState::waiting: return white(0.62);
    case PipState::thinking: return rgb(0.95, 0.62, 0.11);
    case PipState::advice: return rgb(0.1, 0.72, 0.42);
    case PipState::out: return rgb(0.85, 0.28, 0.28);
    case PipState::adjustSettings:
    case PipState::occluded: return rgb(1.0, 0.76, 0.2);
    case PipState::netDown: return rgb(0.95, 0.7, 0.2);
    }
    // Same fallback as for the raw name: a value outside the enumerators gets the idle grey.
    return white(0.62);
}

QSizeF pipPreferredContentSize(PipLayout layout)
{
    return layout == PipLayout::strip ? QSizeF(420, 35) : QSizeF(400, 300);
}

// Where the smallest text size a layout steps down to for a long text (9 units in the box,
// 10.5 in the bar) is still about 8.4 points high.
QSizeF pipMinimumContentSize(PipLayout layout)
{
    return layout == PipLayout::strip ? QSizeF(336, 28) : QSizeF(120, 90);
}

QColor HUDColors::infoGray()
{
    return white(0.88);
}

QColor HUDColors::mainGray()
{
    return white(0.93);
}

QColor HUDColors::adviceGold()
{
    return rgb(1.0, 0.84, 0.3);
}

HUDFrame HUDFrame::local(const QString &text, PipState state, const QString &detail, double atMs)
{
    HUDFrame frame;
    frame.text = text;
    frame.state = state;
    frame.detail = detail;
    frame.atMs = atMs;
    frame.source = Source::local();
    // The platform decides how advice words are translated and coloured; a local frame is for
    // "wpk" unless the caller changes the field afterwards.
    frame.platform = QStringLiteral("wpk");
    return frame;
}

HUDFrame HUDFrame::initial(double atMs)
{
    return local(QStringLiteral("等待开始录屏"), PipState::idle, QString(), atMs);
}

QString HUDFrame::cutText(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // `text.at(end)` is in range because the text is longer than maxChars. Example: ten characters
    // cut at 4 keep characters 0–3 plus "…"; when characters 3 and 4 form a surrogate pair, only
    // 0–2 are kept.
    qsizetype end = std::max<qsizetype>(maxChars, 0);
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString HUDFrame::mainLine() const
{
    // Both must be non-empty: a mode without a main line, or a main line without a mode, still
    // shows `text`.
    return !mode.isEmpty() && !main.isEmpty() ? main : text;
}

QString HUDFrame::localizedAdvice(const QString &text, const QString &platform)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("Fold"), QStringLiteral("弃牌")},
        {QStringLiteral("Check"), QStringLiteral("让牌")},
        {QStringLiteral("Call"), QStringLiteral("跟注")},
        {QStringLiteral("Raise"), QStringLiteral("加注")},
        {QStringLiteral("Bet"), QStringLiteral("下注")},
        {QStringLiteral("All-in"), QStringLiteral("All in")},
    };
    // Words match exactly and case-sensitively, so "fold" or "RAISE" are left alone.
    const auto label = [&](const QString &word) -> std::optional<QString> {
        // On AA a bet is labelled as a raise.
        if (platform == QLatin1String("aa") && word == QLatin1String("Bet"))
            return QStringLiteral("加注");
        const auto it = labels.constFind(word);
        if (it == labels.constEnd())
            return std::nullopt;
        return *it;
    };

    // Only the text before the first space is looked up, and mid keeps that space: "Bet 2" on "aa"
    // becomes the raise label followed by " 2". A leading space makes the first word empty, so
    // such a text comes back unchanged.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return label(text).value_or(text);
    const auto found = label(text.left(space));
    return found ? *found + text.mid(space) : text;
}

std::optional<QColor> HUDFrame::adviceButtonColor(const QString &text, const QString &platform)
{
    // The first word after any leading spaces, found without splitting the whole text.
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    const qsizetype end = text.indexOf(QLatin1Char(' '), start);
    // A text of only spaces leaves `word` as the whole text, which matches nothing. Example "
    // Call 5": start 2, end 6, word "Call".
    const QString word = start == text.size() ? text : text.mid(start, end < 0 ? -1 : end - start);
    const bool aa = platform == QLatin1String("aa");

    // Off AA, Raise, Bet and Call share one blue; on AA, Call, Check and All-in share one green.
    if (word == QLatin1String("Fold"))
        return aa ? rgb255(230, 64, 84) : rgb255(216, 46, 85);
    if (word == QLatin1String("Raise") || word == QLatin1String("Bet"))
        return aa ? rgb255(28, 156, 229) : rgb255(38, 166, 226);
    if (word == QLatin1String("Call"))
        return aa ? rgb255(58, 190, 95) : rgb255(38, 166, 226);
    if (word == QLatin1String("Check"))
        return aa ? rgb255(58, 190, 95) : rgb255(34, 182, 64);
    if (word == QLatin1String("All-in"))
        return aa ? rgb255(58, 190, 95) : rgb255(43, 221, 81);
    return std::nullopt;
}
