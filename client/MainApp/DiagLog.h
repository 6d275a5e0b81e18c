#pragma once

#include "DiagFile.h"

#include <QString>

// A component's logger: one call writes the message to the system log and one line to the
// day log ("yyyy-MM-dd HH:mm:ss.SSS [tag] message", "/WRN] " and "/ERR] " for warnings and
// errors). Cheap to copy; safe from any thread.
class DiagLog
{
public:
    DiagLog(QString subsystem, QString tag);
    // A logger of the app's own subsystem identifier ("app", "loopback", "uplink", "pip"...).
    static DiagLog app(const QString &tag);
    // A logger of the account client's subsystem identifier ("ws", "login").
    static DiagLog account(const QString &tag);

    void log(const QString &message) const;
    void warning(const QString &message) const;
    void error(const QString &message) const;
    // A line of the day log alone, at information level: another program's words that explain
    // a line before it, which the system log (the terminal) need not carry.
    void detail(const QString &message) const;

    // A warning's day-log line for later, when nothing may be locked or allocated (the day log
    // alone).
    DiagFile::PreparedLine preparedWarning(const QString &message) const;

    QString subsystem() const { return m_subsystem; }
    QString tag() const { return m_tag; }

private:
    QString m_subsystem;
    QString m_tag;
};
