#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

// The broadcast extension stand-in (tools/extension) as a child process: its output lines,
// read as they come.
class ExtensionPeerProcess
{
public:
    ~ExtensionPeerProcess() { stop(); }

    bool start(quint16 port, const QStringList &args = {})
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + "/com.tavrin.app.broadcast");
        m_process.setArguments(QStringList{"--port", QString::number(port)} + args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(5000);
    }

    // Ends the extension as the system does when the user stops the broadcast.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // The next line from the cursor on that starts with `prefix`; empty after the timeout.
    QString waitFor(const QString &prefix, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            for (qsizetype i = m_cursor; i < m_lines.size(); ++i) {
                if (m_lines.at(i).startsWith(prefix)) {
                    m_cursor = i + 1;
                    return m_lines.at(i);
                }
            }
            if (timer.elapsed() > timeoutMs)
                return {};
            QCoreApplication::processEvents();
            m_process.waitForReadyRead(20);
            m_buffer.append(m_process.readAllStandardOutput());
            qsizetype newline;
            while ((newline = m_buffer.indexOf('\n')) >= 0) {
                m_lines << QString::fromUtf8(m_buffer.left(newline));
                m_buffer.remove(0, newline + 1);
            }
        }
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    qsizetype m_cursor = 0;
};
