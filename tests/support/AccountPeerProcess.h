#pragma once

#include "PeerProcess.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

// The account-platform peer (tools/account) run as a child process on a free port.
class AccountPeerProcess final : public QObject, public PeerProcess
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountPeerProcess)

public:
    explicit AccountPeerProcess(QStringList arguments = {}, QObject *parent = nullptr);
    ~AccountPeerProcess() override;

    // Starts the peer and waits for its port.
    bool start();
    quint16 port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Sends a stdin command and waits for its "ok" line.
    bool command(const QString &line);
    // Waits for the code the peer mailed to `email` (its line "code EMAIL CODE") after line
    // `from`; none when it mailed none in time.
    std::optional<QString> waitForCode(const QString &email, qsizetype from = 0);
    // Waits until the peer has recorded `count` requests.
    bool waitForRequests(qsizetype count, int timeoutMs = 10000);
    // The bytes of a big body ("big:" rule) that the connection took before the client closed
    // it (the peer's "cut" line); none when the body went out whole or the peer said neither.
    std::optional<qint64> bytesBeforeCut(int timeoutMs = 10000);

    // The requests the peer recorded, from its output line `fromLine` on.
    QList<QJsonObject> requests(qsizetype fromLine = 0);
    // How many of them went to a path ending in `pathEnd`.
    int countRequests(const QString &pathEnd, qsizetype fromLine = 0);
    QStringList lines() { return allLines(); }

    static QByteArray body(const QJsonObject &request);

    // Writes "cert.pem" and "key.pem" for 127.0.0.1, self-signed, into `folder` (openssl).
    static bool makeSelfSignedCertificate(const QString &folder);
    // The peer's arguments to serve HTTPS with those files.
    static QStringList tlsArguments(const QString &folder);

private:
    QStringList m_arguments;
    quint16 m_port = 0;
};
