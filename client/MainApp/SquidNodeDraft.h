#pragma once

#include "SquidManualSettings.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The working copy of the node-multiplier editor: one entry per node, empty until the player
// picks a multiplier, changed only by the count, the value buttons and the reset. The squid
// settings' rules judge it (floors, completeness); a node chosen before an earlier one was
// raised stays as it is and shows as a conflict. Both editions' sheets edit one of these and
// write their own texts from the hint cases.
// Not final: QML creates it through a subclass of its own.
class SquidNodeDraft : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SquidNodeDraft)
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY changed)
    // Per node, in order: {value: int or null, floor: int, conflicts: bool, hint: Hint,
    // previous: the value of the node before it, or null}.
    Q_PROPERTY(QVariantList nodes READ nodesVariant NOTIFY changed)
    // The finished list when no node is empty and the list is valid, else null.
    Q_PROPERTY(QVariant complete READ completeVariant NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // "×2 → ×? → ×4".
    Q_PROPERTY(QString chainText READ chainText NOTIFY changed)
    // The chain of the default multipliers, for the reset button.
    Q_PROPERTY(QString defaultChainText READ defaultChainText CONSTANT)
    // What the sheets offer: the node counts 1 to 4 and the multipliers 2 to 8.
    Q_PROPERTY(QVariantList countChoices READ countChoices CONSTANT)
    Q_PROPERTY(QVariantList valueChoices READ valueChoices CONSTANT)

public:
    using Nodes = QList<std::optional<int>>;

    // Why a conflicting node is too small, for its hint: the node before it is empty (or it is
    // the first), the node before it conflicts itself, or it must be re-chosen above the value
    // of the node before it.
    enum Hint { NoHint, AboveEarlierNodes, AbovePreviousNode, AbovePreviousValue };
    Q_ENUM(Hint)

    static constexpr int maxNodes = 4;
    static constexpr int smallestValue = 2;
    static constexpr int largestValue = 8;

    explicit SquidNodeDraft(QObject *parent = nullptr);

    // Starts over from the multipliers in force, each a set node, taken as they are; entries
    // that are not integers are empty nodes.
    Q_INVOKABLE void start(const QVariantList &multipliers);
    void start(const Nodes &nodes);
    // Keeps the first n nodes, or appends empty ones up to n; n outside 1 to 4 changes nothing.
    Q_INVOKABLE void setCount(int n);
    // Sets node `index` to `value` when the button for it is offered (see canChoose).
    Q_INVOKABLE void choose(int index, int value);
    // Whether the value button is enabled: a node that exists, 2 to 8, not below its floor.
    Q_INVOKABLE bool canChoose(int index, int value) const;
    // Back to the default multipliers, whatever the count was.
    Q_INVOKABLE void resetToDefault();

    const Nodes &values() const { return m_nodes; }
    int count() const { return int(m_nodes.size()); }
    int floor(int index) const { return SquidManualSettings::nodeFloor(m_nodes, index); }
    bool conflicts(int index) const;
    Hint hint(int index) const;
    std::optional<QList<int>> complete() const { return SquidManualSettings::completeMultipliers(m_nodes); }
    bool canSave() const { return complete().has_value(); }
    QString chainText() const { return SquidManualSettings::chainText(m_nodes); }
    static QString defaultChainText();
    static QVariantList countChoices() { return range(1, maxNodes); }
    static QVariantList valueChoices() { return range(smallestValue, largestValue); }

signals:
    void changed();

private:
    static QVariantList range(int first, int last);
    QVariantList nodesVariant() const;
    QVariant completeVariant() const;
    void replace(Nodes nodes);

    Nodes m_nodes;
};
