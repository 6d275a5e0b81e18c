/*
 * Serves the account platform's HTTP API on localhost, over plain TCP or TLS, and lets a driver
 * script faults through text commands. Each connection's bytes are buffered and parsed one request
 * at a time. Each request is numbered, printed as a `request` line, optionally appended to the
 * record file, and then given the front fault of its endpoint's queue. That fault picks the
 * delivery (at once, held for `release`, delayed, stalled, reset or closed) and the answer (real
 * or scripted). Real answers keep state across requests: verify codes per email, issued tokens,
 * and machine bindings. A connection marked busy takes no further request until answered() clears
 * it.
 */
#include "AccountPeer.h"

#include "Multipart.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <sys/socket.h>

namespace {

// Unknown paths give an empty string. handle() then draws from the "other" fault queue, and
// normalAnswer() replies 404. The query is kept apart in HttpRequest, so the path carries none.
QString endpointFor(const QByteArray &path)
{
    static const QHash<QByteArray, QString> endpoints = {
        {"/api/v1/token", QStringLiteral("token")},
        {"/api/v1/user/verify_code", QStringLiteral("verify_code")},
        {"/api/v1/user/info", QStringLiteral("info")},
        {"/api/v1/user/bind_machine", QStringLiteral("bind_machine")},
        {"/api/v1/user/feedback", QStringLiteral("feedback")},
        {"/support", QStringLiteral("support")},
    };
    return endpoints.value(path);
}

// Only verify_code and support are reads. Every other endpoint expects POST, and so does an empty
// (unknown) one, which normalAnswer() rejects as 404 before this is consulted.
QByteArray expectedMethod(const QString &endpoint)
{
    static const QSet<QString> reads{QStringLiteral("verify_code"), QStringLiteral("support")};
    return reads.contains(endpoint) ? QByteArray("GET") : QByteArray("POST");
}

// These are the token segments: base64url without "=" padding.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// For example, status 503 gives the title "503" and the heading "503 error".
QByteArray htmlPage(int status)
{
    return "<html><head><title>" + QByteArray::number(status) + "</title></head><body><h1>"
        + QByteArray::number(status) + " error</h1></body></html>";
}

// The page behind the app's support link in local runs.
QByteArray supportPage()
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>在线客服</title></head>"
                          "<body><h1>在线客服</h1><p>本机的账户平台替身没有人工客服。</p></body></html>")
        .toUtf8();
}

} // namespace

// The spec is an optional delivery prefix ("hold" or "slow:<ms>") joined by '+' to an answer kind.
// For example, "slow:1500+biz:201" gives Slow, delayMs 1500, a Business answer and code 201. Any
// malformed piece yields nullopt, never a partial fault.
std::optional<PeerFault> PeerFault::parse(const QString &spec)
{
    PeerFault fault;
    QString rest = spec;
    if (rest.startsWith(QLatin1String("hold"))) {
        fault.delivery = Delivery::Hold;
        // This keeps whatever follows "hold". Text such as "holdx" leaves "x", which the '+' check
        // below rejects.
        rest = rest.mid(4);
    } else if (rest.startsWith(QLatin1String("slow:"))) {
        const qsizetype plus = rest.indexOf(QLatin1Char('+'));
        bool ok = false;
        // This takes the digits between "slow:" and the '+', or everything after "slow:" when
        // there is no '+'. For example, "slow:200+ok" reads 200.
        fault.delayMs = rest.mid(5, plus < 0 ? -1 : plus - 5).toInt(&ok);
        if (!ok)
            return std::nullopt;
        fault.delivery = Delivery::Slow;
        // The '+' stays in rest on purpose, so the check below sees it.
        rest = plus < 0 ? QString() : rest.mid(plus);
    }
    if (fault.delivery != Delivery::Normal) {
        // A bare prefix such as "hold" or "slow:300" is complete and keeps the normal answer.
        if (rest.isEmpty())
            return fault;
        if (!rest.startsWith(QLatin1Char('+')))
            return std::nullopt;
        rest = rest.mid(1);
    }

    const QStringList parts = rest.split(QLatin1Char(':'));
    const QString kind = parts.value(0);
    bool ok = true;
    if (kind == QLatin1String("ok") && parts.size() == 1) {
        fault.answer = Answer::Normal;
    } else if (kind == QLatin1String("stall") && parts.size() == 1 && fault.delivery == Delivery::Normal) {
        fault.delivery = Delivery::Stall;
    } else if (kind == QLatin1String("reset") && parts.size() == 1 && fault.delivery == Delivery::Normal) {
        fault.delivery = Delivery::Reset;
    } else if (kind == QLatin1String("close") && parts.size() == 1 && fault.delivery == Delivery::Normal) {
        fault.delivery = Delivery::Close;
    } else if (kind == QLatin1String("biz") && parts.size() == 2) {
        fault.answer = Answer::Business;
        fault.businessCode = parts[1].toInt(&ok);
    } else if (kind == QLatin1String("http") && parts.size() == 2) {
        fault.answer = Answer::HttpHtml;
        fault.status = parts[1].toInt(&ok);
    } else if (kind == QLatin1String("http-empty") && parts.size() == 2) {
        fault.answer = Answer::HttpEmpty;
        fault.status = parts[1].toInt(&ok);
    } else if (kind == QLatin1String("http-json") && parts.size() == 3) {
        bool codeOk = false;
        fault.answer = Answer::HttpJson;
        fault.status = parts[1].toInt(&ok);
        fault.businessCode = parts[2].toInt(&codeOk);
        ok = ok && codeOk;
    } else if (kind == QLatin1String("body") && parts.size() >= 3) {
        fault.answer = Answer::Literal;
        fault.status = parts[1].toInt(&ok);
        // section() keeps every colon after the status inside the literal, so a JSON body such as
        // {"a":1} survives the split.
        fault.literal = rest.section(QLatin1Char(':'), 2).toUtf8();
    } else if (kind == QLatin1String("big") && parts.size() >= 4) {
        bool sizeOk = false;
        fault.answer = Answer::Oversized;
        fault.status = parts[1].toInt(&ok);
        // The third field is the body size and must be a number of zero or more. The fourth field
        // names the framing. Anything after the fourth field is the JSON literal, which falls back
        // to an empty success envelope when omitted.
        fault.size = parts[2].toLongLong(&sizeOk);
        fault.literal = parts.size() > 4 ? rest.section(QLatin1Char(':'), 4).toUtf8() : QByteArray(R"({"code":0,"data":{}})");
        // The literal must at least look like one JSON object, opening with '{' and closing with
        // '}'. The framing text must be one that framingFromText() accepts.
        ok = ok && sizeOk && fault.size >= 0 && fault.literal.startsWith('{') && fault.literal.endsWith('}')
            && OversizedBody::framingFromText(parts[3], &fault.framing);
    } else {
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return fault;
}

AccountPeer::AccountPeer(PeerOptions options, QTextStream &out, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_out(out)
{
    // This is the HMAC key for issued tokens: a random 64-bit number in hex, new for each peer.
    m_secret = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    if (!m_options.recordPath.isEmpty()) {
        m_record = new QFile(m_options.recordPath, this);
        // A failed open only warns. m_record stays set but closed, which is why handle() checks
        // isOpen() before writing.
        if (!m_record->open(QIODevice::WriteOnly | QIODevice::Append))
            qWarning("cannot open the record file %s", qPrintable(m_options.recordPath));
    }
}

AccountPeer::~AccountPeer() = default;

bool AccountPeer::listen()
{
    if (m_options.tlsCertificate.isEmpty()) {
        // No certificate configured means plain HTTP.
        m_server = std::make_unique<QTcpServer>();
    } else {
        QFile certificate(m_options.tlsCertificate);
        QFile key(m_options.tlsKey);
        // A missing certificate or key file fails listen() before anything is bound.
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        // Clients are not asked for certificates.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Unreadable PEM data yields a null certificate or key, and the peer refuses to start on
        // it.
        if (configuration.localCertificate().isNull() || configuration.privateKey().isNull())
            return false;
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(configuration);
        connect(server.get(), &QSslServer::errorOccurred, this, [this](QSslSocket *, QAbstractSocket::SocketError error) {
            emitLine(QStringLiteral("tls-error %1").arg(int(error)));
        });
        m_server = std::move(server);
    }
    // Emitted once a connection is ready: for TLS after its handshake.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &AccountPeer::onConnection);
    // The peer binds to loopback only. m_options.port is passed through as given.
    return m_server->listen(QHostAddress::LocalHost, m_options.port);
}

bool AccountPeer::command(const QString &line)
{
    // Splitting on blanks means a fault spec can hold no spaces, including inside a "body:"
    // literal.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank line counts as a command that succeeded.
    if (words.isEmpty())
        return true;
    const QString &verb = words[0];
    // "fail <endpoint> <spec> [count|always]". Faults queue per endpoint name in arrival order.
    // The endpoint name is one returned by endpointFor(), or "other".
    if (verb == QLatin1String("fail") && (words.size() == 3 || words.size() == 4)) {
        std::optional<PeerFault> fault = PeerFault::parse(words[2]);
        if (!fault)
            return false;
        if (words.size() == 4)
            fault->remaining = words[3] == QLatin1String("always") ? -1 : words[3].toInt();
        m_faults[words[1]].append(*fault);
    } else if (verb == QLatin1String("release")) {
        const QString which = words.value(1);
        bool isSeq = false;
        const int seq = which.toInt(&isSeq);
        // Every held request is taken out. Those that do not match go back in their old order.
        // With no argument all are answered; a number matches the sequence number, and anything
        // else matches the endpoint name.
        const QList<Pending> held = m_held;
        m_held.clear();
        for (const Pending &pending : held) {
            if (which.isEmpty() || (isSeq ? pending.seq == seq : pending.endpoint == which))
                answer(pending);
            else
                m_held.append(pending);
        }
    } else if (verb == QLatin1String("clear")) {
        m_faults.clear();
    } else if (verb == QLatin1String("expiry") && words.size() == 2) {
        // This only affects tokens issued afterwards, because issueToken() reads the lifetime when
        // it signs.
        m_options.tokenLifetimeSec = words[1].toLongLong();
    } else if (verb == QLatin1String("gas") && words.size() == 2) {
        m_options.gas = words[1].toLongLong();
    } else if (verb == QLatin1String("code") && words.size() <= 2) {
        // "code" with no argument clears the fixed code, and verify codes become random again.
        m_options.fixedCode = words.value(1);
    } else {
        return false;
    }
    return true;
}

void AccountPeer::onConnection()
{
    // This drains every waiting connection, because one signal can stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Disconnect drops the socket's buffer and busy mark before the socket is freed.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_busy.remove(socket);
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // A TLS connection is handed over after its handshake, maybe with the request in.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void AccountPeer::onReadable(QTcpSocket *socket)
{
    // Bytes are appended even while a request is outstanding. They wait in the buffer until
    // answered() calls this again.
    m_buffers[socket] += socket->readAll();
    // Handling a request may close the connection, and its buffer with it: look it up each time.
    while (!m_busy.contains(socket) && m_buffers.contains(socket)) {
        bool malformed = false;
        // nullopt with no malformed flag means the buffer does not yet hold a whole request. More
        // bytes must arrive first.
        std::optional<HttpRequest> request = takeHttpRequest(m_buffers[socket], &malformed);
        if (malformed) {
            // A malformed request ends the connection with a 400 and goes unrecorded.
            socket->write(httpResponse(400, "text/plain", "malformed request"));
            socket->disconnectFromHost();
            return;
        }
        if (!request)
            break;
        handle(socket, std::move(*request));
    }
}

// An empty queue yields a default-constructed PeerFault. A positive count is spent once per
// request. For example, remaining 2 serves two requests and is then dropped. A fault with a count
// of zero or less stays at the front and applies to every later request to that endpoint.
PeerFault AccountPeer::takeFault(const QString &endpoint)
{
    QList<PeerFault> &queue = m_faults[endpoint];
    if (queue.isEmpty())
        return {};
    PeerFault fault = queue.first();
    if (queue.first().remaining > 0 && --queue.first().remaining == 0)
        queue.removeFirst();
    return fault;
}

void AccountPeer::handle(QTcpSocket *socket, HttpRequest request)
{
    Pending pending;
    pending.socket = socket;
    // Sequence numbers run across all connections. `release <n>` and the output lines refer to
    // these numbers.
    pending.seq = ++m_seq;
    pending.endpoint = endpointFor(request.path);
    pending.fault = takeFault(pending.endpoint.isEmpty() ? QStringLiteral("other") : pending.endpoint);
    pending.request = std::move(request);

    // The request is printed and recorded before any fault acts, so even reset or stalled requests
    // appear.
    const QJsonObject entry = record(pending.seq, pending.endpoint, pending.request);
    const QByteArray json = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    emitLine(QStringLiteral("request ") + QString::fromUtf8(json));
    if (m_record && m_record->isOpen()) {
        m_record->write(json + '\n');
        m_record->flush();
    }

    // The socket is marked busy before delivery. Normal delivery clears the mark at once through
    // answered(). Hold and Slow keep it until the answer is sent. Stall never clears it, so that
    // connection takes no further request.
    m_busy.insert(socket);
    switch (pending.fault.delivery) {
    case PeerFault::Delivery::Normal:
        answer(pending);
        break;
    case PeerFault::Delivery::Hold:
        emitLine(QStringLiteral("held %1 %2").arg(pending.seq).arg(pending.endpoint));
        m_held.append(pending);
        break;
    case PeerFault::Delivery::Slow:
        // The lambda holds its own copy of the request. answer() checks the socket's state when
        // the timer fires, in case the client left in the meantime.
        QTimer::singleShot(pending.fault.delayMs, this, [this, pending] { answer(pending); });
        break;
    case PeerFault::Delivery::Stall:
        emitLine(QStringLiteral("stalled %1").arg(pending.seq));
        break;
    case PeerFault::Delivery::Reset: {
        // SO_LINGER on with a zero timeout makes the close send a TCP reset instead of an orderly
        // shutdown.
        const linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        emitLine(QStringLiteral("reset %1").arg(pending.seq));
        socket->abort();
        break;
    }
    case PeerFault::Delivery::Close:
        emitLine(QStringLiteral("closed %1").arg(pending.seq));
        socket->disconnectFromHost();
        break;
    }
}

void AccountPeer::answer(const Pending &pending)
{
    QTcpSocket *socket = pending.socket;
    // A request held or delayed past its connection's end is dropped silently.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const PeerFault &fault = pending.fault;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    switch (fault.answer) {
    case PeerFault::Answer::Normal:
        body = normalAnswer(pending.endpoint, pending.request, &status);
        // The support page and the 404/405 pages are HTML. Everything else from normalAnswer() is
        // JSON.
        if (body.startsWith('<'))
            contentType = "text/html; charset=utf-8";
        break;
    case PeerFault::Answer::Business:
        // A business error still travels as HTTP 200, with the code inside the JSON envelope.
        body = business(fault.businessCode, {}, QStringLiteral("scripted"));
        break;
    case PeerFault::Answer::HttpHtml:
        status = fault.status;
        contentType = "text/html";
        body = htmlPage(status);
        break;
    case PeerFault::Answer::HttpEmpty:
        status = fault.status;
        // The response has no content type and an empty body.
        contentType.clear();
        break;
    case PeerFault::Answer::HttpJson:
        status = fault.status;
        body = business(fault.businessCode, {}, QStringLiteral("scripted"));
        break;
    case PeerFault::Answer::Literal:
        status = fault.status;
        body = fault.literal;
        break;
    case PeerFault::Answer::Oversized:
        emitLine(QStringLiteral("response %1 %2").arg(pending.seq).arg(fault.status));
        // OversizedBody writes the response itself. Its callback reports whether the whole body
        // went out and how many bytes were sent. Only then is the connection freed for its next
        // request, so this path returns before the common write.
        new OversizedBody(socket, fault.status, fault.literal, fault.size, fault.framing,
                          [this, seq = pending.seq, socket = pending.socket](bool whole, qint64 sent) {
            emitLine(QStringLiteral("%1 %2 %3").arg(whole ? QStringLiteral("streamed") : QStringLiteral("cut")).arg(seq).arg(sent));
            if (socket)
                answered(socket);
        });
        return;
    }
    emitLine(QStringLiteral("response %1 %2").arg(pending.seq).arg(status));
    socket->write(httpResponse(status, contentType, body));
    answered(socket);
}

void AccountPeer::answered(QTcpSocket *socket)
{
    m_busy.remove(socket);
    // A request that arrived behind this one on the same connection is next.
    QMetaObject::invokeMethod(this, [this, socket = QPointer<QTcpSocket>(socket)] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            onReadable(socket);
    }, Qt::QueuedConnection);
}

// Checks run in this order: unknown path (404), wrong method (405), the support page, then
// verify_code and token, which need no login. Every other endpoint requires a valid bearer token
// (401 otherwise). Business failures keep HTTP 200 unless status is set here.
QByteArray AccountPeer::normalAnswer(const QString &endpoint, const HttpRequest &request, int *status)
{
    if (endpoint.isEmpty()) {
        *status = 404;
        return htmlPage(404);
    }
    if (request.method != expectedMethod(endpoint)) {
        *status = 405;
        return htmlPage(405);
    }
    if (endpoint == QLatin1String("support"))
        return supportPage();
    const QJsonObject json = QJsonDocument::fromJson(request.body).object();

    if (endpoint == QLatin1String("verify_code")) {
        const QString email = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(
            QStringLiteral("email"), QUrl::FullyDecoded);
        if (email.isEmpty())
            return business(400, {}, QStringLiteral("email missing"));
        // bounded() excludes its upper end, so random codes are six digits from 100000 to 999999.
        // A second request for the same email replaces the earlier code.
        const QString code = m_options.fixedCode.isEmpty()
            ? QString::number(QRandomGenerator::global()->bounded(100000, 1000000))
            : m_options.fixedCode;
        m_codes.insert(email, code);
        emitLine(QStringLiteral("code %1 %2").arg(email, code));
        return business(0);
    }
    if (endpoint == QLatin1String("token")) {
        const QString email = json.value(QStringLiteral("email")).toString();
        const QString code = json.value(QStringLiteral("verify_code")).toString();
        if (email.isEmpty() || code.isEmpty())
            return business(400, {}, QStringLiteral("email or verify_code missing"));
        // With a fixed code, any email passes with that code and m_codes is not consulted.
        // Otherwise the code must equal the last one sent to that email.
        const bool matches = m_options.fixedCode.isEmpty() ? m_codes.value(email) == code
                                                           : code == m_options.fixedCode;
        if (!matches)
            return business(201, {}, QStringLiteral("verify code wrong"));
        // A random code works once. Removing it also means a repeated login needs a fresh
        // verify_code.
        m_codes.remove(email);
        return business(0, {{QStringLiteral("access_token"), QString::fromLatin1(issueToken(email))}});
    }

    QString email;
    if (!tokenValid(request, &email)) {
        *status = 401;
        return business(401, {}, QStringLiteral("unauthorized"));
    }
    if (endpoint == QLatin1String("info")) {
        // The token's payload is read again here for its expiry. mid(7) skips "Bearer ".
        const QJsonObject payload = QJsonDocument::fromJson(QByteArray::fromBase64(
            request.header("Authorization").mid(7).split('.').value(1), QByteArray::Base64UrlEncoding)).object();
        return business(0, {
            {QStringLiteral("user_id"), QStringLiteral("u-") + QString::number(qHash(email) % 100000)},
            {QStringLiteral("uid"), QStringLiteral("10001")},
            {QStringLiteral("email"), email},
            {QStringLiteral("gas"), m_options.gas},
            {QStringLiteral("expires"), payload.value(QStringLiteral("exp")).toInteger()},
        });
    }
    if (endpoint == QLatin1String("bind_machine")) {
        const QString machine = json.value(QStringLiteral("bind_machine_id")).toString();
        const QString platform = json.value(QStringLiteral("platform_name")).toString();
        if (machine.isEmpty() || platform.isEmpty()
            || !json.value(QStringLiteral("bind_machine_name")).isString())
            return business(400, {}, QStringLiteral("bind fields missing"));
        // A binding is unique per email, machine and platform. Binding the same triple again
        // answers 501, while a different platform on the same machine is accepted.
        const QString key = email + QLatin1Char('|') + machine + QLatin1Char('|') + platform;
        if (m_bindings.contains(key))
            return business(501, {}, QStringLiteral("machine already bound"));
        m_bindings.insert(key);
        return business(0);
    }
    // feedback
    QString error;
    const QByteArray boundary = multipartBoundary(request.header("Content-Type"));
    const std::optional<QList<MultipartPart>> parts = parseMultipart(request.body, boundary, &error);
    if (!parts) {
        *status = 400;
        return business(400, {}, error);
    }
    const QStringList expected = {QStringLiteral("log_file"), QStringLiteral("platform_name"),
                                  QStringLiteral("game_type"), QStringLiteral("description")};
    QStringList names;
    for (const MultipartPart &part : *parts)
        names.append(QString::fromUtf8(part.name));
    // The parts must be exactly these four, in this order. The first must be a file with a
    // filename and a text/plain type. Any other set is listed back in the error message.
    if (names != expected || parts->first().filename.isEmpty()
        || !parts->first().contentType.startsWith("text/plain")) {
        *status = 400;
        return business(400, {}, QStringLiteral("unexpected parts: ") + names.join(QLatin1Char(',')));
    }
    return business(0);
}

QByteArray AccountPeer::business(int code, const QJsonObject &data, const QString &msg) const
{
    // Every JSON answer shares this envelope of code, data and msg.
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code},
                                     {QStringLiteral("data"), data},
                                     {QStringLiteral("msg"), msg}})
        .toJson(QJsonDocument::Compact);
}

QByteArray AccountPeer::issueToken(const QString &email)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Tokens take the JWT shape header.payload.signature, signed with HMAC-SHA256 over
    // "header.payload" with m_secret.
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(QJsonObject{
        {QStringLiteral("sub"), email},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), now + m_options.tokenLifetimeSec},
        {QStringLiteral("jti"), ++m_tokenSerial},
    }).toJson(QJsonDocument::Compact));
    const QByteArray signature = base64Url(QMessageAuthenticationCode::hash(
        header + '.' + payload, m_secret, QCryptographicHash::Sha256));
    const QByteArray token = header + '.' + payload + '.' + signature;
    // Issued tokens are kept for the peer's lifetime and mapped to their email.
    m_tokens.insert(QString::fromLatin1(token), email);
    return token;
}

bool AccountPeer::tokenValid(const HttpRequest &request, QString *email) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return false;
    const QString token = QString::fromLatin1(authorization.mid(7));
    // A token counts only if it is the exact string this peer issued.
    if (!m_tokens.contains(token))
        return false;
    const QJsonObject payload = QJsonDocument::fromJson(QByteArray::fromBase64(
        authorization.mid(7).split('.').value(1), QByteArray::Base64UrlEncoding)).object();
    // A token is rejected at or after its expiry second. For example, after "expiry 0", exp equals
    // iat, so a new token fails on its first use.
    if (payload.value(QStringLiteral("exp")).toInteger() <= QDateTime::currentSecsSinceEpoch())
        return false;
    *email = m_tokens.value(token);
    return true;
}

QJsonObject AccountPeer::record(int seq, const QString &endpoint, const HttpRequest &request) const
{
    QJsonObject headers;
    for (const auto &[name, value] : request.headers)
        headers.insert(QString::fromLatin1(name.toLower()), QString::fromLatin1(value));
    QJsonObject entry{
        {QStringLiteral("seq"), seq},
        {QStringLiteral("endpoint"), endpoint},
        {QStringLiteral("method"), QString::fromLatin1(request.method)},
        {QStringLiteral("path"), QString::fromLatin1(request.path)},
        {QStringLiteral("query"), QString::fromLatin1(request.query)},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("body_bytes"), request.body.size()},
    };
    // The body size is always recorded. The body itself is recorded only when the options ask for
    // it.
    if (m_options.recordBodies)
        entry.insert(QStringLiteral("body_base64"), QString::fromLatin1(request.body.toBase64()));
    if (endpoint == QLatin1String("feedback")) {
        QString error;
        // The feedback form is summarised part by part. An unparseable body gives an empty list
        // plus the parser's error.
        const auto parts = parseMultipart(request.body, multipartBoundary(request.header("Content-Type")), &error);
        QJsonArray summary;
        for (const MultipartPart &part : parts.value_or(QList<MultipartPart>())) {
            summary.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(part.name)},
                                       {QStringLiteral("filename"), QString::fromUtf8(part.filename)},
                                       {QStringLiteral("content_type"), QString::fromUtf8(part.contentType)},
                                       {QStringLiteral("size"), part.data.size()}});
        }
        entry.insert(QStringLiteral("parts"), summary);
        if (!parts)
            entry.insert(QStringLiteral("multipart_error"), error);
    }
    return entry;
}

void AccountPeer::emitLine(const QString &line)
{
    // The stream is flushed per line, so a process reading this output sees each event as it
    // happens.
    m_out << line << '\n';
    m_out.flush();
}
