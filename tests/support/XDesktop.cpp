#include "XDesktop.h"

#include "PeerProcess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStandardPaths>

#include <X11/Xlib.h>

// Every wait here ends on the event it waits for, on the death of the program that should bring
// it, or after a bound far above what a machine at a load of 60 needs, with the step named.
namespace {
constexpr int startBoundMs = 120000;
constexpr int xdotoolBoundMs = 60000;
}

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
    // "-noreset": by default the server resets whenever its last client leaves, dropping every
    // client that connects meanwhile; the first xdotool asking for openbox's desktops can be
    // that last client while openbox is still connecting, and openbox then ends at once.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    if (!m_server.waitForStarted(startBoundMs))
        return fail(QStringLiteral("Xvfb did not start: ") + m_server.errorString());
    QElapsedTimer waited;
    waited.start();
    QByteArray number;
    while (!number.contains('\n')) {
        if (waited.elapsed() > startBoundMs)
            return fail(QStringLiteral("Xvfb printed no display number within %1 s").arg(startBoundMs / 1000));
        if (!m_server.waitForReadyRead(1000) && m_server.state() == QProcess::NotRunning
            && m_server.bytesAvailable() == 0)
            return fail(QStringLiteral("Xvfb ended without a display number"));
        number += m_server.readAllStandardOutput();
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    if (m_windowManagerLog.open())
        m_windowManager.setStandardErrorFile(m_windowManagerLog.fileName());
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(startBoundMs))
        return fail(QStringLiteral("openbox did not start: ") + m_windowManager.errorString());
    // It manages the display once it answers for its desktops; asked again after a short pause
    // in which its end is seen at once.
    waited.restart();
    while (!xdotool({QStringLiteral("get_desktop")})) {
        if (m_windowManager.waitForFinished(50) || m_windowManager.state() == QProcess::NotRunning)
            return fail(QStringLiteral("openbox ended before it took the display %1: %2")
                            .arg(m_display, QString::fromLocal8Bit(m_windowManagerLog.readAll()).trimmed()));
        if (waited.elapsed() > startBoundMs)
            return fail(QStringLiteral("openbox did not take the display %1 within %2 s")
                            .arg(m_display).arg(startBoundMs / 1000));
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
    if (!process.waitForFinished(xdotoolBoundMs)) {
        qWarning("xdotool %s had not ended after %d s", qPrintable(args.join(QLatin1Char(' '))), xdotoolBoundMs / 1000);
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit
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
