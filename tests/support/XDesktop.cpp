#include "XDesktop.h"

#include "PeerProcess.h"

#include <QHash>
#include <QStandardPaths>

#include <X11/Xlib.h>

// Every wait here ends on the event it waits for or on the death of the program that should
// bring it; a program that hangs is ended by the suite's own time limit.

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
    if (!m_server.waitForStarted(-1))
        return fail(QStringLiteral("Xvfb did not start: ") + m_server.errorString());
    QByteArray number;
    while (!number.contains('\n')) {
        if (!m_server.waitForReadyRead(-1) && m_server.bytesAvailable() == 0)
            return fail(QStringLiteral("Xvfb ended without a display number"));
        number += m_server.readAllStandardOutput();
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(-1))
        return fail(QStringLiteral("openbox did not start: ") + m_windowManager.errorString());
    // It manages the display once it answers for its desktops; asked again after a short pause
    // in which its end is seen at once.
    while (!xdotool({QStringLiteral("get_desktop")})) {
        if (m_windowManager.waitForFinished(50) || m_windowManager.state() == QProcess::NotRunning)
            return fail(QStringLiteral("openbox ended before it took the display ") + m_display);
    }
    return true;
}

bool XDesktop::setKeyRepeat(bool repeat) const
{
    Display *display = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!display)
        return false;
    if (repeat)
        XAutoRepeatOn(display);
    else
        XAutoRepeatOff(display);
    // The server keeps the setting after this client has gone.
    XSync(display, False);
    XCloseDisplay(display);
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
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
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
