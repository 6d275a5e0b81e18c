/*
 * Runs the account peer as a child process and reads what it prints, one line per event, through
 * PeerProcess. start() asks for port 0 and takes the real port from the peer's "listening" line.
 * command() writes to the peer's stdin and waits for the matching "ok" line. The other methods
 * find mailed codes, recorded requests and cut bodies among the lines printed so far. Methods that
 * take `from` look only at lines from that index on, so a caller who notes lines().size() before
 * acting sees only what that action caused.
 */
#include "AccountPeerProcess.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTest>

AccountPeerProcess::AccountPeerProcess(QStringList arguments, QObject *parent)
    : QObject(parent)
    , m_arguments(std::move(arguments))
{
}

AccountPeerProcess::~AccountPeerProcess() = default;

bool AccountPeerProcess::start()
{
    if (!PeerProcess::start(QStringLiteral("tavrin_account_peer"),
                            QStringList{QStringLiteral("--port"), QStringLiteral("0")} + m_arguments))
        return false;
    const std::optional<QString> line = waitForLine(QStringLiteral("listening "), 0, -1);
    if (!line)
        return false;
    // The port is the text after the last colon, so a line ending ":54321" gives 54321; text that
    // is not a number gives 0, and start then fails.
    m_port = quint16(line->section(QLatin1Char(':'), -1).toUInt());
    return m_port != 0;
}

bool AccountPeerProcess::command(const QString &line)
{
    // The lines are counted before writing, so an "ok" left by an earlier run of the same command
    // is not taken for this one.
    const qsizetype from = lines().size();
    writeLine(line);
    return waitForLine(QStringLiteral("ok ") + line, from, -1).has_value();
}

std::optional<QString> AccountPeerProcess::waitForCode(const QString &email, qsizetype from)
{
    const std::optional<QString> line = waitForLine(QStringLiteral("code ") + email + QLatin1Char(' '), from);
    if (!line)
        return std::nullopt;
    return line->section(QLatin1Char(' '), 2, 2);
}

bool AccountPeerProcess::waitForRequests(qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return requests().size() >= count; }, timeoutMs);
}

std::optional<qint64> AccountPeerProcess::bytesBeforeCut(int timeoutMs)
{
    std::optional<QString> end;
    (void)QTest::qWaitFor([&] {
        for (const QString &line : lines()) {
            if (line.startsWith(QLatin1String("cut ")) || line.startsWith(QLatin1String("streamed "))) {
                end = line;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    // The first "cut " or "streamed " line wins; a "streamed" line, or neither before the timeout,
    // gives none. The byte count is the "cut" line's third word.
    if (!end || !end->startsWith(QLatin1String("cut ")))
        return std::nullopt;
    return end->section(QLatin1Char(' '), 2, 2).toLongLong();
}

QList<QJsonObject> AccountPeerProcess::requests(qsizetype fromLine)
{
    QList<QJsonObject> out;
    const QStringList all = lines();
    for (qsizetype i = fromLine; i < all.size(); ++i) {
        // The JSON starts after the 8 characters of "request "; a line that is not valid JSON
        // gives an empty object.
        if (all.at(i).startsWith(QLatin1String("request ")))
            out.append(QJsonDocument::fromJson(all.at(i).mid(8).toUtf8()).object());
    }
    return out;
}

int AccountPeerProcess::countRequests(const QString &pathEnd, qsizetype fromLine)
{
    int n = 0;
    for (const QJsonObject &request : requests(fromLine))
        n += request.value(QStringLiteral("path")).toString().endsWith(pathEnd) ? 1 : 0;
    return n;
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
    // This fails when openssl cannot be started or has not finished within 30 s. -nodes leaves the
    // key unencrypted, so the peer reads it without a passphrase.
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

QStringList AccountPeerProcess::tlsArguments(const QString &folder)
{
    return {QStringLiteral("--tls-cert"), folder + QStringLiteral("/cert.pem"), QStringLiteral("--tls-key"),
            folder + QStringLiteral("/key.pem")};
}
