/*
 * Reads HTTP/1.1 requests off a connection buffer that keeps growing, and builds responses.
 * takeHttpRequest looks for the head only within the first 64 KiB plus its blank line, parses the
 * request line and headers, then takes the body either through dechunk or by Content-Length. It
 * removes a request from the front of the buffer only once all of it is there, so the caller can
 * simply call it again whenever more bytes arrive. httpResponse and httpHead build the status line
 * from reasonPhrase and the given header lines.
 */
#include "HttpMessage.h"

#include <QByteArrayView>

#include <algorithm>

namespace {

// Heads longer than this count as malformed; the search window adds 4 so that a head of exactly
// this size is still found together with its blank line.
constexpr qsizetype maxHeaderBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any other status still gets a non-empty reason phrase.
    default: return "Status";
    }
}

// Decodes a chunked body from `data`; nothing while incomplete. `consumed` is the length used.
std::optional<QByteArray> dechunk(const QByteArray &data, qsizetype *consumed, bool *malformed)
{
    QByteArray body;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        // The size is hexadecimal and may carry extensions after ';', which are dropped; e.g.
        // "1a;x=y" gives 26.
        const qsizetype size = data.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            *malformed = true;
            return std::nullopt;
        }
        at = lineEnd + 2;
        if (size == 0) {
            // After the zero-size line only the next CRLF is looked for; consumed is counted from
            // the start of data, that is from the body's start.
            const qsizetype end = data.indexOf("\r\n", at);
            if (end < 0)
                return std::nullopt;
            *consumed = end + 2;
            return body;
        }
        // Waits for the whole chunk plus the two bytes after it, which are skipped as its
        // terminator.
        if (data.size() < at + size + 2)
            return std::nullopt;
        body += data.mid(at, size);
        at += size + 2;
    }
}

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::optional<HttpRequest> takeHttpRequest(QByteArray &buffer, bool *malformed)
{
    *malformed = false;
    // Only the head is searched, so a large body arriving in many pieces costs no rescans.
    const qsizetype headEnd = QByteArrayView(buffer).first(std::min(buffer.size(), maxHeaderBytes + 4)).indexOf("\r\n\r\n");
    // Without a blank line the request is malformed only once more than maxHeaderBytes are
    // buffered; anything shorter just waits for more bytes.
    if (headEnd < 0) {
        *malformed = buffer.size() > maxHeaderBytes;
        return std::nullopt;
    }
    // Split on LF only; trimmed() later removes the CR left at the end of each line.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Needs exactly method, target and version, separated by single spaces, with an HTTP/1.x
    // version.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        *malformed = true;
        return std::nullopt;
    }
    HttpRequest request;
    request.method = requestLine[0];
    const QByteArray &target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one that starts with a colon, makes the whole request
        // malformed.
        if (colon <= 0) {
            *malformed = true;
            return std::nullopt;
        }
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    const qsizetype bodyStart = headEnd + 4;
    qsizetype consumed = 0;
    // Chunked is used whenever it is named, even if a Content-Length is also present.
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        const std::optional<QByteArray> body = dechunk(buffer.mid(bodyStart), &consumed, malformed);
        if (!body)
            return std::nullopt;
        request.body = *body;
    } else {
        bool ok = true;
        const QByteArray length = request.header("Content-Length");
        // No Content-Length means an empty body; a value that is not a number, or is negative, is
        // malformed.
        const qsizetype size = length.isEmpty() ? 0 : length.toLongLong(&ok);
        if (!ok || size < 0) {
            *malformed = true;
            return std::nullopt;
        }
        if (buffer.size() - bodyStart < size) {
            buffer.reserve(bodyStart + size); // the rest then arrives without reallocations
            return std::nullopt;
        }
        request.body = buffer.mid(bodyStart, size);
        consumed = size;
    }
    // Only here is anything removed, so every path that returns earlier leaves the buffer's
    // contents as they were.
    buffer.remove(0, bodyStart + consumed);
    return request;
}

QByteArray httpResponse(int status, const QByteArray &contentType, const QByteArray &body)
{
    QList<QByteArray> headers;
    if (!contentType.isEmpty())
        headers << "Content-Type: " + contentType;
    // Connection: keep-alive is always sent, so the client may reuse the connection.
    headers << "Content-Length: " + QByteArray::number(body.size()) << "Connection: keep-alive";
    return httpHead(status, headers) + body;
}

QByteArray httpHead(int status, const QList<QByteArray> &headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const QByteArray &header : headers)
        out += header + "\r\n";
    return out + "\r\n";
}
