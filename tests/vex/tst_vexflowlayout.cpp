// The wrapping layout of the Vex tags: rows, wrapping, vertical centring and the size it
// reports, over items with fixed ideal sizes.

#include "VexFlowLayout.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// An item with an ideal size that, made narrower than its ideal width, grows taller as
// wrapped text does: one more line of its ideal height per started ideal width.
class Box final : public QQuickItem
{
public:
    // The implicit size starts at the ideal size; `geometryChange` later raises the height when
    // the layout narrows the box.
    Box(QQuickItem *parent, QSizeF ideal) : QQuickItem(parent), m_ideal(ideal)
    {
        setImplicitWidth(ideal.width());
        setImplicitHeight(ideal.height());
    }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override
    {
        QQuickItem::geometryChange(newGeometry, oldGeometry);
        const qreal w = newGeometry.width();
        // Worked example: an ideal of 500×20 given width 200 needs ceil(500 / 200) = 3 lines, so
        // the height becomes 60. A width of 0, or one at least the ideal width, keeps 1 line.
        const qreal lines = w > 0 && w < m_ideal.width() ? std::ceil(m_ideal.width() / w) : 1;
        setImplicitHeight(m_ideal.height() * lines);
    }

private:
    QSizeF m_ideal;
};

using Rects = QList<QRectF>;
using Sizes = QList<QSizeF>;

} // namespace

class tst_VexFlowLayout final : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<qreal>("width"); // negative: the layout has no width of its own
        QTest::addColumn<Sizes>("items");
        QTest::addColumn<Rects>("placed");
        QTest::addColumn<QSizeF>("size");

        // Spacing is 8 in every row, set in `layout()`; most rows use 100×20 tags.
        const QSizeF tag(100, 20);
        QTest::newRow("no items, width 300") << 300.0 << Sizes{} << Rects{} << QSizeF(300, 0);
        QTest::newRow("no items, no width") << -1.0 << Sizes{} << Rects{} << QSizeF(0, 0);
        // 3 × 100 + 2 × 8 = 316, so the third tag ends exactly at the width and stays on the first
        // row.
        QTest::newRow("exact fit stays in one row")
            << 316.0 << Sizes{tag, tag, tag}
            << Rects{{0, 0, 100, 20}, {108, 0, 100, 20}, {216, 0, 100, 20}} << QSizeF(316, 20);
        // At 315 the third tag would end at 316, so it wraps to y = 20 + 8 = 28, and the height
        // becomes 28 + 20 = 48.
        QTest::newRow("one point short wraps the third")
            << 315.0 << Sizes{tag, tag, tag}
            << Rects{{0, 0, 100, 20}, {108, 0, 100, 20}, {0, 28, 100, 20}} << QSizeF(315, 48);
        // The reported width is the set width of 400, not the 100 used by the row.
        QTest::newRow("rows narrower than the width still report the width")
            << 400.0 << Sizes{tag} << Rects{{0, 0, 100, 20}} << QSizeF(400, 20);
        // With no width, every item goes in one row and the implicit width is the row's 316.
        QTest::newRow("no width: one row")
            << -1.0 << Sizes{tag, tag, tag}
            << Rects{{0, 0, 100, 20}, {108, 0, 100, 20}, {216, 0, 100, 20}} << QSizeF(316, 20);
        // The row is 30 high, so the 20-high item is centred at y = (30 − 20) / 2 = 5.
        QTest::newRow("shorter item centred in its row")
            << 300.0 << Sizes{{100, 20}, {100, 30}}
            << Rects{{0, 5, 100, 20}, {108, 0, 100, 30}} << QSizeF(300, 30);
        // The 500-wide item is narrowed to 200, which makes it 60 high through Box. It starts a
        // row at y 28, so the total height is 28 + 60 = 88.
        QTest::newRow("too wide an item is measured at the width and opens a row")
            << 200.0 << Sizes{tag, {500, 20}}
            << Rects{{0, 0, 100, 20}, {0, 28, 200, 60}} << QSizeF(200, 88);
        // The oversized item fills the first row at 60 high, so the next tag starts at 60 + 8 =
        // 68, for a total of 88.
        QTest::newRow("too wide an item first fills the first row")
            << 200.0 << Sizes{{500, 20}, tag}
            << Rects{{0, 0, 200, 60}, {0, 68, 100, 20}} << QSizeF(200, 88);
    }
    void layout()
    {
        QFETCH(qreal, width);
        QFETCH(Sizes, items);
        QFETCH(Rects, placed);
        QFETCH(QSizeF, size);

        VexFlowLayout flow;
        flow.setSpacing(8);
        // A negative width leaves the layout without one, so it sizes itself and the check reads
        // its implicit width instead.
        if (width >= 0)
            flow.setWidth(width);
        QList<Box *> boxes;
        for (const QSizeF &ideal : items)
            boxes << new Box(&flow, ideal);
        // Runs the pending polish, and with it the layout, synchronously, since no window is ever
        // shown.
        flow.ensurePolished();

        for (qsizetype i = 0; i < boxes.size(); ++i)
            QCOMPARE(QRectF(boxes[i]->position(), boxes[i]->size()), placed[i]);
        QCOMPARE(QSizeF(width >= 0 ? flow.width() : flow.implicitWidth(), flow.implicitHeight()), size);
    }

    // A child that grows, hides or goes away is laid out again; a hidden child takes no place.
    void followsItsChildren()
    {
        VexFlowLayout flow;
        flow.setSpacing(8);
        flow.setWidth(250);
        auto *first = new Box(&flow, {100, 20});
        auto *second = new Box(&flow, {100, 20});
        flow.ensurePolished();
        QCOMPARE(second->position(), QPointF(108, 0));

        // Widening the first box to 150 gives 150 + 8 + 100 = 258 > 250, so the second box wraps
        // to (0, 28).
        first->setImplicitWidth(150);
        flow.ensurePolished();
        QCOMPARE(second->position(), QPointF(0, 28));
        QCOMPARE(flow.implicitHeight(), 48.0);

        // A hidden first box takes no place, so the second box moves back to (0, 0) and the height
        // drops to 20.
        first->setVisible(false);
        flow.ensurePolished();
        QCOMPARE(second->position(), QPointF(0, 0));
        QCOMPARE(flow.implicitHeight(), 20.0);

        // Deleting the last visible child leaves nothing to lay out, so the implicit height
        // becomes 0.
        delete second;
        flow.ensurePolished();
        QCOMPARE(flow.implicitHeight(), 0.0);
    }

    // Items made by a repeater are laid out like the others; the repeater takes no place.
    void repeatedItems()
    {
        // Registers the C++ type under the test-only module `FlowTest` so the inline QML can
        // instantiate it.
        qmlRegisterType<VexFlowLayout>("FlowTest", 1, 0, "VexFlowLayout");
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport FlowTest\n"
                          "VexFlowLayout { spacing: 8; width: 250\n"
                          "  Repeater { model: 2; Item { implicitWidth: 100; implicitHeight: 20 } } }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *flow = qobject_cast<VexFlowLayout *>(object.get());
        flow->ensurePolished();
        QList<QQuickItem *> made = flow->childItems();
        // The Repeater is itself a child item of the layout, so it is dropped before the made
        // items are counted.
        made.removeIf([](const QQuickItem *item) { return item->inherits("QQuickRepeater"); });
        QCOMPARE(made.size(), 2);
        QCOMPARE(made.at(0)->position(), QPointF(0, 0));
        QCOMPARE(made.at(1)->position(), QPointF(108, 0));
        // Two 100-wide items with 8 spacing give an implicit width of 100 + 8 + 100 = 208.
        QCOMPARE(flow->implicitWidth(), 208.0);
    }
};

QTEST_MAIN(tst_VexFlowLayout)
#include "tst_vexflowlayout.moc"
