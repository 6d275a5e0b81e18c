#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

// Stands between a client's connection and the peer's WebSocket server for a gateway that
// never answers the client's close frame: everything the client sends up to its close frame
// goes on to the server (through a socket pair); the close frame and what follows do not (the
// server never sees them, so it sends neither a close frame nor its own end). Once the close
// frame has come, what the client still sends is read and thrown away until the client ends
// its stream (its FIN); the connection then stays open on the peer's side until drop().
// Prints "close code=<n> reason=<text> unanswered", then "end of stream" (or "connection
// reset"). A client that goes without a close frame ends the server's side too.
class UnansweredCloseRelay final : public QObject
{
    Q_DISABLE_COPY_MOVE(UnansweredCloseRelay)

public:
    // Takes over `client` (the request may already wait in its buffer); nullptr when no socket
    // pair can be made.
    static UnansweredCloseRelay *take(QTcpSocket *client, std::function<void(const QString &)> print,
                                      QObject *parent);
    ~UnansweredCloseRelay() override;

    // The server's end: give it to the WebSocket server.
    QTcpSocket *serverSide() const { return m_server; }
    // Ends the connection with the client without a close frame.
    void drop();

private:
    UnansweredCloseRelay(QTcpSocket *client, int clientHold, QTcpSocket *server, QTcpSocket *relay,
                         std::function<void(const QString &)> print, QObject *parent);
    void fromClient();
    // Passes on the complete frames in m_unparsed up to a close frame; true once that came.
    bool passOnUpToTheCloseFrame();
    void printCloseFrame(const QByteArray &frame, qsizetype payloadAt, qint64 length, bool masked);

    QPointer<QTcpSocket> m_client;
    int m_clientHold; // keeps the connection open after Qt let go of the client's socket
    QPointer<QTcpSocket> m_server;
    QPointer<QTcpSocket> m_relay;
    std::function<void(const QString &)> m_print;
    QByteArray m_unparsed;
    bool m_upgraded = false;
    bool m_closeFrameSeen = false;
    bool m_clientEnded = false; // the client's FIN, not a reset
};
