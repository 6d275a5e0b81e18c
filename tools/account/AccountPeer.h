#pragma once

#include "HttpMessage.h"
#include "OversizedBody.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTextStream>

#include <functional>
#include <memory>

class QFile;
class QTcpSocket;

// What the peer does with the next request to an endpoint instead of answering normally.
struct PeerFault
{
    enum class Delivery { Normal, Hold, Slow, Stall, Reset, Close };
    enum class Answer { Normal, Business, HttpHtml, HttpEmpty, HttpJson, Literal, Oversized };

    Delivery delivery = Delivery::Normal;
    int delayMs = 0;
    Answer answer = Answer::Normal;
    int status = 200;
    int businessCode = 0;
    QByteArray literal; // Literal: the body; Oversized: the JSON object that is padded
    qint64 size = 0;    // Oversized: the body's bytes
    OversizedBody::Framing framing = OversizedBody::Framing::Length;
    int remaining = 1; // -1: every request from now on

    // "[hold+|slow:MS+](biz:N|http:S|http-empty:S|http-json:S:N|body:S:TEXT|big:S:BYTES:FRAMING[:JSON]
    //  |stall|reset|close|ok)"
    static std::optional<PeerFault> parse(const QString &spec);
};

struct PeerOptions
{
    quint16 port = 0;
    QString fixedCode;          // empty: a new random code per request
    qint64 tokenLifetimeSec = 86400;
    qint64 gas = 1000;
    QString recordPath;         // also append each request record to this file
    bool recordBodies = true;   // false: records carry the body's size only
    QString tlsCertificate;     // PEM files: serve HTTPS instead of HTTP
    QString tlsKey;
};

// The account platform's HTTP API on 127.0.0.1 over a plain QTcpServer, so that every byte
// and every fault is under the test's control.
class AccountPeer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountPeer)

public:
    AccountPeer(PeerOptions options, QTextStream &out, QObject *parent = nullptr);
    ~AccountPeer() override;

    // False when the port cannot be had or the TLS files cannot be read.
    bool listen();
    quint16 port() const { return m_server->serverPort(); }

    // One command line from stdin; returns false for an unknown command.
    bool command(const QString &line);

private:
    struct Pending
    {
        QPointer<QTcpSocket> socket;
        HttpRequest request;
        QString endpoint;
        PeerFault fault;
        int seq = 0;
    };

    void onConnection();
    void onReadable(QTcpSocket *socket);
    void handle(QTcpSocket *socket, HttpRequest request);
    void answer(const Pending &pending);
    // The connection's request is answered: the next one on it may be taken.
    void answered(QTcpSocket *socket);
    QByteArray normalAnswer(const QString &endpoint, const HttpRequest &request, int *status);
    QByteArray business(int code, const QJsonObject &data = {}, const QString &msg = QStringLiteral("ok")) const;
    QByteArray issueToken(const QString &email);
    bool tokenValid(const HttpRequest &request, QString *email) const;
    QJsonObject record(int seq, const QString &endpoint, const HttpRequest &request) const;
    void emitLine(const QString &line);
    PeerFault takeFault(const QString &endpoint);

    PeerOptions m_options;
    QTextStream &m_out;
    std::unique_ptr<QTcpServer> m_server;
    QFile *m_record = nullptr;
    QHash<QString, QList<PeerFault>> m_faults;
    QList<Pending> m_held;
    QSet<QTcpSocket *> m_busy; // connections whose current request is not answered yet
    QHash<QTcpSocket *, QByteArray> m_buffers; // bytes read but not yet taken as a request
    QHash<QString, QString> m_codes;   // e-mail -> last code sent
    QHash<QString, QString> m_tokens;  // token -> e-mail
    QSet<QString> m_bindings;          // e-mail|machine|platform
    QByteArray m_secret;
    int m_seq = 0;
    int m_tokenSerial = 0;
};
