#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// The broadcast extension's status record "ext.status" in the shared container's defaults,
// as the model shows it: the record's age, the last event, two flags and a summary of the
// extension's counters. The app only reads it.
struct ExtensionHeartbeat
{
    Q_GADGET
    Q_PROPERTY(qint64 ageSec MEMBER ageSec)
    Q_PROPERTY(QString event MEMBER event)
    Q_PROPERTY(bool connected MEMBER connected)
    Q_PROPERTY(bool encoding MEMBER encoding)
    Q_PROPERTY(QString summary MEMBER summary)

public:
    qint64 ageSec = 0; // never negative
    QString event;
    bool connected = false;
    bool encoding = false;
    QString summary;

    bool operator==(const ExtensionHeartbeat &) const = default;

    // The record of the suite named AppGroup::identifier(), aged against Clock::shared(); none
    // when there is no usable record.
    static std::optional<ExtensionHeartbeat> read();
    // One record aged against `nowMs`; none without a usable "at_ms" (missing, not a number,
    // not finite, or too far from now for whole seconds in 64 bits).
    static std::optional<ExtensionHeartbeat> fromRecord(const QVariantMap &record, qint64 nowMs);
};

Q_DECLARE_METATYPE(ExtensionHeartbeat)
