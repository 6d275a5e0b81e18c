/*
 * Keeps the editor's rows in m_rows and sends every edit through replace. Each edit copies the
 * rows, changes the copy and passes it on, and changed is emitted only when the result differs, so
 * the QML properties refresh once per real change. Input from a screen goes through tableFrom,
 * which accepts only lists of rows of two integers.
 */
#include "AaTableDraft.h"

#include "StoredNumber.h"

#include <QJSValue>

#include <algorithm>

namespace {

const AaTableDraft::Table unsetTableRows{{2, 2}};

std::optional<AaTableDraft::Table> tableFrom(QVariant value)
{
    // A JavaScript array from a screen comes wrapped.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    AaTableDraft::Table table;
    for (const QVariant &rowValue : value.toList()) {
        const QVariantList cells = rowValue.toList();
        if (rowValue.typeId() != QMetaType::QVariantList || cells.size() != 2)
            return std::nullopt;
        const auto count = StoredNumber::smallInteger(cells.at(0));
        const auto multiplier = StoredNumber::smallInteger(cells.at(1));
        if (!count || !multiplier)
            return std::nullopt;
        table.append({*count, *multiplier});
    }
    return table;
}

} // namespace

AaTableDraft::AaTableDraft(QObject *parent) : QObject(parent), m_rows(unsetTableRows) {}

void AaTableDraft::start(const QVariant &table)
{
    start(tableFrom(table));
}

void AaTableDraft::start(const std::optional<Table> &table)
{
    replace(table ? *table : unsetTableRows);
}

void AaTableDraft::add()
{
    if (!canAdd())
        return;
    // Example: a last row of [3,8] appends [4,8], while a last row of [15,8] appends [15,8], a
    // repeated count that valid then reports as false. An empty table, which start can produce
    // from an empty list, appends [2,1].
    const QList<int> last = m_rows.isEmpty() ? QList<int>{1, 1} : m_rows.constLast();
    Table rows = m_rows;
    rows.append({std::min(last.at(0) + 1, heldCountMax), last.at(1)});
    replace(rows);
}

void AaTableDraft::remove(int index)
{
    if (!canRemove() || index < 0 || index >= count())
        return;
    Table rows = m_rows;
    rows.removeAt(index);
    replace(rows);
}

void AaTableDraft::setHeldCount(int index, int value)
{
    // Because of the clamp, a stepper pushed past its range writes the bound, and replace then
    // drops the write when the cell already holds that value.
    setCell(index, 0, std::clamp(value, heldCountMin, heldCountMax));
}

void AaTableDraft::setMultiplier(int index, int value)
{
    setCell(index, 1, std::clamp(value, multiplierMin, multiplierMax));
}

void AaTableDraft::setCell(int index, int column, int value)
{
    if (index < 0 || index >= count())
        return;
    Table rows = m_rows;
    rows[index][column] = value;
    replace(rows);
}

void AaTableDraft::replace(Table rows)
{
    // Skipping equal rows keeps an edit that changes nothing from emitting changed.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    emit changed();
}
