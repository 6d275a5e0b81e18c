#include "ReplyBodyLimit.h"

#include <QNetworkReply>

ReplyBodyLimit::ReplyBodyLimit(QNetworkReply *reply, qint64 limit)
    : QObject(reply)
    , m_reply(reply)
    , m_limit(limit)
{
    // Qt's network thread reads no further ahead than this, so a body streamed faster than
    // it is looked at here is not buffered there meanwhile. A request with a body starts on the
    // next turn of the event loop and misses a size set now: it is set again after that start.
    reply->setReadBufferSize(limit + 1);
    QMetaObject::invokeMethod(this, [reply, limit] { reply->setReadBufferSize(limit + 1); }, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyBodyLimit::checkLength);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyBodyLimit::take);
}

ReplyBodyLimit::~ReplyBodyLimit() = default;

std::optional<QByteArray> ReplyBodyLimit::body()
{
    take();
    if (m_cut)
        return std::nullopt;
    return m_body;
}

void ReplyBodyLimit::checkLength()
{
    if (m_cut)
        return;
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_limit)
        cut();
}

void ReplyBodyLimit::take()
{
    if (m_cut)
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (available > m_limit - m_body.size()) {
        cut();
        return;
    }
    if (available > 0)
        m_body += m_reply->read(available);
}

void ReplyBodyLimit::cut()
{
    m_cut = true;
    m_body = QByteArray();
    m_reply->abort();
}
