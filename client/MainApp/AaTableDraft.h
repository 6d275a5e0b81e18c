#pragma once

#include "AaSquidSettings.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The working copy of the AA multiplier-table editor: rows of [held count, multiplier], each
// row always two numbers, changed only by the steppers, the add button and the delete
// buttons. The steppers check no order between rows; the table's validity shows it. Both
// editions' sheets edit one of these.
// Not final: QML creates it through a subclass of its own.
class AaTableDraft : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AaTableDraft)
    QML_ELEMENT
    // [[held count, multiplier], ...] in row order.
    Q_PROPERTY(QVariantList rows READ rowsVariant NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    // "2条×2 3条×2".
    Q_PROPERTY(QString tableText READ tableText NOTIFY changed)
    // Add is offered below 8 rows, delete from 2 rows.
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY changed)
    Q_PROPERTY(int heldCountMin MEMBER heldCountMin CONSTANT)
    Q_PROPERTY(int heldCountMax MEMBER heldCountMax CONSTANT)
    Q_PROPERTY(int multiplierMin MEMBER multiplierMin CONSTANT)
    Q_PROPERTY(int multiplierMax MEMBER multiplierMax CONSTANT)

public:
    using Table = AaSquidSettings::Table;

    static constexpr int maxRows = 8;
    static constexpr int heldCountMin = 2;
    static constexpr int heldCountMax = 15;
    static constexpr int multiplierMin = 1;
    static constexpr int multiplierMax = 999;

    explicit AaTableDraft(QObject *parent = nullptr);

    // Starts over from the given rows, or from the single row [2, 2] when no table is set
    // (null, or anything that is not a list of rows of two integers).
    Q_INVOKABLE void start(const QVariant &table);
    void start(const std::optional<Table> &table);
    // Appends [held count + 1 (at most 15), multiplier] of the last row ([1, 1] stands in
    // when there is none); nothing at 8 rows.
    Q_INVOKABLE void add();
    // Removes row `index`; the last remaining row stays.
    Q_INVOKABLE void remove(int index);
    // The steppers: each writes only its own number of a row that exists, within its range.
    Q_INVOKABLE void setHeldCount(int index, int value);
    Q_INVOKABLE void setMultiplier(int index, int value);

    const Table &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    bool valid() const { return AaSquidSettings::tableValid(m_rows); }
    QString tableText() const { return AaSquidSettings::tableText(m_rows); }
    bool canAdd() const { return count() < maxRows; }
    bool canRemove() const { return count() >= 2; }

signals:
    void changed();

private:
    QVariantList rowsVariant() const { return AaSquidSettings::tableVariant(m_rows); }
    void setCell(int index, int column, int value);
    void replace(Table rows);

    Table m_rows;
};
