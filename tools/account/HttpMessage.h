#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

// One HTTP/1.1 request as read off a connection.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;  // the target up to "?"
    QByteArray query; // the raw text after "?", still percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent
    QByteArray body;

    // The value of the first header called `name` (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// Takes one complete request off the front of `buffer`. Returns nothing while the request is
// incomplete; sets `malformed` when the bytes cannot be a request.
std::optional<HttpRequest> takeHttpRequest(QByteArray &buffer, bool *malformed);

// A complete response with Content-Length, keeping the connection open.
QByteArray httpResponse(int status, const QByteArray &contentType, const QByteArray &body);
// The status line and `headers` ("Name: value" each) of a response, up to its empty line.
QByteArray httpHead(int status, const QList<QByteArray> &headers);
