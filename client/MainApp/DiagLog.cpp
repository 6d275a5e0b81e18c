#include "DiagLog.h"

#include "DiagFile.h"

#include <SystemLog.h>

namespace {

const QString appSubsystem = QStringLiteral("com.tavrin.app");
const QString accountSubsystem = QStringLiteral("com.tavrin");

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
    DiagFile::shared().append(QLatin1Char('[') + m_tag + QStringLiteral("] ") + message);
}

// Warnings and errors both go to the system log's error level; the day log tells them apart.
void DiagLog::warning(const QString &message) const
{
    qCCritical(SystemLog::category(m_subsystem, m_tag)).noquote() << message;
    DiagFile::shared().append(QLatin1Char('[') + m_tag + QStringLiteral("/WRN] ") + message);
}

void DiagLog::error(const QString &message) const
{
    qCCritical(SystemLog::category(m_subsystem, m_tag)).noquote() << message;
    DiagFile::shared().append(QLatin1Char('[') + m_tag + QStringLiteral("/ERR] ") + message);
}
