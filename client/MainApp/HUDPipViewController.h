#pragma once

#include "HUDFrame.h"
#include "HUDLabel.h"

#include <PipPlatform.h>

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QSizeF>

#include <functional>
#include <optional>

class QPainter;
class QTimer;
class QVariantAnimation;

// The two first-use guide frames, drawn instead of the current frame until the user
// finishes the guide.
namespace PipGuide {
const HUDFrame &hintFrame();      // block: pinch the window smaller, drag it to the corner
const HUDFrame &stripHintFrame(); // strip: drag the bar to the top edge
} // namespace PipGuide

// The overlay window's content size as the system reports it: a size under 20 points high is
// not laid out yet; a laid-out size under 170 points wide is the smallest size ("最小档"),
// where the block layout shows no guide hint.
namespace PipContentSize {
inline bool laidOut(const QSizeF &size) { return size.height() >= 20; }
inline bool smallest(const QSizeF &size) { return laidOut(size) && size.width() < 170; }
} // namespace PipContentSize

// What the strip shows of a frame: a headline, up to three card rows and a detail.
struct StripParts
{
    QString headline;
    QStringList rows;
    QString detail;

    bool operator==(const StripParts &) const = default;
};

// One labelled piece of a strip row: a small grey label and the cards.
struct StripSegment
{
    QString label;
    QString cards;

    bool operator==(const StripSegment &) const = default;
};

// The overlay's content: draws the current frame in the block layout (a 128 x 96 unit grid)
// or the strip layout (420 x 35 units), scaled into whatever size the window has, with the
// first-use guides. Labels are laid out by hand and drawn as plain text. Main thread.
class HUDPipViewController final : public PipContentView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HUDPipViewController)
public:
    explicit HUDPipViewController(QObject *parent = nullptr);
    ~HUDPipViewController() override;

    // A picture of `frame` in `layout` at `size` points, without a window. The guides show
    // as the user defaults say.
    static QImage renderFrame(const HUDFrame &frame, PipLayout layout, const QSizeF &size,
                              qreal devicePixelRatio = 1);

    // The window's side.
    QSizeF preferredContentSize() const override { return m_preferredContentSize; }
    QSizeF minimumContentSize() const override { return pipMinimumContentSize(m_layoutMode); }
    void loadViewIfNeeded() override;
    void viewWillAppear() override;
    // New bounds: one layout pass (reports the size, brings a guide in or out, lays out).
    void setViewSize(const QSizeF &size) override;
    QImage render(qreal devicePixelRatio) const override;
    // The shown labels' texts: the block's top line (detail, then mode) and main line, or the
    // strip's rows and tag, or its message.
    QString shownText() const override;

    bool isViewLoaded() const { return m_viewLoaded; }
    QSizeF viewSize() const { return m_bounds; }
    // Told the view's size after every layout pass.
    std::function<void(const QSizeF &)> onLayout;

    PipLayout layoutMode() const { return m_layoutMode; }
    // A new layout changes the preferred size and redraws the current frame.
    void setLayoutMode(PipLayout mode);

    const HUDFrame &current() const { return m_current; }
    // Makes `frame` current and, once the view is loaded, draws and lays it out.
    void show(const HUDFrame &frame);
    // Draws and lays out the current frame again (after a guide was finished).
    void refresh();

    // Maps a frame (or the guide that replaces it) to the views; does not lay out.
    void apply(const HUDFrame &frame);
    // Lays out the current layout at the view's size.
    void layoutContent();
    // Whether a guide frame is drawn instead of `frame`.
    bool showsGuideHint(const HUDFrame &frame) const;
    bool hintShown() const { return m_hintShown; }
    void startHeartbeat();
    bool isHeartbeatRunning() const;
    qreal heartbeatOpacity() const { return m_heartbeatOpacity; }

    // The views, for whoever checks what is drawn.
    const HUDLabel &infoLabel() const { return m_infoLabel; }
    const HUDLabel &mainLabel() const { return m_mainLabel; }
    const HUDLabel &modeLabel() const { return m_modeLabel; }
    const HUDBox &dot() const { return m_dot; }
    const HUDBox &advicePill() const { return m_advicePill; }
    const HUDBox &stripBar() const { return m_stripBar; }
    const HUDLabel &stripLineLabel(int index) const { return m_stripLineLabels[index]; }
    const HUDLabel &stripTagLabel() const { return m_stripTagLabel; }
    const HUDLabel &stripMessageLabel() const { return m_stripMessageLabel; }
    QString mainText() const { return m_mainText; }
    QFont::Weight mainWeight() const { return m_mainWeight; }
    std::optional<QColor> pillColor() const { return m_pillColor; }
    static QColor viewBackground();

    // The strip layout.
    void setStripHidden(bool hidden);
    void layoutStrip();
    static StripParts stripParts(const HUDFrame &frame);
    static QList<StripSegment> stripSegments(const QStringList &rows);
    static AttributedText stripLine(const QList<StripSegment> &segments, qreal size);
    static AttributedText stripMessage(const QString &headline, const QString &detail, qreal size);
    static AttributedText suitAttributed(const QString &text, const QFont &font, const QColor &base);

private:
    void viewDidLoad();
    void layoutPass();
    void setNeedsLayout();
    void layoutBlock();
    void paint(QPainter &painter) const;
    void changed();

    HUDLabel m_infoLabel;
    HUDLabel m_mainLabel;
    HUDLabel m_modeLabel;
    HUDBox m_dot;
    HUDBox m_advicePill;
    QVariantAnimation *m_heartbeat = nullptr;
    QTimer *m_heartbeatSteps = nullptr; // moves m_heartbeat along m_heartbeatClock
    QElapsedTimer m_heartbeatClock;
    qreal m_heartbeatOpacity = 1;
    // The heartbeat layer's alpha as an 8-bit picture holds it.
    int heartbeatAlpha() const;
    HUDFrame m_current;
    QString m_mainText = QStringLiteral("…");
    QFont::Weight m_mainWeight = QFont::Bold;
    std::optional<QColor> m_pillColor;
    bool m_hintShown = false;
    HUDBox m_stripBar;
    HUDLabel m_stripLineLabels[2];
    HUDLabel m_stripTagLabel;
    HUDLabel m_stripMessageLabel;
    QStringList m_stripRows;
    QString m_stripHeadline;
    QString m_stripDetail;
    QColor m_stripTint;
    PipLayout m_layoutMode = PipLayout::block;

    QSizeF m_preferredContentSize;
    QSizeF m_bounds;
    bool m_viewLoaded = false;
    bool m_layoutPending = false;
    mutable QImage m_picture; // the views without the heartbeat, redrawn after a change
    mutable bool m_pictureValid = false;
};
