#include "DiagLog.h"

#include "DiagFile.h"

#include <SystemLog.h>

namespace {

const QString appSubsystem = QStringLiteral("com.tavrin.app");
const QString accountSubsystem = QStringLiteral("com.tavrin");

// One call is one day-log line: a message that carries line breaks (often text from a peer)
// must not be able to forge further lines, so breaks are written as visible escapes.
QString oneLine(const QString &message)
{
    if (!message.contains(QLatin1Char('\n')) && !message.contains(QLatin1Char('\r')))
        return message;
    QString line = message;
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    line.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return line;
}

} // namespace

DiagLog::DiagLog(QString subsystem, QString tag)
    : m_subsystem(std::move(subsystem))
    , m_tag(std::move(tag))
{
}

DiagLog DiagLog::app(const QString &tag)
{
    return DiagLog(appSubsystem, tag);
}

DiagLog DiagLog::account(const QString &tag)
{
    return DiagLog(accountSubsystem, tag);
}

void DiagLog::log(const QString &message) const
{
    qCInfo(SystemLog::category(m_subsystem, m_tag)).noquote() << message;
    DiagFile::shared().append(QLatin1Char('[') + m_tag + QStringLiteral("] ") + oneLine(message));
}

// Warnings and errors both go to the system log's error level; the day log tells them apart.
void DiagLog::warning(const QString &message) const
{
    qCCritical(SystemLog::category(m_subsystem, m_tag)).noquote() << message;
    DiagFile::shared().append(QLatin1Char('[') + m_tag + QStringLiteral("/WRN] ") + oneLine(message));
}

DiagFile::PreparedLine DiagLog::preparedWarning(const QString &message) const
{
    return DiagFile::shared().prepareLine(QLatin1Char('[') + m_tag + QStringLiteral("/WRN] ") + oneLine(message));
}

void DiagLog::error(const QString &message) const
{
    qCCritical(SystemLog::category(m_subsystem, m_tag)).noquote() << message;
    DiagFile::shared().append(QLatin1Char('[') + m_tag + QStringLiteral("/ERR] ") + oneLine(message));
}

void DiagLog::detail(const QString &message) const
{
    DiagFile::shared().append(QLatin1Char('[') + m_tag + QStringLiteral("] ") + oneLine(message));
}
