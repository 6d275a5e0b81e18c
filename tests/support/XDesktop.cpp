#include "XDesktop.h"

#include "PeerProcess.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr int startTimeoutMs = 15000;
constexpr int commandTimeoutMs = 10000;

} // namespace

XDesktop::~XDesktop()
{
    PeerProcess::stopProcess(m_windowManager);
    PeerProcess::stopProcess(m_server);
}

QStringList XDesktop::missingPrograms()
{
    QStringList missing;
    for (const char *program : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    }
    return missing;
}

bool XDesktop::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool XDesktop::start(QSize screen)
{
    // "-displayfd 1": the server takes a free display number and prints it once it takes clients.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    if (!m_server.waitForStarted(5000))
        return fail(QStringLiteral("Xvfb did not start: ") + m_server.errorString());
    const QDeadlineTimer deadline(startTimeoutMs);
    QByteArray number;
    while (!number.contains('\n')) {
        if (deadline.hasExpired() || m_server.state() == QProcess::NotRunning)
            return fail(QStringLiteral("Xvfb gave no display number"));
        m_server.waitForReadyRead(100);
        number += m_server.readAllStandardOutput();
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(5000))
        return fail(QStringLiteral("openbox did not start: ") + m_windowManager.errorString());
    // It manages the display once it answers for its desktops.
    while (!xdotool({QStringLiteral("get_desktop")})) {
        if (deadline.hasExpired() || m_windowManager.state() == QProcess::NotRunning)
            return fail(QStringLiteral("openbox did not take the display ") + m_display);
        QThread::msleep(50);
    }
    return true;
}

std::optional<QString> XDesktop::xdotool(const QStringList &args) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForFinished(commandTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString XDesktop::shownWindow(const QString &title) const
{
    QString pattern;
    for (const QChar c : title) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    const std::optional<QString> found = xdotool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
         QLatin1Char('^') + pattern + QLatin1Char('$')});
    const QStringList windows = found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    return windows.isEmpty() ? QString() : windows.constLast();
}

QRect XDesktop::geometry(const QString &window) const
{
    const std::optional<QString> shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    if (!shell)
        return {};
    QHash<QString, int> values;
    for (const QString &line : shell->split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}
