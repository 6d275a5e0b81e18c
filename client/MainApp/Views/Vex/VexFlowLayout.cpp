/*
 * Places its visible child items left to right and wraps to a new row when the next one would pass
 * the width. updatePolish measures each child, splits the children into rows with arrange, centres
 * each child in its row's height and sets the implicit size from sizeThatFits. Adding or removing
 * a child, a change to a child's implicit size or visibility, the spacing or the width all
 * schedule a polish. m_arranging keeps the layout's own resizing of children from scheduling
 * another one.
 */
#include "VexFlowLayout.h"

#include <limits>

VexFlowLayout::VexFlowLayout(QQuickItem *parent) : QQuickItem(parent) {}

void VexFlowLayout::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(m_spacing, spacing))
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

QList<VexFlowLayout::Row> VexFlowLayout::arrange(qreal width, int count, qreal spacing, const Measure &measure)
{
    // A row stays empty only when count is 0 and is removed below, so no items give no rows.
    QList<Row> rows(1);
    for (int i = 0; i < count; ++i) {
        QSizeF size = measure(i, std::nullopt);
        // An item wider than the whole width is measured again at that width, taking the height it
        // needs there.
        if (size.width() > width)
            size = measure(i, width);
        // Only a row that already has an item is closed, so an item always fits alone: width 100,
        // spacing 8, items 50 and 40 make 98; a third of 10 would make 116 and opens a row.
        if (!rows.last().indices.isEmpty() && rows.last().width + spacing + size.width() > width)
            rows.append(Row());
        Row &row = rows.last();
        row.width = row.indices.isEmpty() ? size.width() : row.width + spacing + size.width();
        row.height = qMax(row.height, size.height());
        row.indices.append(i);
        row.sizes.append(size);
    }
    rows.removeIf([](const Row &row) { return row.indices.isEmpty(); });
    return rows;
}

QSizeF VexFlowLayout::sizeThatFits(std::optional<qreal> width, const QList<Row> &rows, qreal spacing)
{
    qreal widest = 0;
    qreal height = 0;
    for (const Row &row : rows) {
        widest = qMax(widest, row.width);
        height += row.height;
    }
    // Spacing goes only between rows: heights 20 and 30 with spacing 8 give 58.
    if (!rows.isEmpty())
        height += spacing * (rows.size() - 1);
    return QSizeF(width.value_or(widest), height);
}

QList<QQuickItem *> VexFlowLayout::subviews() const
{
    QList<QQuickItem *> items = childItems();
    // A repeater is an item beside the ones it makes, without a place of its own.
    items.removeIf([](const QQuickItem *item) { return !item->isVisible() || item->inherits("QQuickRepeater"); });
    return items;
}

// The ideal size with the item's own width and height released, or the height it takes at
// the proposed width.
QSizeF VexFlowLayout::measure(QQuickItem *item, std::optional<qreal> width) const
{
    // Releasing the width and height makes the implicit size count, not a size set by an earlier
    // pass.
    if (!width) {
        item->resetWidth();
        item->resetHeight();
        return QSizeF(item->implicitWidth(), item->implicitHeight());
    }
    item->resetHeight();
    item->setWidth(*width);
    return QSizeF(*width, item->implicitHeight());
}

void VexFlowLayout::updatePolish()
{
    const QList<QQuickItem *> items = subviews();
    const Measure measureItem = [&](int i, std::optional<qreal> w) { return measure(items.at(i), w); };
    // Setting children's sizes changes their implicit heights, which would otherwise schedule
    // another polish.
    m_arranging = true;
    // The implicit size is the one-row size; the height follows the width once one is set.
    const QList<Row> oneRow = arrange(std::numeric_limits<qreal>::infinity(), items.size(), m_spacing, measureItem);
    const QSizeF ideal = sizeThatFits(std::nullopt, oneRow, m_spacing);
    const QList<Row> rows = widthValid() ? arrange(width(), items.size(), m_spacing, measureItem) : oneRow;
    qreal y = 0;
    for (const Row &row : rows) {
        qreal x = 0;
        for (qsizetype k = 0; k < row.indices.size(); ++k) {
            QQuickItem *item = items.at(row.indices.at(k));
            const QSizeF size = row.sizes.at(k);
            // Centred in the row: an item 20 high in a row 30 high sits 5 below the row's top.
            item->setPosition(QPointF(x, y + (row.height - size.height()) * 0.5));
            item->setSize(size);
            x += size.width() + m_spacing;
        }
        y += row.height + m_spacing;
    }
    setImplicitSize(ideal.width(), sizeThatFits(std::nullopt, rows, m_spacing).height());
    m_arranging = false;
}

void VexFlowLayout::childChanged()
{
    if (!m_arranging)
        polish();
}

void VexFlowLayout::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        QQuickItem *child = data.item;
        connect(child, &QQuickItem::implicitWidthChanged, this, &VexFlowLayout::childChanged);
        connect(child, &QQuickItem::implicitHeightChanged, this, &VexFlowLayout::childChanged);
        connect(child, &QQuickItem::visibleChanged, this, &VexFlowLayout::childChanged);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops every connection from the child to this layout, so a child moved elsewhere no
        // longer polishes it.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void VexFlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width decides the rows; the height follows from them.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}
