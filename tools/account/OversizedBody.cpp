/*
 * Streams a JSON response padded to a chosen size onto a socket without ever building it in
 * memory. The constructor turns the JSON object into a prefix that opens a "pad" member, works out
 * the pad length, writes the head and starts pump. Each bytesWritten signal adds to the sent count
 * and pumps again, so roughly 256 KiB at most waits in the socket at any time. bytes() produces
 * any slice of prefix, pad and suffix on demand, and end runs the done callback once, when the
 * last byte is queued or when the socket disconnects first.
 */
#include "OversizedBody.h"

#include "HttpMessage.h"

#include <QHash>
#include <QTcpSocket>

#include <algorithm>

namespace {

constexpr qint64 pieceBytes = 64 * 1024;
// pump stops queuing once this much is waiting in the socket and resumes on the next bytesWritten.
constexpr qint64 queuedBytes = 256 * 1024; // written but not yet taken by the connection

} // namespace

OversizedBody::OversizedBody(QTcpSocket *socket, int status, const QByteArray &json, qint64 size, Framing framing,
                             Done done)
    : QObject(socket)
    , m_socket(socket)
    , m_framing(framing)
    , m_prefix(json.chopped(1) + (json.size() > 2 ? "," : "") + "\"pad\":\"")
    , m_suffix("\"}")
    , m_done(std::move(done))
{
    // The pad fills whatever size leaves after prefix and suffix; e.g. size 100 with a 30-byte
    // prefix and the 2-byte suffix gives 68 x's. If the prefix and suffix alone exceed size, the
    // pad is 0 and the body is longer than size.
    m_pad = std::max<qint64>(0, size - m_prefix.size() - m_suffix.size());
    m_total = m_prefix.size() + m_pad + m_suffix.size();

    QList<QByteArray> headers{"Content-Type: application/json"};
    switch (m_framing) {
    case Framing::Length:
    case Framing::Announce:
        // Length and Announce both state the full total, but Announce never sends the body.
        headers << "Content-Length: " + QByteArray::number(m_total) << "Connection: keep-alive";
        break;
    case Framing::Chunked:
        headers << "Transfer-Encoding: chunked" << "Connection: keep-alive";
        break;
    case Framing::Close:
        headers << "Connection: close";
        break;
    }
    // m_sent counts every byte the socket writes, head and chunk lines included, and that is the
    // figure a cut reports.
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 written) {
        m_sent += written;
        pump();
    });
    // A disconnect before the body is complete reports a cut; after end(true) this does nothing,
    // because m_done is cleared.
    connect(socket, &QTcpSocket::disconnected, this, [this] { end(false); });
    socket->write(httpHead(status, headers));
    // Announce writes only the head, so done runs only when the client disconnects, with false.
    if (m_framing != Framing::Announce)
        pump();
}

OversizedBody::~OversizedBody() = default;

bool OversizedBody::framingFromText(const QString &text, Framing *framing)
{
    static const QHash<QString, Framing> names{{QStringLiteral("length"), Framing::Length},
                                               {QStringLiteral("chunked"), Framing::Chunked},
                                               {QStringLiteral("close"), Framing::Close},
                                               {QStringLiteral("announce"), Framing::Announce}};
    if (!names.contains(text))
        return false;
    *framing = names.value(text);
    return true;
}

void OversizedBody::pump()
{
    // Once end has run, m_done is empty and later bytesWritten signals do nothing.
    if (!m_done || m_framing == Framing::Announce)
        return;
    while (m_offset < m_total && m_socket->bytesToWrite() < queuedBytes) {
        // Each piece is at most 64 KiB; in Chunked mode a full piece gets the size line "10000".
        const qint64 count = std::min(pieceBytes, m_total - m_offset);
        const QByteArray piece = bytes(m_offset, count);
        if (m_framing == Framing::Chunked)
            m_socket->write(QByteArray::number(count, 16) + "\r\n" + piece + "\r\n");
        else
            m_socket->write(piece);
        m_offset += count;
    }
    // More is still to come; the next bytesWritten resumes from m_offset.
    if (m_offset < m_total)
        return;
    if (m_framing == Framing::Chunked)
        m_socket->write("0\r\n\r\n");
    else if (m_framing == Framing::Close)
        m_socket->disconnectFromHost();
    // Runs as soon as the last piece is queued, not when it has left the socket; with Close, the
    // later disconnect then finds m_done empty.
    end(true);
}

QByteArray OversizedBody::bytes(qint64 from, qint64 count) const
{
    QByteArray out;
    out.reserve(count);
    const qint64 padEnd = m_prefix.size() + m_pad;
    // Takes as many bytes from each region in turn as the slice still needs, so one slice may span
    // prefix, pad and suffix.
    for (qint64 at = from, stop = from + count; at < stop;) {
        qint64 n = 0;
        if (at < m_prefix.size()) {
            n = std::min(m_prefix.size() - at, stop - at);
            out += m_prefix.mid(at, n);
        } else if (at < padEnd) {
            n = std::min(padEnd - at, stop - at);
            out += QByteArray(n, 'x');
        } else {
            n = std::min(m_total - at, stop - at);
            out += m_suffix.mid(at - padEnd, n);
        }
        at += n;
    }
    return out;
}

void OversizedBody::end(bool whole)
{
    if (!m_done)
        return;
    // m_done is cleared before the call, so end and pump do nothing if the callback leads back
    // here, e.g. by closing the socket.
    const Done done = std::move(m_done);
    m_done = nullptr;
    done(whole, whole ? m_total : m_sent);
}
