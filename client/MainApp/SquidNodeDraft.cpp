/*
 * Holds the editor's node list for QML. Every change goes through replace(), which emits changed
 * only when the list really differs, and that one signal refreshes every property. The QML views
 * (nodes, complete, the choice ranges) are rebuilt from m_nodes on each read, with empty nodes
 * shown as null. Floors, conflicts and completeness all come from SquidManualSettings.
 */
#include "SquidNodeDraft.h"

#include "StoredNumber.h"

namespace {

QVariant nodeVariant(const std::optional<int> &node)
{
    // An empty node is a null variant, so QML can tell it apart from a number.
    return node ? QVariant(*node) : QVariant::fromValue(nullptr);
}

SquidNodeDraft::Nodes defaultNodes()
{
    SquidNodeDraft::Nodes nodes;
    for (const int value : SquidManualSettings::defaultMultipliers())
        nodes.append(value);
    return nodes;
}

} // namespace

SquidNodeDraft::SquidNodeDraft(QObject *parent) : QObject(parent), m_nodes(defaultNodes()) {}

void SquidNodeDraft::start(const QVariantList &multipliers)
{
    Nodes nodes;
    // Values are taken without checking their order, so a stored value below its floor shows as a
    // conflict, not as an error.
    for (const QVariant &value : multipliers)
        nodes.append(StoredNumber::smallInteger(value));
    start(nodes);
}

void SquidNodeDraft::start(const Nodes &nodes)
{
    replace(nodes);
}

void SquidNodeDraft::setCount(int n)
{
    if (n < 1 || n > maxNodes)
        return;
    // Example: with 3 nodes, n = 2 keeps the first two, and n = 4 keeps all three and appends one
    // empty node.
    Nodes nodes = m_nodes.first(std::min(n, count()));
    while (nodes.size() < n)
        nodes.append(std::nullopt);
    replace(nodes);
}

bool SquidNodeDraft::canChoose(int index, int value) const
{
    return index >= 0 && index < count() && value >= smallestValue && value <= largestValue && value >= floor(index);
}

void SquidNodeDraft::choose(int index, int value)
{
    if (!canChoose(index, value))
        return;
    Nodes nodes = m_nodes;
    // Only this node's floor is checked. Later nodes keep their values and may now show as
    // conflicts.
    nodes[index] = value;
    replace(nodes);
}

void SquidNodeDraft::resetToDefault()
{
    replace(defaultNodes());
}

bool SquidNodeDraft::conflicts(int index) const
{
    return index >= 0 && index < count() && m_nodes.at(index) && *m_nodes.at(index) < floor(index);
}

SquidNodeDraft::Hint SquidNodeDraft::hint(int index) const
{
    if (!conflicts(index))
        return NoHint;
    // Example: for [3, 3] at index 1 the floor is 3 + 1 = 4, so the node conflicts. Node 0 is set
    // and does not conflict, so the hint is AbovePreviousValue.
    if (index == 0 || !m_nodes.at(index - 1))
        return AboveEarlierNodes;
    return conflicts(index - 1) ? AbovePreviousNode : AbovePreviousValue;
}

QString SquidNodeDraft::defaultChainText()
{
    return SquidManualSettings::chainText(defaultNodes());
}

QVariantList SquidNodeDraft::nodesVariant() const
{
    QVariantList list;
    for (int i = 0; i < count(); ++i) {
        list.append(QVariantMap{
            {QStringLiteral("value"), nodeVariant(m_nodes.at(i))},
            {QStringLiteral("floor"), floor(i)},
            {QStringLiteral("conflicts"), conflicts(i)},
            {QStringLiteral("hint"), int(hint(i))},
            {QStringLiteral("previous"), i > 0 ? nodeVariant(m_nodes.at(i - 1)) : QVariant::fromValue(nullptr)},
        });
    }
    return list;
}

QVariant SquidNodeDraft::completeVariant() const
{
    const auto list = complete();
    if (!list)
        return QVariant::fromValue(nullptr);
    QVariantList values;
    for (const int value : *list)
        values.append(value);
    return values;
}

void SquidNodeDraft::replace(Nodes nodes)
{
    // With an unchanged list, changed is not emitted and QML does not re-read the properties.
    if (nodes == m_nodes)
        return;
    m_nodes = std::move(nodes);
    emit changed();
}

QVariantList SquidNodeDraft::range(int first, int last)
{
    QVariantList values;
    // Both ends are included: range(1, 4) gives 1, 2, 3, 4.
    for (int v = first; v <= last; ++v)
        values.append(v);
    return values;
}
