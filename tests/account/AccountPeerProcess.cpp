/*
 * Runs the tavrin-account-peer helper as a child process and exchanges lines with it: commands go
 * to its stdin, and its stdout is split into complete lines in m_lines. Those lines are kept for
 * the object's whole life, and waitForLine, command, requests and waitForRequests all scan that
 * one list. start must be called first, because it asks for port 0 and reads the real port from
 * the "listening" line. A peer still running when the object is destroyed is killed.
 */
#include "AccountPeerProcess.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

AccountPeerProcess::AccountPeerProcess(QStringList arguments, QObject *parent)
    : QObject(parent)
    , m_arguments(std::move(arguments))
{
    // stderr goes straight to the test's output, and stdout is kept for the line protocol parsed
    // in onOutput.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &AccountPeerProcess::onOutput);
}

AccountPeerProcess::~AccountPeerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool AccountPeerProcess::start()
{
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavrin-account-peer"),
                    QStringList{QStringLiteral("--port"), QStringLiteral("0")} + m_arguments);
    const std::optional<QString> line = waitForLine(QStringLiteral("listening "));
    if (!line)
        return false;
    m_port = quint16(line->section(QLatin1Char(':'), -1).toUInt());
    return m_port != 0;
}

bool AccountPeerProcess::command(const QString &line)
{
    // Only lines that arrive after this point can count as this command's acknowledgement, so an
    // earlier "ok" for the same command is not taken for it.
    const qsizetype from = m_lines.size();
    m_process.write(line.toUtf8() + '\n');
    return waitForLine(QStringLiteral("ok ") + line, from).has_value();
}

std::optional<QString> AccountPeerProcess::waitForLine(const QString &prefix, qsizetype from, int timeoutMs)
{
    std::optional<QString> found;
    (void)QTest::qWaitFor([&] {
        for (qsizetype i = from; i < m_lines.size(); ++i) {
            if (m_lines[i].startsWith(prefix)) {
                found = m_lines[i];
                return true;
            }
        }
        // The wait also ends once the process has exited; found is still empty then, so the caller
        // gets a failure without waiting out the whole timeout.
        return m_process.state() == QProcess::NotRunning;
    }, timeoutMs);
    return found;
}

bool AccountPeerProcess::waitForRequests(qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return requests().size() >= count; }, timeoutMs);
}

QList<QJsonObject> AccountPeerProcess::requests() const
{
    QList<QJsonObject> out;
    for (const QString &line : m_lines) {
        // Each "request " line carries one JSON object after the eight-character prefix; all other
        // lines are skipped.
        if (line.startsWith(QLatin1String("request ")))
            out.append(QJsonDocument::fromJson(line.mid(8).toUtf8()).object());
    }
    return out;
}

QByteArray AccountPeerProcess::body(const QJsonObject &request)
{
    return QByteArray::fromBase64(request.value(QStringLiteral("body_base64")).toString().toLatin1());
}

bool AccountPeerProcess::makeSelfSignedCertificate(const QString &folder)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"});
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

QStringList AccountPeerProcess::tlsArguments(const QString &folder)
{
    return {QStringLiteral("--tls-cert"), folder + QStringLiteral("/cert.pem"), QStringLiteral("--tls-key"),
            folder + QStringLiteral("/key.pem")};
}

void AccountPeerProcess::onOutput()
{
    // Output can end partway through a line, so the bytes after the last newline stay in m_partial
    // until the rest arrives.
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}
