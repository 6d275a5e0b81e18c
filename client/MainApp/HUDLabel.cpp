/*
 * Measures and draws the overlay's text. Fonts, measurements and pictures all go through one
 * 72-dpi image, so a point is a logical pixel everywhere; AttributedText holds styled runs and
 * measures them through a fresh QTextLayout built by layoutText on each call. HUDLabel and HUDBox
 * are plain values that draw themselves onto a QPainter: a label either takes the one-line path
 * (shrink through fittedLine, then cut with "…") or the wrapped path (draw the lines that fit, cut
 * the last one). Nothing is cached between calls.
 */
#include "HUDLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString ellipsis = QStringLiteral("…");

QFont makeFont(const QString &family, qreal size, QFont::Weight weight)
{
    QFont font(family);
    // A floor of 0.5 points keeps repeated scaling from reaching zero or a negative size, which
    // QFont does not accept.
    font.setPointSizeF(std::max<qreal>(size, 0.5));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Lays the text out at `width` (wrapping) or on one line (`width` <= 0: line breaks become
// spaces), with leading included.
std::unique_ptr<QTextLayout> layoutText(const AttributedText &text, qreal width,
                                        Qt::Alignment alignment, qreal lineWidth = 0)
{
    const bool wrap = width > 0;
    QString string = text.string();
    // Each replacement swaps one character for one, so the run offsets summed below still line up
    // with the string.
    string.replace(QLatin1Char('\r'), QLatin1Char(' '));
    string.replace(QLatin1Char('\n'), wrap ? QChar(QChar::LineSeparator) : QChar(QLatin1Char(' ')));

    // The layout's own font only covers positions no format range does; an empty text falls back
    // to 12-point regular.
    const QFont base = text.isEmpty() ? hudFont(12, QFont::Normal) : text.runs().first().font;
    // QTextLayout takes a non-const device; measuring on the 72-dpi image makes every point size a
    // logical pixel size.
    auto layout = std::make_unique<QTextLayout>(string, base, const_cast<QPaintDevice *>(hudMetricsDevice()));
    QList<QTextLayout::FormatRange> formats;
    int position = 0;
    for (const TextRun &run : text.runs()) {
        QTextLayout::FormatRange range;
        range.start = position;
        range.length = int(run.text.size());
        range.format.setFont(run.font);
        range.format.setForeground(run.color);
        formats.append(range);
        position += range.length;
    }
    layout->setFormats(formats);

    QTextOption option(alignment);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);

    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        // An unwrapped line gets `lineWidth` so centre and right alignment have a width to work
        // within; without one, 1e6 points keeps everything on one line.
        line.setLineWidth(wrap ? width : (lineWidth > 0 ? lineWidth : 1e6));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

AttributedText withEllipsis(const AttributedText &text, qsizetype count)
{
    // Expects a non-empty text. The ellipsis takes the font and colour of the last run kept, or of
    // the first run when nothing is kept.
    AttributedText cut = text.mid(0, count);
    const TextRun &last = cut.isEmpty() ? text.runs().first() : cut.runs().last();
    cut.append(ellipsis, last.font, last.color);
    return cut;
}

// The text, or its longest head followed by "…" that fits `width`.
AttributedText truncated(const AttributedText &text, qreal width)
{
    if (text.isEmpty() || text.width() <= width)
        return text;
    const QString string = text.string();
    // Binary search for the longest head that still fits with "…"; `high` starts one below the
    // length because the whole text was already too wide. When even "…" alone is too wide, low
    // stays 0 and that is returned anyway.
    qsizetype low = 0, high = string.size() - 1;
    while (low < high) {
        // Rounding the middle up makes `low = middle` always move: with low 3 and high 4 the
        // middle is 4.
        const qsizetype middle = (low + high + 1) / 2;
        if (withEllipsis(text, middle).width() <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // A head ending in a high surrogate would split a pair, so that character is dropped too.
    if (low > 0 && string.at(low - 1).isHighSurrogate())
        --low;
    return withEllipsis(text, low);
}

} // namespace

QFont hudFont(qreal size, QFont::Weight weight)
{
    return makeFont(QStringLiteral("Noto Sans CJK SC"), size, weight);
}

QFont hudMonospacedFont(qreal size, QFont::Weight weight)
{
    return makeFont(QStringLiteral("Noto Sans Mono CJK SC"), size, weight);
}

QImage hudImage(const QSizeF &size, qreal devicePixelRatio)
{
    // Example: 400 × 300 points at ratio 2 give 800 × 600 pixels; each side is at least one pixel.
    const QSize pixels(std::max(1, int(std::ceil(size.width() * devicePixelRatio))),
                       std::max(1, int(std::ceil(size.height() * devicePixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835); // 72 dpi
    image.setDotsPerMeterY(2835);
    image.setDevicePixelRatio(devicePixelRatio);
    // QImage leaves new pixel data uninitialised, so it is cleared before drawing.
    image.fill(Qt::transparent);
    return image;
}

const QPaintDevice *hudMetricsDevice()
{
    // Built once on first use and kept for the rest of the program; every caller shares it.
    static const QImage device = hudImage(QSizeF(1, 1), 1);
    return &device;
}

AttributedText::AttributedText(const QString &text, const QFont &font, const QColor &color)
{
    append(text, font, color);
}

void AttributedText::append(const QString &text, const QFont &font, const QColor &color)
{
    // Empty pieces are dropped, so every run has characters and isEmpty means no text at all.
    if (!text.isEmpty())
        m_runs.append({text, font, color});
}

void AttributedText::append(const AttributedText &other)
{
    // Runs are joined as they are; neighbouring runs in the same style are not merged.
    m_runs.append(other.m_runs);
}

QString AttributedText::string() const
{
    QString all;
    for (const TextRun &run : m_runs)
        all += run.text;
    return all;
}

AttributedText AttributedText::mid(qsizetype from, qsizetype count) const
{
    AttributedText part;
    // A negative count reaches the end. Example: runs "ab" and "cde", mid(1, 3) gives "b" and
    // "cd", each in its own run's style.
    const qsizetype end = count < 0 ? std::numeric_limits<qsizetype>::max() : from + count;
    qsizetype position = 0;
    for (const TextRun &run : m_runs) {
        const qsizetype runEnd = position + run.text.size();
        const qsizetype start = std::max(from, position), stop = std::min(end, runEnd);
        if (start < stop)
            part.append(run.text.mid(start - position, stop - start), run.font, run.color);
        position = runEnd;
    }
    return part;
}

AttributedText AttributedText::scaled(qreal factor) const
{
    AttributedText result = *this;
    for (TextRun &run : result.m_runs)
        run.font.setPointSizeF(std::max<qreal>(run.font.pointSizeF() * factor, 0.5));
    return result;
}

qreal AttributedText::width() const
{
    if (isEmpty())
        return 0;
    // Unwrapped, so line breaks are spaces and there is a single line; the widest natural width is
    // kept all the same.
    const auto layout = layoutText(*this, 0, Qt::AlignLeft);
    qreal width = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        width = std::max(width, layout->lineAt(i).naturalTextWidth());
    return width;
}

QSizeF AttributedText::boundingSize(qreal width) const
{
    if (isEmpty())
        return QSizeF(0, 0);
    // Wrapped at `width`; the height is the sum of the line heights, leading included.
    const auto layout = layoutText(*this, width, Qt::AlignLeft);
    qreal widest = 0, height = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
        height += layout->lineAt(i).height();
    }
    return QSizeF(widest, height);
}

AttributedText HUDLabel::content() const
{
    return attributedText.isEmpty() ? AttributedText(text, font, color) : attributedText;
}

AttributedText HUDLabel::fittedLine() const
{
    const AttributedText original = content();
    AttributedText text = original;
    qreal width = text.width(), factor = 1;
    // Shrink toward the width (advances do not scale exactly), never below the minimum.
    for (int step = 0; minimumScaleFactor > 0 && width > frame.width() && factor > minimumScaleFactor
                       && step < 4; ++step) {
        // Example: frame 100, width 125, minimum 0.55 gives 100 / 125 × 0.998 ≈ 0.798; the text is
        // measured again, and after at most four passes whatever is still too wide is cut by
        // truncated.
        factor = std::max(minimumScaleFactor, factor * frame.width() / width * 0.998);
        text = original.scaled(factor);
        width = text.width();
    }
    return truncated(text, frame.width());
}

void HUDLabel::draw(QPainter &painter) const
{
    if (hidden || frame.width() <= 0 || frame.height() <= 0)
        return;
    AttributedText text = content();
    if (text.isEmpty())
        return;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;

    if (numberOfLines == 1) {
        // The frame width lets alignment place the line inside the frame; the line is centred
        // vertically by its own height.
        const auto layout = layoutText(fittedLine(), 0, horizontal, frame.width());
        const qreal height = layout->lineCount() > 0 ? layout->lineAt(0).height() : 0;
        layout->draw(&painter, QPointF(frame.x(), frame.y() + (frame.height() - height) / 2));
        return;
    }

    const auto layout = layoutText(text, frame.width(), horizontal);
    // With 0, lines are counted while their stacked heights stay within the frame (half a point of
    // slack), and at least one is kept so something shows.
    int fitting = numberOfLines;
    if (fitting <= 0) {
        qreal bottom = 0;
        fitting = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            bottom += layout->lineAt(i).height();
            if (bottom > frame.height() + 0.5)
                break;
            ++fitting;
        }
        fitting = std::max(fitting, 1);
    }
    if (layout->lineCount() <= fitting) {
        // Everything fits: the whole layout is centred by its total height.
        const qreal height = layout->boundingRect().height();
        layout->draw(&painter, QPointF(frame.x(), frame.y() + (frame.height() - height) / 2));
        return;
    }

    // Too many lines: keep the first ones, cut the last visible one with "…".
    const QTextLine lastLine = layout->lineAt(fitting - 1);
    // The text from the start of the last visible line onward is laid out on one line and cut to
    // the frame width with "…".
    const auto tail = layoutText(truncated(text.mid(lastLine.textStart()), frame.width()), 0,
                                 horizontal, frame.width());
    const qreal tailHeight = tail->lineCount() > 0 ? tail->lineAt(0).height() : 0;
    // The block being centred ends where the cut line ends: the top of that line plus its height.
    const qreal height = lastLine.y() + tailHeight;
    const QPointF origin(frame.x(), frame.y() + (frame.height() - height) / 2);
    for (int i = 0; i < fitting - 1; ++i)
        layout->lineAt(i).draw(&painter, origin);
    tail->draw(&painter, origin + QPointF(0, lastLine.y()));
}

void HUDBox::draw(QPainter &painter) const
{
    if (hidden || frame.isEmpty() || background.alpha() == 0)
        return;
    // Saving and restoring keeps the pen, brush and hint changes off the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    // The radius is clamped to half the shorter side, so a larger cornerRadius gives a capsule.
    const qreal radius = std::min({cornerRadius, frame.width() / 2, frame.height() / 2});
    painter.drawRoundedRect(frame, radius, radius);
    painter.restore();
}
