/*
 * Splits multipart/form-data bodies into named parts. multipartBoundary takes the boundary from
 * the Content-Type, and parseMultipart walks the body one delimiter at a time. Each part's headers
 * end at a blank line, and its data runs up to the CRLF before the next delimiter. The walk ends
 * successfully only at a closing delimiter followed by CRLF at the very end of the body.
 */
#include "Multipart.h"

namespace {

// The value of `key` in a header value such as `form-data; name="x"; filename="y"`.
QByteArray headerParameter(const QByteArray &value, const QByteArray &key)
{
    // The key must match exactly and case-sensitively before '=', so "name" does not match
    // "filename=...".
    for (const QByteArray &piece : value.split(';')) {
        const QByteArray item = piece.trimmed();
        if (!item.startsWith(key + '='))
            continue;
        QByteArray v = item.mid(key.size() + 1);
        // Quotes are stripped only when there is one at each end; e.g. "\"a.txt\"" gives a.txt.
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}

} // namespace

QByteArray multipartBoundary(const QByteArray &contentType)
{
    // The media type is compared case-insensitively; the boundary parameter is then looked up as
    // written.
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    return headerParameter(contentType, "boundary");
}

std::optional<QList<MultipartPart>> parseMultipart(const QByteArray &body, const QByteArray &boundary,
                                                   QString *error)
{
    const QByteArray delimiter = "--" + boundary;
    // The body must begin with the first delimiter line itself; any bytes before it are rejected.
    if (boundary.isEmpty() || !body.startsWith(delimiter + "\r\n")) {
        *error = QStringLiteral("body does not start with the boundary");
        return std::nullopt;
    }
    QList<MultipartPart> parts;
    qsizetype at = delimiter.size() + 2;
    for (;;) {
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0) {
            *error = QStringLiteral("part %1 has no header end").arg(parts.size());
            return std::nullopt;
        }
        MultipartPart part;
        // Header lines without a name are skipped rather than failing the part; header names are
        // compared in lower case.
        for (const QByteArray &line : body.mid(at, headEnd - at).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                part.name = headerParameter(value, "name");
                part.filename = headerParameter(value, "filename");
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        if (part.name.isEmpty()) {
            *error = QStringLiteral("part %1 has no name").arg(parts.size());
            return std::nullopt;
        }
        const qsizetype dataStart = headEnd + 4;
        // The data ends before the CRLF that precedes the next delimiter, so that CRLF belongs to
        // the boundary, not to the data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0) {
            *error = QStringLiteral("part %1 is not closed").arg(parts.size());
            return std::nullopt;
        }
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Steps past the CRLF and the delimiter: "--\r\n" closes the body, while CRLF starts the
        // next part.
        at = next + 2 + delimiter.size();
        // Succeeds only when exactly "--\r\n" remains; any bytes after the closing "--" fail the
        // check below and are reported as bad bytes.
        if (body.mid(at) == "--\r\n")
            return parts;
        if (body.mid(at, 2) != "\r\n") {
            *error = QStringLiteral("bad bytes after the boundary of part %1").arg(parts.size() - 1);
            return std::nullopt;
        }
        at += 2;
    }
}
