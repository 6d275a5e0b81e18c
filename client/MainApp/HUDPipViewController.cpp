/*
 * Builds the overlay's picture from HUDFrames. show stores a frame; once the view is loaded, apply
 * turns it into the texts, colours and visibility of the labels and boxes, and layoutContent sizes
 * fonts and frames to the current bounds in the block or the strip layout. render paints every
 * part into a cached image that changed() invalidates. While the overlay is idle or waiting and a
 * first-use guide is not done, a fixed guide frame is drawn instead of the current one. A
 * one-pixel heartbeat runs on its own timer beside all this.
 */
#include "HUDPipViewController.h"

#include "AppSettings.h"

#include <Clock.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

const QString ellipsisText = QStringLiteral("…");

QColor white(double level, double alpha = 1)
{
    // Grey of the given level with an optional alpha, e.g. white(0.62) for the idle dot.
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

HUDFrame guideFrame(const QString &text)
{
    // Guide frames are idle local frames with a fixed detail line; idle keeps them among the
    // states the guides belong to.
    return HUDFrame::local(text, PipState::idle, QStringLiteral("第一次用"),
                           double(Clock::shared().wallMs()));
}

qreal lineHeight(const QFont &font)
{
    // Line spacing on the shared 72-dpi device, the same metrics the labels use.
    return QFontMetricsF(font, const_cast<QPaintDevice *>(hudMetricsDevice())).lineSpacing();
}

// The main line as the overlay says it: advice words in Chinese.
QString spokenMainLine(const HUDFrame &frame)
{
    const QString line = frame.mainLine();
    // Only advice lines are translated; every other state shows the main line as it is.
    return frame.state == PipState::advice ? HUDFrame::localizedAdvice(line, frame.platform) : line;
}

// The candidate sizes from `largest` down by half a point while above `bound` (or, when
// `inclusive`, not below it).
QList<qreal> sizesDown(qreal largest, qreal bound, bool inclusive)
{
    QList<qreal> sizes;
    // Example with u = 1: sizesDown(15, 9, false) gives 15, 14.5 … 9.5 (12 sizes); sizesDown(17.5,
    // 13, true) gives 17.5 … 13 (10 sizes).
    for (qreal size = largest; inclusive ? size >= bound : size > bound; size -= 0.5)
        sizes.append(size);
    return sizes;
}

// The first of `sizes` (largest first) at which `fits` holds, or none. A text needs more room at
// a larger size, so when the smallest size does not fit, none does: a text far too long for the
// room is measured once, not at every size.
template<typename Fits>
std::optional<qreal> firstFitting(const QList<qreal> &sizes, Fits fits)
{
    // The smallest size is tried first; when it fits, the loop below stops at the largest that
    // fits, so `fits` runs at most once more than the list is long.
    if (sizes.isEmpty() || !fits(sizes.last()))
        return std::nullopt;
    for (const qreal size : sizes) {
        if (fits(size))
            return size;
    }
    return std::nullopt;
}

// A text as far as the overlay can show it.
QString shown(const QString &text)
{
    // Every text shown is cut to HUDFrame::maxShownChars first, so a very long gateway text is
    // never measured whole.
    return HUDFrame::cutText(text, HUDFrame::maxShownChars);
}

} // namespace

const HUDFrame &PipGuide::hintFrame()
{
    // Built once on first use; its timestamp stays that of the first call.
    static const HUDFrame frame = guideFrame(QStringLiteral("双指捏小我·再拖到右下角 ↘"));
    return frame;
}

const HUDFrame &PipGuide::stripHintFrame()
{
    static const HUDFrame frame = guideFrame(QStringLiteral("按住我·拖到屏幕最上边 ↑"));
    return frame;
}

HUDPipViewController::HUDPipViewController(QObject *parent)
    : PipContentView(parent)
    , m_current(HUDFrame::initial(double(Clock::shared().wallMs())))
    , m_stripTint(white(0.62))
    , m_preferredContentSize(pipPreferredContentSize(PipLayout::block))
{
}

HUDPipViewController::~HUDPipViewController() = default;

QColor HUDPipViewController::viewBackground()
{
    return QColor::fromRgbF(0.06f, 0.09f, 0.08f, 0.93f);
}

QImage HUDPipViewController::renderFrame(const HUDFrame &frame, PipLayout layout,
                                         const QSizeF &size, qreal devicePixelRatio)
{
    // A throwaway controller: load, layout, frame, size, then render, so the picture is laid out
    // synchronously without any event loop.
    HUDPipViewController controller;
    controller.loadViewIfNeeded();
    controller.setLayoutMode(layout);
    controller.show(frame);
    controller.setViewSize(size);
    return controller.render(devicePixelRatio);
}

void HUDPipViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    viewDidLoad();
}

void HUDPipViewController::viewDidLoad()
{
    // The layout is read before the block size is forced, so a strip chosen before loading is
    // restored below.
    const PipLayout mode = m_layoutMode;
    m_preferredContentSize = pipPreferredContentSize(PipLayout::block);
    m_dot.background = white(0.62);
    m_infoLabel.color = HUDColors::infoGray();
    // The info line may shrink to 55% before being cut, the mode label to 70%.
    m_infoLabel.minimumScaleFactor = 0.55;
    m_advicePill.hidden = true;
    m_mainLabel.color = Qt::white;
    m_modeLabel.color = Qt::white;
    m_modeLabel.alignment = Qt::AlignRight;
    m_modeLabel.minimumScaleFactor = 0.7;
    m_stripBar.hidden = true;
    for (HUDLabel &label : m_stripLineLabels)
        label.hidden = true;
    m_stripTagLabel.alignment = Qt::AlignRight;
    m_stripTagLabel.hidden = true;
    m_stripMessageLabel.hidden = true;
    startHeartbeat();
    // Applies whatever frame show stored before the view existed.
    apply(m_current);
    // A layout chosen before the view existed keeps its preferred size.
    if (mode != PipLayout::block) {
        m_preferredContentSize = pipPreferredContentSize(mode);
        emit preferredContentSizeChanged();
    }
}

void HUDPipViewController::viewWillAppear()
{
    // Restarts the heartbeat if it was stopped; a running one is left alone.
    startHeartbeat();
}

void HUDPipViewController::startHeartbeat()
{
    // Once created, the animation and its timer are reused; a restart only resets the clock and
    // the animation's time.
    if (isHeartbeatRunning())
        return;
    if (!m_heartbeat) {
        // A faint opacity pulse on a 1-point layer. The window is drawn again only when the
        // layer's pixel changes, which at this faintness it never does in an 8-bit picture.
        // Its steps come from a timer of its own rather than from the main thread's animation
        // clock: while any animation runs there, Qt Quick renders every window frame after frame.
        m_heartbeat = new QVariantAnimation(this);
        m_heartbeat->setStartValue(1.0);
        m_heartbeat->setKeyValueAt(0.5, 0.999);
        m_heartbeat->setEndValue(1.0);
        m_heartbeat->setDuration(1000);
        m_heartbeat->setLoopCount(-1);
        // The animation itself is never started; this timer sets its time from m_heartbeatClock
        // every 16 ms, about 60 steps a second.
        m_heartbeatSteps = new QTimer(this);
        m_heartbeatSteps->setTimerType(Qt::PreciseTimer);
        m_heartbeatSteps->setInterval(16);
        connect(m_heartbeatSteps, &QTimer::timeout, this, [this] {
            // Wrapped at a whole number of pulses, long before the time overflows an int.
            constexpr qint64 wrap = 1000 * 1000000LL;
            // 10^9 ms is a whole number of 1000-ms pulses and stays below the int limit of about
            // 2.1 × 10^9.
            m_heartbeat->setCurrentTime(int(m_heartbeatClock.elapsed() % wrap));
        });
        connect(m_heartbeat, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // The alpha is read before and after the opacity changes, so a redraw is asked for
            // only when the drawn pixel would differ.
            const int drawn = heartbeatAlpha();
            m_heartbeatOpacity = value.toReal();
            if (heartbeatAlpha() != drawn)
                emit needsDisplay();
        });
    }
    m_heartbeatClock.start();
    m_heartbeat->setCurrentTime(0);
    m_heartbeatSteps->start();
}

bool HUDPipViewController::isHeartbeatRunning() const
{
    return m_heartbeatSteps && m_heartbeatSteps->isActive();
}

int HUDPipViewController::heartbeatAlpha() const
{
    // The heartbeat pixel's 8-bit alpha. An alpha of 0.001 × an opacity between 0.999 and 1 is
    // about a quarter of one 8-bit step, so this reads 0.
    return white(1, 0.001 * m_heartbeatOpacity).alpha();
}

void HUDPipViewController::setLayoutMode(PipLayout mode)
{
    // Setting the same layout again does nothing: no signal, no relayout.
    if (mode == m_layoutMode)
        return;
    m_layoutMode = mode;
    m_preferredContentSize = pipPreferredContentSize(mode);
    emit preferredContentSizeChanged();
    // Before loading only the mode and size are kept; viewDidLoad applies the frame later.
    if (m_viewLoaded) {
        apply(m_current);
        // Queued, so several changes in one pass lead to one layout.
        setNeedsLayout();
    }
}

void HUDPipViewController::show(const HUDFrame &frame)
{
    m_current = frame;
    // Before the view is loaded this only stores the frame.
    refresh();
}

void HUDPipViewController::refresh()
{
    if (!m_viewLoaded)
        return;
    apply(m_current);
    layoutContent();
}

void HUDPipViewController::setViewSize(const QSizeF &size)
{
    loadViewIfNeeded();
    m_bounds = size;
    // Unlike setNeedsLayout, a new size is laid out at once, so render right after sees it.
    layoutPass();
}

void HUDPipViewController::setNeedsLayout()
{
    if (m_layoutPending)
        return;
    // The flag coalesces requests: only one queued layoutPass is pending at a time.
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, [this] { layoutPass(); }, Qt::QueuedConnection);
}

void HUDPipViewController::layoutPass()
{
    // Cleared first, so a request made during the pass queues another.
    m_layoutPending = false;
    if (onLayout)
        onLayout(m_bounds);
    // In the block layout whether the guide shows depends on the bounds, so a resize can switch
    // between guide and frame and needs apply again.
    if (showsGuideHint(m_current) != m_hintShown)
        apply(m_current);
    layoutContent();
}

bool HUDPipViewController::showsGuideHint(const HUDFrame &frame) const
{
    const bool early = frame.state == PipState::idle || frame.state == PipState::waiting;
    const AppSettings &settings = AppSettings::shared();
    // The strip guide ignores the size; the block guide also needs bounds PipContentSize reports
    // as laid out and not the smallest.
    if (m_layoutMode == PipLayout::strip)
        return !settings.pipStripGuideDone() && early;
    if (settings.pipGuideDone() || !early)
        return false;
    return PipContentSize::laidOut(m_bounds) && !PipContentSize::smallest(m_bounds);
}

void HUDPipViewController::apply(const HUDFrame &frame)
{
    // Decided per frame, so the guide disappears as soon as the state leaves idle and waiting.
    m_hintShown = showsGuideHint(frame);
    changed();

    if (m_layoutMode == PipLayout::strip) {
        // The strip keeps its own copies of headline, rows, detail and tint; layoutStrip builds
        // its labels from them.
        const HUDFrame &drawn = m_hintShown ? PipGuide::stripHintFrame() : frame;
        const StripParts parts = stripParts(drawn);
        m_stripHeadline = shown(parts.headline);
        m_stripRows.clear();
        for (const QString &row : parts.rows)
            m_stripRows.append(shown(row));
        m_stripDetail = shown(parts.detail);
        m_stripTint = pipStateTint(drawn.state);
        m_stripBar.hidden = false;
        m_dot.hidden = m_infoLabel.hidden = m_mainLabel.hidden = m_modeLabel.hidden = true;
        m_advicePill.hidden = true;
        return;
    }

    setStripHidden(true);
    const HUDFrame &drawn = m_hintShown ? PipGuide::hintFrame() : frame;
    const bool advice = drawn.state == PipState::advice;
    m_infoLabel.text = shown(drawn.detail);
    const QString line = shown(spokenMainLine(drawn));
    // An empty main line shows "…" so the label is never blank.
    m_mainText = line.isEmpty() ? ellipsisText : line;
    m_modeLabel.text = shown(drawn.mode);
    m_dot.background = pipStateTint(drawn.state);
    // The pill colour comes from the untranslated line, since adviceButtonColor matches the
    // English action words.
    m_pillColor = advice ? HUDFrame::adviceButtonColor(drawn.mainLine(), drawn.platform) : std::nullopt;
    m_advicePill.hidden = !m_pillColor;
    if (m_pillColor)
        m_advicePill.background = *m_pillColor;

    // White text on a pill, gold for advice without one, white for adjustSettings, grey for every
    // other state.
    if (advice)
        m_mainLabel.color = m_pillColor ? QColor(Qt::white) : HUDColors::adviceGold();
    else if (drawn.state == PipState::adjustSettings)
        m_mainLabel.color = Qt::white;
    else
        m_mainLabel.color = HUDColors::mainGray();
    m_mainWeight = advice ? QFont::ExtraBold : QFont::Bold;
}

void HUDPipViewController::layoutContent()
{
    if (m_layoutMode == PipLayout::strip)
        layoutStrip();
    else
        layoutBlock();
}

void HUDPipViewController::layoutBlock()
{
    const qreal W = m_bounds.width(), H = m_bounds.height();
    // Too small a view keeps the previous frames.
    if (!(W >= 20 && H >= 20))
        return;
    changed();
    // Layout is designed on a 128 × 96 unit grid, scaled uniformly and centred. Example: 400 × 300
    // gives u = 3.125 and no margins; 400 × 200 gives u ≈ 2.083 and ox ≈ 66.7.
    const qreal u = std::min(H / 96, W / 128);
    const qreal ox = (W - 128 * u) / 2, oy = (H - 96 * u) / 2;

    m_dot.frame = QRectF(ox + 9 * u, oy + 12.5 * u, 7 * u, 7 * u);
    // Half the 7-unit side, so the dot is a circle.
    m_dot.cornerRadius = 3.5 * u;

    m_modeLabel.font = hudFont(11 * u, QFont::DemiBold);
    // The mode label hugs its text, up to 64 units, right-aligned at unit 119.
    const qreal modeWidth = std::min(64 * u, std::ceil(m_modeLabel.content().width()));
    m_modeLabel.frame = QRectF(ox + 119 * u - modeWidth, oy + 8 * u, modeWidth, 16 * u);

    m_infoLabel.font = hudFont(12 * u, QFont::Medium);
    // The info line runs from unit 21 to 5 units before the mode label, never negative.
    m_infoLabel.frame = QRectF(ox + 21 * u, oy + 8 * u,
                               std::max(0.0, m_modeLabel.frame.left() - 5 * u - (ox + 21 * u)), 16 * u);

    const QRectF area(ox + 9 * u, oy + 27 * u, 110 * u, 61 * u);
    if (m_pillColor) {
        // The pill text gets 90 units: 110 minus a 10-unit inset on each side.
        const qreal inset = 10 * u, available = 110 * u - 2 * inset;
        const std::optional<qreal> size = firstFitting(sizesDown(19 * u, 11 * u, false), [&](qreal candidate) {
            return AttributedText(m_mainText, hudFont(candidate, m_mainWeight), Qt::white).width() <= available;
        });
        // When even 11.5 units do not fit, 11 units is used and fittedLine cuts the text with "…".
        const QFont font = hudFont(size.value_or(11 * u), m_mainWeight);
        m_mainLabel.font = font;
        m_mainLabel.numberOfLines = 1;
        m_mainLabel.alignment = Qt::AlignHCenter;
        m_mainLabel.text = m_mainText;
        const qreal textWidth = std::min(available, std::ceil(m_mainLabel.content().width()));
        // The pill's height is one line plus 8 units, and its radius below is half that height,
        // giving a capsule.
        const qreal height = 8 * u + std::ceil(lineHeight(font));
        m_advicePill.frame = QRectF(area.left(), area.center().y() - height / 2,
                                    2 * inset + textWidth, height);
        m_advicePill.cornerRadius = height / 2;
        m_mainLabel.frame = m_advicePill.frame.adjusted(inset, 0, -inset, 0);
        return;
    }

    // Each U+00B7 in the main text becomes a line break, so wrapped text breaks at those points.
    const QString text = QString(m_mainText).replace(QChar(0x00B7), QLatin1Char('\n'));
    const std::optional<qreal> size = firstFitting(sizesDown(15 * u, 9 * u, false), [&](qreal candidate) {
        const QSizeF needed = AttributedText(text, hudFont(candidate, m_mainWeight), Qt::white).boundingSize(110 * u);
        return std::ceil(needed.height()) <= 61 * u && std::ceil(needed.width()) <= 110 * u;
    });
    // When nothing from 15 down to 9.5 units fits the 110 × 61 area, 9 units is used and the label
    // cuts its last visible line.
    m_mainLabel.font = hudFont(size.value_or(9 * u), m_mainWeight);
    m_mainLabel.numberOfLines = 0;
    m_mainLabel.alignment = Qt::AlignLeft;
    m_mainLabel.text = text;
    m_mainLabel.frame = area;
}

void HUDPipViewController::setStripHidden(bool hidden)
{
    changed();
    m_stripBar.hidden = hidden;
    if (hidden) {
        for (HUDLabel &label : m_stripLineLabels)
            label.hidden = true;
        m_stripTagLabel.hidden = true;
        m_stripMessageLabel.hidden = true;
    }
    // Hiding the strip shows the block's parts and the other way round; the pill's visibility on
    // the block side is left to apply.
    m_dot.hidden = m_infoLabel.hidden = m_mainLabel.hidden = m_modeLabel.hidden = !hidden;
    if (!hidden)
        m_advicePill.hidden = true;
}

void HUDPipViewController::layoutStrip()
{
    const qreal W = m_bounds.width(), H = m_bounds.height();
    // A strip as thin as 6 points is still laid out.
    if (!(W >= 20 && H >= 6))
        return;
    changed();
    // Design grid of 420 × 35 units, scaled uniformly and centred like the block.
    const qreal u = std::min(H / 35, W / 420);
    const qreal ox = (W - 420 * u) / 2, oy = (H - 35 * u) / 2;

    m_stripBar.background = m_stripTint;
    m_stripBar.frame = QRectF(ox + 5 * u, oy + 6 * u, 3 * u, 23 * u);
    m_stripBar.cornerRadius = 1.5 * u;

    // Content starts after the 3-unit tint bar, 12 units from the left, and spans 402 units.
    const qreal cx = ox + 12 * u, cw = 402 * u;
    if (m_stripRows.isEmpty()) {
        for (HUDLabel &label : m_stripLineLabels)
            label.hidden = true;
        m_stripTagLabel.hidden = true;
        m_stripMessageLabel.hidden = false;
        // Candidate sizes are in units and multiplied by u here; the message takes one line at
        // 17.5 down to 13 units, else two lines at 12 units.
        const std::optional<qreal> size = firstFitting(sizesDown(17.5, 13, true), [&](qreal candidate) {
            return std::ceil(stripMessage(m_stripHeadline, m_stripDetail, candidate * u).width()) <= cw;
        });
        if (size) {
            m_stripMessageLabel.numberOfLines = 1;
            m_stripMessageLabel.attributedText = stripMessage(m_stripHeadline, m_stripDetail, *size * u);
            m_stripMessageLabel.frame = QRectF(cx, oy, cw, 35 * u);
            return;
        }
        m_stripMessageLabel.numberOfLines = 2;
        m_stripMessageLabel.attributedText = stripMessage(m_stripHeadline, m_stripDetail, 12 * u);
        m_stripMessageLabel.frame = QRectF(cx, oy + 1.5 * u, cw, 32 * u);
        return;
    }

    m_stripMessageLabel.hidden = true;
    // The tag shows the detail, or the headline when there is no detail.
    const QString tagText = !m_stripDetail.isEmpty() ? m_stripDetail : m_stripHeadline;
    m_stripTagLabel.text = tagText;
    m_stripTagLabel.font = hudFont(9 * u, QFont::DemiBold);
    m_stripTagLabel.color = HUDColors::infoGray();
    m_stripTagLabel.hidden = tagText.isEmpty();
    const qreal tagWidth = tagText.isEmpty() ? 0 : std::ceil(m_stripTagLabel.content().width());
    // The tag takes its width plus a 5-unit gap from the rows' space.
    const qreal available = tagWidth > 0 ? cw - (5 * u + tagWidth) : cw;
    const QList<StripSegment> segments = stripSegments(m_stripRows);

    // All segments on one line at 20 down to 14 units, when that fits beside the tag.
    const std::optional<qreal> oneLine = firstFitting(sizesDown(20, 14, true), [&](qreal candidate) {
        return std::ceil(stripLine(segments, candidate * u).width()) <= available;
    });
    if (oneLine) {
        m_stripLineLabels[0].hidden = false;
        m_stripLineLabels[0].attributedText = stripLine(segments, *oneLine * u);
        m_stripLineLabels[0].frame = QRectF(cx, oy, available, 35 * u);
        m_stripLineLabels[1].hidden = true;
        m_stripTagLabel.frame = QRectF(cx + cw - tagWidth, oy, tagWidth, 35 * u);
        return;
    }

    // Otherwise the first two segments go on the top line and the rest below, both at one size
    // from 14 down to 10.5 units; past that the labels cut with "…".
    const QList<StripSegment> first = segments.mid(0, 2), second = segments.mid(2);
    const qreal chosen = firstFitting(sizesDown(14, 10.5, true), [&](qreal candidate) {
        return std::ceil(stripLine(first, candidate * u).width()) <= available
            && std::ceil(stripLine(second, candidate * u).width()) <= available;
    }).value_or(10.5);
    m_stripLineLabels[0].hidden = false;
    m_stripLineLabels[0].attributedText = stripLine(first, chosen * u);
    m_stripLineLabels[0].frame = QRectF(cx, oy, available, 17.5 * u);
    m_stripLineLabels[1].hidden = false;
    m_stripLineLabels[1].attributedText = stripLine(second, chosen * u);
    m_stripLineLabels[1].frame = QRectF(cx, oy + 17.5 * u, available, 17.5 * u);
    // With two lines the tag sits beside the top one.
    m_stripTagLabel.frame = QRectF(cx + cw - tagWidth, oy, tagWidth, 17.5 * u);
}

StripParts HUDPipViewController::stripParts(const HUDFrame &frame)
{
    // Explicit rows or headline win: a missing headline becomes the spoken main line, and only the
    // first three rows are kept.
    if (!frame.rows.isEmpty() || !frame.headline.isEmpty())
        return {frame.headline.isEmpty() ? spokenMainLine(frame) : frame.headline,
                frame.rows.mid(0, 3), frame.detail};

    const QString m = spokenMainLine(frame);
    const QStringList lines = m.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A single line becomes the headline (or "…" when empty), with no rows.
    if (lines.size() < 2)
        return {m.isEmpty() ? ellipsisText : m, {}, frame.detail};

    const QStringList rest = lines.mid(1);
    QStringList candidates;
    for (const QString &line : rest) {
        // Row lines are those starting with one of the three row markers.
        if (line.startsWith(QStringLiteral("头")) || line.startsWith(QStringLiteral("中"))
            || line.startsWith(QStringLiteral("尾")))
            candidates.append(line);
    }
    // With fewer than two row lines the first line is the headline and all others are joined as
    // the detail; the frame's own detail is dropped in this case, as in the case below.
    if (candidates.size() < 2)
        return {lines.first(), {}, rest.join(QLatin1Char(' '))};

    QStringList others;
    for (const QString &line : rest) {
        // Every line equal to a row line is left out of the detail, duplicates included; at most
        // three row lines become rows.
        if (!candidates.contains(line))
            others.append(line);
    }
    return {lines.first(), candidates.mid(0, 3), others.join(QLatin1Char(' '))};
}

QList<StripSegment> HUDPipViewController::stripSegments(const QStringList &rows)
{
    static const QString discardMark = QStringLiteral(" 弃 ");
    QList<StripSegment> segments;
    QString discard;
    for (const QString &row : rows.mid(0, 3)) {
        QString working = row;
        const qsizetype mark = row.indexOf(discardMark);
        // A row holding the discard mark keeps only its part before the mark; a later row with a
        // mark replaces the discard text of an earlier one.
        if (mark >= 0) {
            working = row.left(mark);
            discard = row.mid(mark + discardMark.size()).trimmed();
        }
        // At most two pieces, leading spaces skipped: the first word and what follows it.
        qsizetype start = 0;
        while (start < working.size() && working.at(start) == QLatin1Char(' '))
            ++start;
        const qsizetype split = working.indexOf(QLatin1Char(' '), start);
        const QString label = working.mid(start, split < 0 ? -1 : split - start);
        // Example: "  T  Ah Kd" gives label "T" and cards "Ah Kd" (the rest after the first space,
        // trimmed); a lone dash counts as no cards.
        QString cards = split < 0 ? QString() : working.mid(split + 1).trimmed();
        if (cards == QStringLiteral("—"))
            cards.clear();
        segments.append({label, cards});
    }
    if (!discard.isEmpty())
        segments.append({QStringLiteral("弃"), discard});
    return segments;
}

AttributedText HUDPipViewController::stripLine(const QList<StripSegment> &segments, qreal size)
{
    const QFont cardFont = hudMonospacedFont(size, QFont::Bold);
    const QFont labelFont = hudFont(0.8 * size, QFont::DemiBold);
    AttributedText line;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            line.append(QStringLiteral("  "), cardFont, Qt::white);
        // Labels are 80% of the card size in 0.7 grey; a segment without cards shows a dim dash in
        // the card font.
        line.append(segments[i].label + QLatin1Char(' '), labelFont, white(0.7));
        if (!segments[i].cards.isEmpty())
            line.append(suitAttributed(segments[i].cards, cardFont, Qt::white));
        else
            line.append(QStringLiteral("—"), cardFont, white(0.45));
    }
    return line;
}

AttributedText HUDPipViewController::stripMessage(const QString &headline, const QString &detail,
                                                  qreal size)
{
    AttributedText message = suitAttributed(headline.isEmpty() ? ellipsisText : headline,
                                            hudFont(size, QFont::Bold), Qt::white);
    if (!detail.isEmpty()) {
        message.append(QStringLiteral("  "), hudFont(size, QFont::Normal), Qt::white);
        message.append(suitAttributed(detail, hudFont(0.8 * size, QFont::Medium), HUDColors::infoGray()));
    }
    return message;
}

AttributedText HUDPipViewController::suitAttributed(const QString &text, const QFont &font,
                                                    const QColor &base)
{
    const auto colourOf = [&](const QString &piece) -> QColor {
        // Checked in order heart, diamond, club, spade, so a piece holding two suit symbols takes
        // the first colour found.
        if (piece.contains(QChar(0x2665)))
            return QColor::fromRgbF(1.0f, 0.42f, 0.42f);
        if (piece.contains(QChar(0x2666)))
            return QColor::fromRgbF(0.42f, 0.7f, 1.0f);
        if (piece.contains(QChar(0x2663)))
            return QColor::fromRgbF(0.45f, 0.85f, 0.45f);
        if (piece.contains(QChar(0x2660)))
            return Qt::white;
        return base;
    };
    AttributedText result;
    // Split on single spaces and joined back with spaces in the base colour, so the string is
    // unchanged; the empty pieces from double spaces are dropped by append but their spaces are
    // kept.
    const QStringList pieces = text.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result.append(QStringLiteral(" "), font, base);
        result.append(pieces[i], font, colourOf(pieces[i]));
    }
    return result;
}

void HUDPipViewController::changed()
{
    // The next render repaints the cached picture instead of reusing it.
    m_pictureValid = false;
    emit needsDisplay();
}

void HUDPipViewController::paint(QPainter &painter) const
{
    painter.fillRect(QRectF(QPointF(), m_bounds), viewBackground());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_dot.draw(painter);
    // The pill is painted before the main label so the text lands on top; hidden parts skip their
    // own drawing.
    m_advicePill.draw(painter);
    m_infoLabel.draw(painter);
    m_mainLabel.draw(painter);
    m_modeLabel.draw(painter);
    m_stripBar.draw(painter);
    for (const HUDLabel &label : m_stripLineLabels)
        label.draw(painter);
    m_stripTagLabel.draw(painter);
    m_stripMessageLabel.draw(painter);
}

QString HUDPipViewController::shownText() const
{
    QStringList texts;
    for (const HUDLabel *label : {&m_infoLabel, &m_modeLabel, &m_mainLabel, &m_stripLineLabels[0], &m_stripLineLabels[1],
                                  &m_stripTagLabel, &m_stripMessageLabel}) {
        // A label's attributed text wins over its plain text, as in HUDLabel::content.
        const QString text = label->attributedText.isEmpty() ? label->text : label->attributedText.string();
        // Only visible labels with some non-space text count, each with its whitespace collapsed.
        if (!label->hidden && !text.trimmed().isEmpty())
            texts << text.simplified();
    }
    return texts.join(QLatin1Char(' '));
}

QImage HUDPipViewController::render(qreal devicePixelRatio) const
{
    // The cache is also repainted when the pixel ratio or the size differs from the last picture.
    if (!m_pictureValid || m_picture.devicePixelRatio() != devicePixelRatio
        || m_picture.deviceIndependentSize() != m_bounds) {
        m_picture = hudImage(m_bounds, devicePixelRatio);
        QPainter painter(&m_picture);
        paint(painter);
        m_pictureValid = true;
    }
    // With a zero heartbeat alpha the cached picture is returned as it is.
    if (heartbeatAlpha() == 0)
        return m_picture;
    QImage image = m_picture;
    QPainter painter(&image);
    // The heartbeat pixel is drawn on a copy, so the cache never contains it.
    painter.fillRect(QRectF(0, 0, 1, 1), white(1, 0.001 * m_heartbeatOpacity));
    return image;
}
