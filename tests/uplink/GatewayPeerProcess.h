#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

// The gateway peer (tools/gateway) as a child process: its event lines, read as they come,
// and its commands, each waited for until the peer acknowledged it.
class GatewayPeerProcess
{
public:
    ~GatewayPeerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    bool start(const QStringList &args = {})
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + "/tavrin-gateway-peer");
        m_process.setArguments(QStringList{"--port", "0"} + args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        const QString first = waitFor("listening ");
        m_port = first.section(' ', 1).toUShort();
        return m_port != 0;
    }

    quint16 port() const { return m_port; }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/stream").arg(m_port)); }

    void command(const QString &line) { QVERIFY2(tryCommand(line), qPrintable("peer did not run: " + line)); }
    bool tryCommand(const QString &line)
    {
        m_process.write((line + '\n').toUtf8());
        return !waitFor("cmd " + line).isEmpty();
    }

    // The next line from the cursor on that starts with `prefix`; the cursor moves past it.
    // Empty after `timeoutMs` without one.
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
            pump(20);
        }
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
    void pump(int waitMs)
    {
        QCoreApplication::processEvents();
        if (waitMs > 0)
            m_process.waitForReadyRead(waitMs);
        m_buffer.append(m_process.readAllStandardOutput());
        qsizetype newline;
        while ((newline = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(newline));
            m_buffer.remove(0, newline + 1);
        }
    }

    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_buffer;
    QStringList m_lines;
    qsizetype m_cursor = 0;
};
