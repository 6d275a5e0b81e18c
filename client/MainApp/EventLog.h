#pragma once

#include "DiagLog.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// Structured events as one compact JSON object per day-log line (tag "event"), keys sorted at
// every level, secret-looking values masked. Holds no mutable state; safe from any thread.
class EventLog final
{
    Q_DISABLE_COPY_MOVE(EventLog)

public:
    static EventLog &shared();

    // Writes the redacted fields with "type" set to `type`; a dictionary that is no JSON object
    // (a date, a non-finite number, binary data...) leaves only the type and a note.
    void log(const QString &type, const QVariantMap &fields) const;

    // Masks the value of every key whose lower-cased text holds "token", "authorization",
    // "password", "secret" or "verify_code" as "<redacted:N>" (N the text's length, 0 for other
    // values); nested dictionaries are searched, arrays are not.
    static QVariantMap redact(const QVariantMap &fields);

    // The object as WireJson writes it (compact, keys sorted at every level, "/" written as
    // "\/"); none when a value has no JSON form.
    static std::optional<QByteArray> serialize(const QVariantMap &object);

private:
    EventLog();

    DiagLog m_log;
};
