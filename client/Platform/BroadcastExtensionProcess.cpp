/*
 * Runs one extension at a time as a child QProcess held in m_process. start checks the id, the
 * program file, the port named in the info dictionary and that this process listens on it, then
 * ends any running child and starts the new one, waiting until it has started. stop and the
 * child's own exit both clear m_process and emit runningChanged. A stopped child gets terminate,
 * then kill after the grace time, and deletes itself once finished. When the app quits, a running
 * child is ended while the quit waits.
 */
#include "BroadcastExtensionProcess.h"

#include "BroadcastIndicator.h"
#include "InfoDictionary.h"
#include "LoopbackSockets.h"

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {
// How long a stopped extension gets to close its connection before it is killed.
constexpr int kStopGraceMs = 3000;
}

BroadcastExtensionProcess &BroadcastExtensionProcess::shared()
{
    // Built on first use and never deleted in this code, so the quit handler ends the child rather
    // than the destructor.
    static BroadcastExtensionProcess *instance = [] {
        auto *process = new BroadcastExtensionProcess;
        // The indicator exists only under a QGuiApplication; otherwise indicator() returns null.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            process->m_indicator = new BroadcastIndicator(*process);
        // A broadcast does not outlive the app on this machine: end the extension with it.
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, process, [process] {
                if (QProcess *running = process->m_process) {
                    running->terminate();
                    // Blocks the quit for up to the grace time, then kills the child.
                    if (!running->waitForFinished(kStopGraceMs))
                        running->kill();
                }
            });
        return process;
    }();
    return *instance;
}

BroadcastExtensionProcess::~BroadcastExtensionProcess()
{
    stop();
}

QString BroadcastExtensionProcess::programFor(const QString &extensionID, const QString &folder)
{
    // Any "..", even inside a name like "a..b", and any NUL character are rejected.
    if (extensionID.isEmpty() || extensionID == QLatin1String(".") || extensionID.contains(QLatin1Char('/'))
        || extensionID.contains(QLatin1Char('\\')) || extensionID.contains(QLatin1String(".."))
        || extensionID.contains(QChar(0)))
        return {};
    return QDir(folder).filePath(extensionID);
}

bool BroadcastExtensionProcess::fail(const QString &message)
{
    m_lastError = message;
    return false;
}

bool BroadcastExtensionProcess::start(const QString &extensionID)
{
    m_lastError.clear();
    // An empty m_folder means the executable's folder; tests set another one.
    const QString folder = m_folder.isEmpty() ? QCoreApplication::applicationDirPath() : m_folder;
    const QString program = programFor(extensionID, folder);
    if (program.isEmpty())
        return fail(QStringLiteral("无效的直播扩展: %1").arg(extensionID));
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return fail(QStringLiteral("找不到直播扩展: %1").arg(extensionID));
    bool ok = false;
    // A missing key gives empty text, toInt fails and ok stays false.
    const int port = InfoDictionary::main().string(QStringLiteral("TavrinLoopbackPort")).value_or(QString()).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return fail(QStringLiteral("直播扩展的端口未配置"));
    // The extension streams to whoever listens there: only the app's own listener gets it.
    switch (LoopbackSockets::listener(quint16(port))) {
    case LoopbackSockets::Listener::thisProcess:
        break;
    case LoopbackSockets::Listener::anotherProgram:
        return fail(QStringLiteral("回环端口 %1 被另一个程序占用,直播送不到本 App").arg(port));
    case LoopbackSockets::Listener::none:
        return fail(QStringLiteral("本 App 没有在回环端口 %1 上监听,直播送不到本 App").arg(port));
    }

    // Stopping first disconnects the old child, so its exit cannot clear m_process after the new
    // child is stored.
    stop();
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({QStringLiteral("--port"), QString::number(port)});
    // Its lines go to the log file that the environment names (the run's logs folder), else
    // to the app's own output.
    const QString log = qEnvironmentVariable("TAVRIN_EXTENSION_LOG");
    if (log.isEmpty()) {
        process->setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Output is appended, so successive runs accumulate in one file.
        process->setStandardOutputFile(log, QIODevice::Append);
    }
    connect(process, &QProcess::finished, this, [this, process] {
        // A finished signal from a child that is no longer current is ignored.
        if (process != m_process)
            return;
        m_process = nullptr;
        process->deleteLater();
        emit runningChanged(false);
    });
    process->start();
    // The earlier stop() has already ended the previous extension, so a failed start leaves none
    // running; m_process is still unset here, so no runningChanged is emitted.
    if (!process->waitForStarted()) {
        const QString error = process->errorString();
        delete process;
        return fail(QStringLiteral("直播扩展无法启动: %1").arg(error));
    }
    m_process = process;
    m_extensionID = extensionID;
    emit runningChanged(true);
    return true;
}

void BroadcastExtensionProcess::stop()
{
    QProcess *process = m_process;
    if (!process)
        return;
    m_process = nullptr;
    // Removes start's finished handler, so that handler cannot emit runningChanged a second time.
    process->disconnect(this);
    process->terminate();
    // The timer's context is the process, so deleting it cancels the kill; a child still alive
    // after the grace time is killed.
    QTimer::singleShot(kStopGraceMs, process, [process] { process->kill(); });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    emit runningChanged(false);
}

bool BroadcastExtensionProcess::isRunning() const
{
    // The state is checked as well, so a child that has exited before its finished signal is
    // handled already counts as not running.
    return m_process && m_process->state() != QProcess::NotRunning;
}
