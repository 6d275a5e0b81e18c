#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;

// The overlay's fonts. Measurements use a 72 dpi device, so a font of size s is s points
// (logical pixels) tall on every machine: one family, picked explicitly.
QFont hudFont(qreal size, QFont::Weight weight);
QFont hudMonospacedFont(qreal size, QFont::Weight weight);
// The device every measurement and every picture of the overlay uses (72 dpi).
const QPaintDevice *hudMetricsDevice();
// A transparent picture of `size` points at `devicePixelRatio`, on that device's dpi.
QImage hudImage(const QSizeF &size, qreal devicePixelRatio);

// One piece of text in one font and colour.
struct TextRun
{
    QString text;
    QFont font;
    QColor color;

    bool operator==(const TextRun &) const = default;
};

// A text made of runs, always drawn as plain text (never interpreted as markup).
class AttributedText
{
public:
    AttributedText() = default;
    AttributedText(const QString &text, const QFont &font, const QColor &color);

    void append(const QString &text, const QFont &font, const QColor &color);
    void append(const AttributedText &other);

    const QList<TextRun> &runs() const { return m_runs; }
    QString string() const;
    bool isEmpty() const { return m_runs.isEmpty(); }
    // The characters from `from` on (`count` of them, all when negative), runs kept.
    AttributedText mid(qsizetype from, qsizetype count = -1) const;
    // Every font scaled by `factor`.
    AttributedText scaled(qreal factor) const;

    // The width on one line, in points.
    qreal width() const;
    // The bounding size when wrapped at `width` (as many lines as it takes), leading included.
    QSizeF boundingSize(qreal width) const;

    bool operator==(const AttributedText &) const = default;

private:
    QList<TextRun> m_runs;
};

// A label laid out by hand: a frame, a text and how it fits. A one-line text shrinks down to
// `minimumScaleFactor` when that is set, then loses its tail behind "…"; a multi-line text
// wraps and loses the tail of its last line that fits. The text is centred vertically.
struct HUDLabel
{
    QRectF frame;
    bool hidden = false;
    QString text;
    QFont font;
    QColor color = Qt::white;
    AttributedText attributedText; // drawn instead of text/font/color when not empty
    int numberOfLines = 1;         // 0: as many as fit in the frame
    Qt::Alignment alignment = Qt::AlignLeft;
    qreal minimumScaleFactor = 0;  // 0: never shrinks

    // What is drawn: attributedText, or text in font and color.
    AttributedText content() const;
    // A one-line label's text as drawn: shrunk as far as allowed, then cut behind "…".
    AttributedText fittedLine() const;
    void draw(QPainter &painter) const;

    bool operator==(const HUDLabel &) const = default;
};

// A plain coloured view with rounded corners.
struct HUDBox
{
    QRectF frame;
    bool hidden = false;
    QColor background;
    qreal cornerRadius = 0;

    void draw(QPainter &painter) const;

    bool operator==(const HUDBox &) const = default;
};
