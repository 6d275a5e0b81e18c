#pragma once

#include <QList>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// Lays its visible children (a repeater's items included) out in rows from the leading edge: each child at its implicit
// size, a child wider than the layout at the layout's width (and the height it then wants);
// a row takes children while they fit, `spacing` between neighbours and between rows, each
// child centred vertically in its row. Without a width of its own the layout is one row wide.
class VexFlowLayout : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(VexFlowLayout)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    struct Row
    {
        QList<int> indices;
        QList<QSizeF> sizes;
        qreal width = 0;
        qreal height = 0;
        bool operator==(const Row &) const = default;
    };
    // The size of subview `index` for a proposed width; no width means its ideal size.
    using Measure = std::function<QSizeF(int index, std::optional<qreal> width)>;

    explicit VexFlowLayout(QQuickItem *parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // The rows of `count` subviews in the width `width` (infinite: one row); rows without an
    // item are left out.
    static QList<Row> arrange(qreal width, int count, qreal spacing, const Measure &measure);
    // The size the layout reports: the proposed width when there is one, else the widest row;
    // the rows' heights with `spacing` between them.
    static QSizeF sizeThatFits(std::optional<qreal> width, const QList<Row> &rows, qreal spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem *> subviews() const;
    QSizeF measure(QQuickItem *item, std::optional<qreal> width) const;
    void childChanged();

    qreal m_spacing = 0;
    bool m_arranging = false;
};
