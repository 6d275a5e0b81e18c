/*
 * Splits one client connection in two. Everything the client sends before its first close frame is
 * read as an HTTP upgrade request followed by WebSocket frames, and is written into one end of a
 * Unix socket pair. The other end of the pair goes to the WebSocket server, and the server's
 * replies travel back the same way. A duplicated descriptor keeps the client connection open after
 * Qt closes its socket, until drop() or destruction. The constructor is private, so objects come
 * only from take(), which makes the pair and the duplicate first.
 */
#include "UnansweredCloseRelay.h"

#include <QtEndian>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

UnansweredCloseRelay *UnansweredCloseRelay::take(QTcpSocket *client, std::function<void(const QString &)> print,
                                                 QObject *parent)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return nullptr;
    // The duplicate is taken while Qt still holds the descriptor; the CLOEXEC variants keep both
    // descriptors out of child processes.
    const int hold = ::fcntl(int(client->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    auto *server = new QTcpSocket;
    auto *relay = new QTcpSocket;
    // On any failure the duplicate and both sockets are freed and the client socket is left as it
    // was.
    if (hold < 0 || !server->setSocketDescriptor(pair[0]) || !relay->setSocketDescriptor(pair[1])) {
        if (hold >= 0)
            ::close(hold);
        delete server;
        delete relay;
        return nullptr;
    }
    return new UnansweredCloseRelay(client, hold, server, relay, std::move(print), parent);
}

UnansweredCloseRelay::UnansweredCloseRelay(QTcpSocket *client, int clientHold, QTcpSocket *server,
                                           QTcpSocket *relay, std::function<void(const QString &)> print,
                                           QObject *parent)
    : QObject(parent), m_client(client), m_clientHold(clientHold), m_server(server), m_relay(relay),
      m_print(std::move(print))
{
    client->setParent(this);
    server->setParent(parent); // as the peer's own sockets are: the WebSocket server uses it
    relay->setParent(this);
    connect(client, &QTcpSocket::readyRead, this, &UnansweredCloseRelay::fromClient);
    // Qt takes the client's end of the stream for the end of the connection and closes its
    // descriptor: the held one keeps the connection open.
    connect(client, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // Only RemoteHostClosedError counts as the client's own end of stream; any other error is
        // reported as a reset on disconnect.
        m_clientEnded = error == QAbstractSocket::RemoteHostClosedError;
    });
    connect(client, &QTcpSocket::disconnected, this, [this] {
        if (!m_closeFrameSeen)
            drop(); // the client went without a close frame, and the server learns so
        else
            m_print(m_clientEnded ? QStringLiteral("end of stream") : QStringLiteral("connection reset"));
    });
    // Server replies reach the client only until the close frame arrives; after that they are read
    // and dropped, so no close reply is ever sent.
    connect(relay, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_relay->readAll();
        if (m_client && !m_closeFrameSeen)
            m_client->write(bytes);
    });
    // Request bytes already buffered before the takeover raise no new readyRead, so they are
    // parsed at once.
    fromClient();
}

UnansweredCloseRelay::~UnansweredCloseRelay()
{
    drop();
}

void UnansweredCloseRelay::drop()
{
    if (m_clientHold >= 0)
        ::close(m_clientHold);
    // Resetting to -1 lets drop() run twice, as the destructor does after an explicit drop.
    m_clientHold = -1;
    if (m_client)
        m_client->abort();
    if (m_relay)
        m_relay->abort();
}

void UnansweredCloseRelay::fromClient()
{
    const QByteArray bytes = m_client->readAll();
    if (m_closeFrameSeen)
        return; // thrown away
    m_unparsed += bytes;
    if (passOnUpToTheCloseFrame())
        m_closeFrameSeen = true;
}

bool UnansweredCloseRelay::passOnUpToTheCloseFrame()
{
    qsizetype at = 0;
    // Until the request's blank line arrives nothing is written; the request then goes on whole,
    // ahead of the first frames.
    if (!m_upgraded) {
        const qsizetype end = m_unparsed.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        at = end + 4;
        m_upgraded = true;
    }
    bool closeFrame = false;
    for (;;) {
        const auto *head = reinterpret_cast<const uchar *>(m_unparsed.constData()) + at;
        const qsizetype left = m_unparsed.size() - at;
        if (left < 2)
            break;
        // Example: a masked five-byte frame has second byte 0x85, giving payloadAt 6 and the next
        // frame 11 bytes on; 0xFE reads a 16-bit length and gives payloadAt 8.
        const bool masked = head[1] & 0x80;
        qint64 length = head[1] & 0x7f;
        qsizetype headBytes = 2;
        if (length == 126) {
            headBytes = 4;
            // An extended length not yet received counts as 0; the payloadAt check then stops the
            // loop until more data comes.
            length = left < headBytes ? 0 : qFromBigEndian<quint16>(head + 2);
        } else if (length == 127) {
            headBytes = 10;
            length = left < headBytes ? 0 : qint64(qFromBigEndian<quint64>(head + 2));
        }
        const qsizetype payloadAt = headBytes + (masked ? 4 : 0);
        if (left < payloadAt || left - payloadAt < length)
            break;
        if ((head[0] & 0x0f) == 0x8) {
            printCloseFrame(m_unparsed.mid(at), payloadAt, length, masked);
            closeFrame = true;
            break;
        }
        at += payloadAt + qsizetype(length);
    }
    // `at` stops at the start of the close frame, so the server gets each complete frame before it
    // but not the close frame.
    m_relay->write(m_unparsed.left(at));
    // After a close frame the whole buffer, including anything behind it, is discarded.
    m_unparsed.remove(0, closeFrame ? m_unparsed.size() : at);
    return closeFrame;
}

void UnansweredCloseRelay::printCloseFrame(const QByteArray &frame, qsizetype payloadAt, qint64 length, bool masked)
{
    QByteArray payload = frame.mid(payloadAt, qsizetype(length));
    // Each payload byte i is unmasked with key byte i % 4, taken from the four bytes just before
    // payloadAt.
    for (qsizetype i = 0; masked && i < payload.size(); ++i)
        payload[i] = char(payload[i] ^ frame[payloadAt - 4 + i % 4]);
    // A payload shorter than two bytes prints 1005, the WebSocket code for a close without a
    // status; the reason is whatever follows the code, read as UTF-8.
    const int code = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1005;
    m_print(QStringLiteral("close code=%1 reason=%2 unanswered").arg(code).arg(QString::fromUtf8(payload.mid(2))));
}
