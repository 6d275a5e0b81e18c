#pragma once

#include <QLoggingCategory>
#include <QString>

// The platform's unified system log: one QLoggingCategory per (subsystem identifier,
// category), named "<subsystem>.<category>", created once and kept for the process.
namespace SystemLog {

const QLoggingCategory &category(const QString &subsystem, const QString &category);

} // namespace SystemLog
