#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

class QNetworkReply;

// Reads a reply's body as it arrives and aborts the reply as soon as the body is known to be
// longer than `limit` bytes: by its Content-Length first, else by the bytes that came. A broken
// or hostile server then never makes the client hold more than `limit` bytes of one answer;
// Qt reports the abort as OperationCanceledError. Lives as a child of the reply, on the
// reply's thread.
class ReplyBodyLimit final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReplyBodyLimit)

public:
    ReplyBodyLimit(QNetworkReply *reply, qint64 limit);
    ~ReplyBodyLimit() override;

    // The body that came, with what the reply still holds; none once it went past the limit.
    std::optional<QByteArray> body();

private:
    void checkLength();
    void take();
    void cut();

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_body;
    bool m_cut = false;
};
