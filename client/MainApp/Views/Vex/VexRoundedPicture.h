#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A picture fitted into the item (keeping its aspect, centred) and clipped to a rounded
// rectangle of corner `radius`, both edges and picture drawn smooth: the picture is scaled
// down by an area-averaging filter to the pixels it covers, so a large picture drawn small
// shows no steps.
class VexRoundedPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(VexRoundedPicture)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY sourceChanged)
public:
    explicit VexRoundedPicture(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QSize sourceSize() const { return m_picture.size(); }

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void radiusChanged();

private:
    QUrl m_source;
    qreal m_radius = 0;
    QImage m_picture;
    // The last drawing, kept while the size, the ratio and the radius stay the same.
    QImage m_drawn;
};
