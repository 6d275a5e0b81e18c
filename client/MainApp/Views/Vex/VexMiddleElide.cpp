#include "VexMiddleElide.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Where each character the user sees starts, and the text's end: cuts never split one.
QList<qsizetype> graphemeBounds(const QString &text)
{
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        bounds.append(at);
    return bounds;
}

} // namespace

int VexMiddleElide::lineCount(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    // Text's own layout uses design metrics unless it renders natively.
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString VexMiddleElide::elided(const QString &text, const QFont &font, qreal width, int maximumLineCount) const
{
    const auto fits = [&](const QString &candidate) { return lineCount(candidate, font, width) <= maximumLineCount; };
    if (width <= 0 || maximumLineCount <= 0 || fits(text))
        return text;

    const QList<qsizetype> bounds = graphemeBounds(text);
    const qsizetype count = bounds.size() - 1;
    const auto keeping = [&](qsizetype kept) {
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept / 2;
        return text.left(bounds.at(head)) + QChar(0x2026) + text.mid(bounds.at(count - tail));
    };
    // More characters kept never take fewer lines: the most that fit, by halving.
    qsizetype low = 0;
    qsizetype high = count - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(keeping(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return keeping(low);
}
