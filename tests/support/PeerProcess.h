#pragma once

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>

#include <optional>

// A test peer of tools/ run as a child process from the folder of the test executable: its
// output lines, read as they come, with a cursor that waiting moves on.
class PeerProcess
{
public:
    // Far above what a step takes on a machine at a load of 60, below Qt Test's five minutes.
    static constexpr int longestWaitMs = 180000;

    virtual ~PeerProcess() { stop(); }

    // The environment of the next start (the test's own by default).
    void setEnvironment(const QProcessEnvironment &environment) { m_process.setProcessEnvironment(environment); }

    bool start(const QString &program, const QStringList &args)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(-1);
    }

    // Asks the peer to end (as the system ends an extension), then makes sure it did.
    void stop() { stopProcess(m_process); }
    // The same for any child process, given `graceMs` to end by itself before it is killed.
    static void stopProcess(QProcess &process, int graceMs = 3000)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(graceMs)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    bool exited() const { return m_process.state() == QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }

    void writeLine(const QString &line) { m_process.write((line + QLatin1Char('\n')).toUtf8()); }

    // The next line from the cursor on that starts with `prefix`; the cursor moves past it.
    // Empty after `timeoutMs` without one, or once the peer ended without one. A negative
    // `timeoutMs` waits for however long a loaded machine takes, up to `longestWaitMs`, and then
    // says what it waited for and what the peer printed last.
    QString waitFor(const QString &prefix, int timeoutMs = 10000)
    {
        const qsizetype index = waitForIndex(prefix, m_cursor, timeoutMs);
        if (index < 0)
            return {};
        m_cursor = index + 1;
        return m_lines.at(index);
    }

    // The first line from line number `from` on that starts with `prefix`, waited for as
    // waitFor() does; the cursor stays.
    std::optional<QString> waitForLine(const QString &prefix, qsizetype from = 0, int timeoutMs = 10000)
    {
        const qsizetype index = waitForIndex(prefix, from, timeoutMs);
        return index < 0 ? std::nullopt : std::optional<QString>(m_lines.at(index));
    }

    // Lines from the cursor on that start with `prefix`, without moving the cursor.
    QStringList pendingLines(const QString &prefix)
    {
        pump(0);
        QStringList found;
        for (qsizetype i = m_cursor; i < m_lines.size(); ++i) {
            if (m_lines.at(i).startsWith(prefix))
                found << m_lines.at(i);
        }
        return found;
    }

    QStringList allLines()
    {
        pump(0);
        return m_lines;
    }

private:
    qsizetype waitForIndex(const QString &prefix, qsizetype from, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            for (qsizetype i = from; i < m_lines.size(); ++i) {
                if (m_lines.at(i).startsWith(prefix))
                    return i;
            }
            const bool ended = exited();
            if (ended && m_process.bytesAvailable() == 0)
                return -1;
            if (timeoutMs >= 0 && timer.elapsed() > timeoutMs)
                return -1;
            if (timeoutMs < 0 && timer.elapsed() > longestWaitMs) {
                qWarning().noquote() << QStringLiteral("%1 printed no line starting with \"%2\" within %3 s; its last lines:\n  %4")
                                            .arg(m_process.program().section(QLatin1Char('/'), -1), prefix)
                                            .arg(longestWaitMs / 1000)
                                            .arg(m_lines.mid(qMax(from, m_lines.size() - 10)).join(QStringLiteral("\n  ")));
                return -1;
            }
            pump(ended ? 0 : 20);
        }
    }

    // Runs the event loop (for `waitMs` at most), so the test's own clients keep working while
    // it waits, then takes the output that came.
    void pump(int waitMs)
    {
        QCoreApplication::processEvents();
        if (waitMs > 0)
            QTest::qWait(waitMs);
        m_buffer.append(m_process.readAllStandardOutput());
        qsizetype newline;
        while ((newline = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(newline));
            m_buffer.remove(0, newline + 1);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    qsizetype m_cursor = 0;
};
