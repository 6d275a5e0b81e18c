#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QTcpSocket;

// A response body of any size written to a connection as the connection drains, so that the
// peer never holds it whole: a JSON object padded with a "pad" text to `size` bytes. It goes
// with a Content-Length, in chunks, or without either, ended by closing the connection; or it
// is only announced by its Content-Length and never sent. Lives as a child of the socket.
class OversizedBody final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OversizedBody)

public:
    enum class Framing { Length, Chunked, Close, Announce };

    // `done` runs once: with true and the body's size when the whole body went out, with false
    // and the bytes the connection took when the client closed it first.
    using Done = std::function<void(bool whole, qint64 sent)>;

    // Writes the response head for `status`, then the body.
    OversizedBody(QTcpSocket *socket, int status, const QByteArray &json, qint64 size, Framing framing, Done done);
    ~OversizedBody() override;

    // "length", "chunked", "close" or "announce"; false for another word.
    static bool framingFromText(const QString &text, Framing *framing);

private:
    void pump();
    QByteArray bytes(qint64 from, qint64 count) const;
    void end(bool whole);

    QTcpSocket *m_socket;
    Framing m_framing;
    QByteArray m_prefix;
    QByteArray m_suffix;
    qint64 m_pad = 0;
    qint64 m_total = 0;
    qint64 m_offset = 0; // body bytes handed to the socket
    qint64 m_sent = 0;   // bytes the socket wrote
    Done m_done;
};
