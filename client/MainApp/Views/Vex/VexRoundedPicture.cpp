/*
 * Draws the source picture into a cached image sized in device pixels: scaled to fit with smooth
 * filtering, centred, then cut to a rounded rectangle through a mask. setSource loads the picture
 * and setRadius changes the corners; both drop the cache. paint rebuilds the cache only when it is
 * missing or its pixel size or ratio differs, so repaints of an unchanged item reuse it.
 */
#include "VexRoundedPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlFile>
#include <QQuickWindow>

VexRoundedPicture::VexRoundedPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // A resize only schedules a repaint; paint sees the new pixel size and redraws the cache.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void VexRoundedPicture::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    // The picture is loaded here, at once; a URL that is neither a local file nor qrc gives an
    // empty path and a null image, and paint then draws nothing.
    m_picture = QImage(QQmlFile::urlToLocalFileOrQrc(source));
    m_drawn = QImage();
    emit sourceChanged();
    update();
}

void VexRoundedPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    m_drawn = QImage();
    emit radiusChanged();
    update();
}

void VexRoundedPicture::paint(QPainter *painter)
{
    // Without a window the ratio is 1; a 100x50 item at ratio 2 covers 200x100 pixels.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (size() * ratio).toSize();
    if (m_picture.isNull() || pixels.isEmpty())
        return;
    if (m_drawn.size() != pixels || !qFuzzyCompare(m_drawn.devicePixelRatio(), ratio)) {
        m_drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_drawn.fill(Qt::transparent);
        // A 400x200 picture in 200x200 pixels becomes 200x100 and is drawn 50 pixels down, leaving
        // transparent bands above and below.
        const QImage fitted = m_picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The rounded rectangle as a mask over the whole drawing, its edge antialiased.
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), pixels), m_radius * ratio, m_radius * ratio);
        QPainter masking(&mask);
        masking.setRenderHint(QPainter::Antialiasing);
        masking.fillPath(shape, Qt::black);
        masking.end();
        QPainter drawing(&m_drawn);
        drawing.drawImage((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2, fitted);
        // DestinationIn keeps the drawing only where the mask is opaque, so the corners outside
        // the rounded shape turn transparent.
        drawing.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        drawing.drawImage(0, 0, mask);
        drawing.end();
        // With the ratio set, the cached image is drawn at the item's logical size.
        m_drawn.setDevicePixelRatio(ratio);
    }
    painter->drawImage(QPointF(0, 0), m_drawn);
}
