/*
 * Plays a WebSocket gateway on a local TCP port so a client can be tested against it. The TCP
 * server accepts raw sockets, and route() either answers a plain HTTP config request itself or
 * hands the socket to a non-secure QWebSocketServer. upgrade() then makes that socket the single
 * current client, whose text and binary messages onText() and onBinary() check and log. Every
 * event goes to stdout as one flushed line. Commands from stdin or a script pass through
 * enqueue(), runQueue() and command(), which change welcome, pong and read behaviour or start
 * floods. Per-connection state is reset in upgrade(), and the demo, flood and slow-read timers act
 * on that current connection.
 */
#include "GatewayPeer.h"

#include "UnansweredCloseRelay.h"

#include <PeerTool.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

namespace {

// Renders a JSON value as one line: objects and arrays as compact JSON, anything else through
// QVariant's string form, so an undefined value such as an absent settings key gives an empty
// text.
QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

bool isInteger(const QJsonValue &v)
{
    // 1920 passes; 1920.5 fails because truncation changes it; a string or bool fails because it
    // is not a double.
    return v.isDouble() && v.toDouble() == double(qint64(v.toDouble()));
}

// What is wrong with a hello, or an empty text when nothing is.
QString helloProblem(const QJsonObject &h)
{
    // Any top-level key outside this list rejects the hello before any field is checked.
    static const QStringList allowed{"capture", "credentials", "device", "platform", "resume",
                                     "schema", "screen", "session_id", "settings", "type"};
    for (const QString &key : h.keys()) {
        if (!allowed.contains(key))
            return "unexpected key " + key;
    }
    // schema must be a whole JSON number equal to 1; a string "1" fails because toInt falls back
    // to -1 and isInteger rejects non-numbers.
    if (h.value("schema").toInt(-1) != 1 || !isInteger(h.value("schema")))
        return "schema is not 1";
    // Only lower-case hex matches, so an upper-case UUID is reported as a bad session_id.
    static const QRegularExpression uuid(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    if (!uuid.match(h.value("session_id").toString()).hasMatch())
        return "session_id is not a lower-case UUID";
    // A missing device gives an empty object, so the loop reports the first absent key,
    // device.model, rather than the device as a whole.
    const QJsonObject device = h.value("device").toObject();
    for (const char *key : {"model", "os", "name", "app_version", "build"}) {
        if (!device.value(key).isString())
            return QString("device.%1 missing").arg(key);
    }
    if (!h.value("platform").isString())
        return "platform missing";
    const QJsonObject credentials = h.value("credentials").toObject();
    if (!credentials.value("ws_token").isString() || !credentials.value("machine_id").isString())
        return "credentials incomplete";
    // Both credentials must be strings and the token must also be non-empty; machine_id may be
    // empty.
    if (credentials.value("ws_token").toString().isEmpty())
        return "ws_token empty";
    const QJsonObject screen = h.value("screen").toObject();
    if (!isInteger(screen.value("width")) || !isInteger(screen.value("height")))
        return "screen incomplete";
    const QJsonObject capture = h.value("capture").toObject();
    // Only codec "h264" is accepted, and fps and bitrate_kbps must be whole numbers.
    if (!isInteger(capture.value("fps")) || !isInteger(capture.value("bitrate_kbps"))
        || capture.value("codec").toString() != "h264") {
        return "capture incomplete";
    }
    if (!h.value("resume").isBool())
        return "resume is not a boolean";
    // settings is optional, but when present it must be an object with at least one key; {} is
    // rejected.
    if (h.contains("settings") && (!h.value("settings").isObject() || h.value("settings").toObject().isEmpty()))
        return "settings present but not a non-empty object";
    return {};
}

// Result of parsing one binary frame: problem is empty when the frame is well formed. The header
// fields are filled whenever 36 bytes arrived, even after a failed header check, so a bad frame
// can still be logged with its seq.
struct FrameCheck
{
    QString problem;
    quint32 seq = 0;
    quint8 flags = 0;
    quint64 pts = 0;
    quint64 wall = 0;
    quint16 width = 0;
    quint16 height = 0;
    quint32 length = 0;
};

// Parses the 36-byte big-endian header: bytes 0-3 magic, 4 version, 5 flags, 6-7 reserved, 8-11
// seq, 12-19 pts, 20-27 wall, 28-29 width, 30-31 height, 32-35 payload length. Only the first
// failing header check is kept.
FrameCheck checkFrame(const QByteArray &d)
{
    FrameCheck f;
    // Too short to read the header, so every numeric field stays 0.
    if (d.size() < 36)
        return {"shorter than 36 bytes"};
    const auto *p = reinterpret_cast<const uchar *>(d.constData());
    if (d.left(4) != "TRV1")
        f.problem = "magic is not TRV1";
    else if (p[4] != 1)
        f.problem = "version is not 1";
    else if (p[5] & ~0x3)
        f.problem = "flags carry bits above 1";
    else if (p[6] || p[7])
        f.problem = "reserved bytes not 0";
    f.flags = p[5];
    f.seq = qFromBigEndian<quint32>(p + 8);
    f.pts = qFromBigEndian<quint64>(p + 12);
    f.wall = qFromBigEndian<quint64>(p + 20);
    f.width = qFromBigEndian<quint16>(p + 28);
    f.height = qFromBigEndian<quint16>(p + 30);
    f.length = qFromBigEndian<quint32>(p + 32);
    // The length must cover exactly the bytes after the header: a 136-byte message needs length
    // 100. Widening to qint64 keeps length + 36 from wrapping.
    if (f.problem.isEmpty() && qint64(f.length) + 36 != d.size())
        f.problem = QString("length %1 does not match %2 payload bytes").arg(f.length).arg(d.size() - 36);
    // Checked after the length match, so it only fires for a 36-byte message declaring length 0.
    if (f.problem.isEmpty() && f.length == 0)
        f.problem = "empty payload";
    return f;
}

// The demo's hands, street by street: the advice line (its first word an action the app
// translates and colours), the hand and the board. An empty board starts a new hand.
const char *const demoAdvice[][3] = {
    {"Raise 2.5BB", "AhKd", ""},
    {"Bet 33%", "AhKd", "Qs7d2c"},
    {"Check", "AhKd", "Qs7d2cJh"},
    {"Call", "9c8c", ""},
    {"Fold", "9c8c", "AsKsQd"},
};

// The table mode the demo reports, as the gateway recognises it from the table.
const char *const demoMode = "普通局";

} // namespace

// m_tcp accepts every socket; the WebSocket server receives sockets only through handleConnection
// in route().
GatewayPeer::GatewayPeer(QObject *parent)
    : QObject(parent), m_ws(QStringLiteral("tavrin_gateway_peer"), QWebSocketServer::NonSecureMode)
{
    connect(&m_tcp, &QTcpServer::newConnection, this, &GatewayPeer::accept);
    // One newConnection signal may stand for several pending sockets, so the loop drains them all.
    connect(&m_ws, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_ws.nextPendingConnection())
            upgrade(socket);
    });
    // The demo timer paces hands at 1.5 s and the queue timer is single-shot, armed once per
    // sleep. The flood timer ticks every 5 ms and the slow-read timer every 100 ms, which is why
    // slow reading buffers a tenth of the per-second rate.
    m_demoTimer.setInterval(1500);
    connect(&m_demoTimer, &QTimer::timeout, this, &GatewayPeer::sendDemo);
    m_queueTimer.setSingleShot(true);
    connect(&m_queueTimer, &QTimer::timeout, this, &GatewayPeer::runQueue);
    m_floodTimer.setInterval(5);
    connect(&m_floodTimer, &QTimer::timeout, this, &GatewayPeer::runFloods);
    m_slowReadTimer.setInterval(100);
    connect(&m_slowReadTimer, &QTimer::timeout, this, &GatewayPeer::readSlowly);
}

GatewayPeer::~GatewayPeer() = default;

// Returns the help text; the commands it describes are those parsed by command(), setReadMode()
// and startFlood().
QString GatewayPeer::usage()
{
    return QStringLiteral(R"(Usage: tavrin_gateway_peer [options]
Plays the gateway on ws://127.0.0.1:<port>/ws/stream. The first line printed is "listening 127.0.0.1:<port>";
then one line per event (connect, recv <text>, hello ok|bad, welcome, ping, pong, frame, close...).

Also answers a plain HTTP "GET /client/config" with {"schema":1,"open_platforms":[...]}.

Options:
  --port <n>           port to listen on (0: any free port; default 0)
  --capture <json>     "capture" object of the welcome ("none": absent, "{}": empty)
  --uplink <json>      "uplink" object of the welcome ("none": absent, "{}": empty)
  --resumed <v>        "resumed" of the welcome: true, false or none (absent)
  --gen <n>            "gen" of the welcome (absent unless given)
  --no-welcome         never answer the hello
  --welcome-delay <ms> answer hellos this late
  --pong <mode>        normal, off (never answer), mangle (answer with a wrong t)
  --pong-delay <ms>    answer pings this late
  --refuse             drop every connection at once
  --read <mode>        how the client's data is read (see the command "read")
  --open-platforms <l> comma list served at /client/config (default wpk,aa,ypk,hh)
  --demo               after each welcome, send a hand cost of 10 and the advice model in force (the
                       hello's "advice_model"), then advice HUD messages every 1.5 s; an advice model
                       chosen by a "settings" message takes over at the next hand
  --quiet-frames       print only bad frames
  --script <file>      run the commands of a file (one per line, # comments)

Commands (stdin or script, one per line; each is acknowledged with "cmd <line>"):
  send <text>          send a text message as is (JSON or not)
  big <bytes>          send a text message of that many bytes
  bigframe <bytes>     the same message in one frame (QWebSocket cuts one into frames of 512 KiB)
  binary <bytes> [n]   send n (default 1) binary messages of that many bytes
  close <code> [text]  close the current connection with a close frame
  raw <hex>            write these bytes to the connection as they are (hand-made frames:
                       "88 03 03f0ff" is a close 1008 whose reason is not UTF-8)
  drop                 drop the TCP connection without a close frame
  stall on|off         stop / resume reading from the client (the client's backlog fills)
  read normal|writer-first|slow <bytes/s>
                       normal: read at once; writer-first: while a flood runs, read only while
                       the flood's writes are held back (more than 64 KiB wait to be sent), as one
                       thread that writes until the connection stops taking its data; slow: read
                       <bytes/s> through a receive buffer of 16 KiB (from the next connection on)
  close-frames answered|unanswered
                       answered: answer the client's close frame and close; unanswered (from the
                       next connection on): the close frame is not answered ("close code=<n>
                       reason=<text> unanswered"), what the client sends after it is read until it
                       ends its stream ("end of stream"), and the connection stays open until
                       "drop"
  refuse on|off        drop new connections at once
  welcome on|off       answer hellos or not
  welcome delay <ms>   answer hellos this late (0: at once)
  sendwelcome          send a welcome now
  capture|uplink <json>|none, resumed true|false|none, gen <n>|none, session-id <id>|echo
  pong normal|off|mangle|delay <ms>
  flood hud <n> <rate> <chars>
                       n "hud" messages at <rate> a second (0: as fast as the connection takes
                       them) whose text, main, detail and headline have <chars> characters (three
                       rows of a third of that); generations rise from the welcome's, every tenth
                       one is 5 generations stale
  flood gas <n> <rate> [<first>]
                       n "gas" messages, balances <first> (default 1000), <first>+1...
  flood welcome <n> <rate>
                       n welcomes as the next hello's answer would carry them
  flood garbage <n> <rate> <chars>
                       n messages the app must refuse or take apart: broken JSON, non-objects,
                       wrong types, unknown types, HUDs of wrong field types or an unknown state,
                       statuses and errors with <chars>-character texts, binary frames
                       each flood prints "flood sending <kind>" once its first messages are out and
                       "flood done <kind> sent=<n> last=<balance or generation>"
  flood stop           stop every flood
  sleep <ms>           wait before the next queued command
  quit)");
}

void GatewayPeer::print(const QString &line) const
{
    // Each event is one UTF-8 line flushed at once, so a process reading the pipe sees events in
    // order as they happen.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

bool GatewayPeer::listen(quint16 port)
{
    // Binds to loopback only; the printed port is the one actually bound, which differs from the
    // argument when 0 lets the system choose.
    if (!m_tcp.listen(QHostAddress::LocalHost, port))
        return false;
    PeerTool::printListening(m_tcp.serverPort());
    return true;
}

void GatewayPeer::accept()
{
    while (QTcpSocket *tcp = m_tcp.nextPendingConnection()) {
        // Refused connections are counted too, so the n in "connect n=" is the socket's position
        // among all attempts.
        ++m_connections;
        if (m_refuse) {
            print(QStringLiteral("refused n=%1").arg(m_connections));
            tcp->abort();
            tcp->deleteLater();
            continue;
        }
        // Shrinks the kernel receive buffer before anything is read, so in slow mode the client's
        // writes back up quickly; it only affects sockets accepted after slow mode was chosen.
        if (m_readMode == ReadMode::slow)
            tcp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
        // Nothing else happens until route() sees a full request line and decides between HTTP and
        // WebSocket.
        connect(tcp, &QTcpSocket::readyRead, this, [this, tcp] { route(tcp); });
    }
}

void GatewayPeer::route(QTcpSocket *tcp)
{
    // The first line of the request may arrive over several readyRead signals.
    if (!tcp->canReadLine())
        return;
    // route() must run once per socket; later data belongs to the HTTP reply or to the WebSocket
    // handshake.
    disconnect(tcp, &QTcpSocket::readyRead, this, nullptr);
    // peek leaves the bytes in the socket, so handleConnection later reads the whole handshake
    // from its first byte.
    const QByteArray requestLine = tcp->peek(256);
    // The path must be followed by a space or a query, so "/client/configx" is not served here.
    if (requestLine.startsWith("GET /client/config ") || requestLine.startsWith("GET /client/config?")) {
        QJsonArray keys;
        for (const QString &key : m_openPlatforms)
            keys.append(key);
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("schema"), 1},
                                                          {QStringLiteral("open_platforms"), keys}})
                                    .toJson(QJsonDocument::Compact);
        print(QStringLiteral("config %1").arg(QString::fromUtf8(body)));
        tcp->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Disconnects only once every reply byte has left the buffer, so the reply is not cut
        // short.
        connect(tcp, &QTcpSocket::bytesWritten, tcp, [tcp] {
            if (tcp->bytesToWrite() == 0)
                tcp->disconnectFromHost();
        });
        connect(tcp, &QTcpSocket::disconnected, tcp, &QObject::deleteLater);
        return;
    }
    // In unanswered mode a relay created by take() sits between the client and the WebSocket
    // server. The server and m_clientTcp then work on its server-side socket, and drop goes
    // through the relay. If no relay is created, the connection proceeds as in answered mode.
    if (m_closeFrames == CloseFrames::unanswered) {
        m_relay = UnansweredCloseRelay::take(tcp, [this](const QString &line) { print(line); }, this);
        if (m_relay)
            tcp = m_relay->serverSide();
        else
            print(QStringLiteral("cannot leave the close frame unanswered: no socket pair"));
    }
    // m_clientTcp is the socket that raw, bigframe, drop, stall and read act on directly,
    // bypassing QWebSocket.
    m_clientTcp = tcp;
    m_ws.handleConnection(tcp);
}

void GatewayPeer::upgrade(QWebSocket *socket)
{
    const QString path = socket->requestUrl().path();
    // Any other path is refused with close code 1008, and the socket never becomes the current
    // client.
    if (path != QLatin1String("/ws/stream")) {
        print(QStringLiteral("connect bad path=%1").arg(path));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("bad path"));
        return;
    }
    // Only one client is kept. A new valid connection aborts the old one, whose later disconnected
    // signal logs and deletes it without touching the new client's state.
    if (m_client) {
        print(QStringLiteral("replaced previous connection"));
        m_client->abort();
    }
    m_client = socket;
    // Each connection starts from scratch: it must send a hello first, its frame count restarts
    // and any stall is lifted.
    m_helloSeen = false;
    m_expectKeyframe = false;
    m_closeFrameSeen = false;
    m_frames = 0;
    m_stalled = false;
    // Slow mode throttles the new connection at once, buffering a tenth of the rate: 2000 bytes/s
    // gives 200 bytes per 100 ms turn.
    if (m_readMode == ReadMode::slow)
        holdReading(true, m_slowBytesPerSecond / 10);
    print(QStringLiteral("connect n=%1 path=%2").arg(m_connections).arg(path));
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &t) { onText(socket, t); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &d) { onBinary(socket, d); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError e) { print(QStringLiteral("socket error=%1").arg(int(e))); });
    // A close frame makes the socket close itself (aboutToClose); a TCP drop does not.
    connect(socket, &QWebSocket::aboutToClose, this, [this, socket] {
        // Only the current client's flag is set, so a replaced socket's close is logged as a
        // disconnect without close frame.
        if (socket == m_client)
            m_closeFrameSeen = true;
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // The close code and reason mean something only when a close frame came; otherwise the
        // connection ended at the TCP level.
        if (socket == m_client && m_closeFrameSeen) {
            print(QStringLiteral("close code=%1 reason=%2").arg(socket->closeCode()).arg(socket->closeReason()));
        } else {
            print(QStringLiteral("disconnect without close frame"));
        }
        if (socket == m_client) {
            // Clearing m_client ends the demo now, and each flood on its next tick, because
            // runFloods() finds no open connection.
            m_demoTimer.stop();
            m_client.clear(); // the floods end with their connection
        }
        socket->deleteLater();
    });
}

void GatewayPeer::onText(QWebSocket *socket, const QString &text)
{
    // Late messages from a replaced connection are ignored.
    if (socket != m_client)
        return;
    print(QStringLiteral("recv ") + text);
    // Text that is not a JSON object gives an empty object, so its type is empty and it is
    // reported as unexpected or as a bad first message.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value("type").toString();
    // The first text message is taken as the hello even when it is something else, so no second
    // hello is awaited and later messages are dispatched normally.
    if (!m_helloSeen) {
        m_helloSeen = true;
        if (type != QLatin1String("hello")) {
            print(QStringLiteral("hello bad first message is %1").arg(type));
            return;
        }
        onHello(socket, message);
        return;
    }
    if (type == QLatin1String("ping")) {
        answerPing(socket, message);
    } else if (type == QLatin1String("stats")) {
        print(QStringLiteral("stats ") + compact(message));
    } else if (type == QLatin1String("broadcast")) {
        print(QStringLiteral("broadcast on=%1").arg(message.value("on").toBool() ? "true" : "false"));
    } else if (type == QLatin1String("screen")) {
        print(QStringLiteral("screen %1x%2").arg(message.value("width").toInteger()).arg(message.value("height").toInteger()));
    } else if (type == QLatin1String("settings")) {
        print(QStringLiteral("settings ") + compact(message));
        // Only a string advice_model changes the selection; sendDemo() makes it active at the next
        // hand.
        if (message.value("advice_model").isString())
            m_selectedAdviceModel = message.value("advice_model").toString();
    } else if (type == QLatin1String("bye")) {
        print(QStringLiteral("bye"));
    } else {
        print(QStringLiteral("unexpected type=%1").arg(type));
    }
}

void GatewayPeer::onHello(QWebSocket *socket, const QJsonObject &hello)
{
    const QString problem = helloProblem(hello);
    // A bad hello is only logged: no welcome is sent and the connection stays open.
    if (!problem.isEmpty()) {
        print(QStringLiteral("hello bad ") + problem);
        return;
    }
    const QJsonObject screen = hello.value("screen").toObject();
    print(QStringLiteral("hello ok session=%1 resume=%2 screen=%3x%4 settings=%5")
              .arg(hello.value("session_id").toString(), hello.value("resume").toBool() ? "true" : "false")
              .arg(screen.value("width").toInteger())
              .arg(screen.value("height").toInteger())
              .arg(compact(hello.value("settings"))));
    // Stored on the socket so welcomeText() can echo the client's session_id when no session-id
    // override is set.
    socket->setProperty("sessionID", hello.value("session_id").toString());
    const QString adviceModel = hello.value("settings").toObject().value("advice_model").toString();
    // Selected and active models both start from the hello's settings, falling back to "heron"
    // when absent or empty.
    m_activeAdviceModel = m_selectedAdviceModel = adviceModel.isEmpty() ? QStringLiteral("heron") : adviceModel;
    // With welcomes off the hello is still validated and logged; only the reply is withheld.
    if (!m_welcomeOn)
        return;
    if (m_welcomeDelayMs == 0) {
        sendWelcome(socket);
        return;
    }
    // The delayed welcome is dropped if the socket was destroyed or replaced meanwhile.
    QPointer<QWebSocket> guard(socket);
    QTimer::singleShot(m_welcomeDelayMs, this, [this, guard] {
        if (guard && guard == m_client)
            sendWelcome(guard);
    });
}

QString GatewayPeer::welcomeText(QWebSocket *socket) const
{
    // A session-id command value overrides the echo of the hello's id; the server object is fixed.
    QJsonObject w{{"type", "welcome"},
                  {"session_id", m_sessionID.isEmpty() ? socket->property("sessionID").toString() : m_sessionID},
                  {"server", QJsonObject{{"version", "peer-1.0"}, {"pipeline_fingerprint", "peer"}}}};
    // An undefined value (set by "none") leaves the key out, while any explicit JSON value, even
    // {} or null, is sent as given.
    if (!m_capture.isUndefined())
        w.insert("capture", m_capture);
    if (!m_uplink.isUndefined())
        w.insert("uplink", m_uplink);
    // resumed and gen are left out unless options or commands set them.
    if (m_resumed)
        w.insert("resumed", *m_resumed);
    if (m_gen)
        w.insert("gen", *m_gen);
    return compact(w);
}

void GatewayPeer::sendWelcome(QWebSocket *socket)
{
    const QString text = welcomeText(socket);
    socket->sendTextMessage(text);
    // After every welcome the next binary frame must be a keyframe; onBinary() clears this once
    // one arrives.
    m_expectKeyframe = true;
    print(QStringLiteral("welcome ") + text);
    if (m_demo) {
        // What one hand costs, as the gateway tells it once a session is up.
        socket->sendTextMessage(compact(QJsonObject{{"type", "hand_cost"}, {"cost", 10}}));
        sendAdviceModel();
        // Each welcome restarts the demo from its first hand.
        m_demoStep = 0;
        m_demoTimer.start();
    }
}

void GatewayPeer::answerPing(QWebSocket *socket, const QJsonObject &ping)
{
    // A missing or non-numeric t reads as 0.
    const qint64 t = ping.value("t").toInteger();
    print(QStringLiteral("ping t=%1").arg(t));
    QJsonObject pong{{"type", "pong"}, {"t", t}};
    // off sends nothing but the ping is still logged; mangle shifts t by 7, so t=1000 comes back
    // as 1007; delay sends the unchanged pong later.
    switch (m_pongMode) {
    case PongMode::off:
        return;
    case PongMode::mangle:
        pong.insert("t", t + 7);
        break;
    case PongMode::normal:
    case PongMode::delay:
        break;
    }
    const QString text = compact(pong);
    // The pong is built now but sent only if the same connection is still current when the answer
    // runs, which matters for the delayed case.
    QPointer<QWebSocket> guard(socket);
    auto answer = [this, guard, text] {
        if (guard && guard == m_client) {
            guard->sendTextMessage(text);
            print(QStringLiteral("pong ") + text);
        }
    };
    if (m_pongMode == PongMode::delay)
        QTimer::singleShot(m_pongDelayMs, this, answer);
    else
        answer();
}

void GatewayPeer::onBinary(QWebSocket *socket, const QByteArray &data)
{
    if (socket != m_client)
        return;
    ++m_frames;
    const FrameCheck f = checkFrame(data);
    QString problem = f.problem;
    // Bit 0 of the flags marks a keyframe.
    const bool key = f.flags & 1;
    // Only the first problem is reported, in this order: header errors, the missing keyframe, then
    // a frame before the hello.
    if (problem.isEmpty() && m_expectKeyframe && !key)
        problem = QStringLiteral("first frame after the welcome is not a keyframe");
    if (problem.isEmpty() && !m_helloSeen)
        problem = QStringLiteral("frame before the hello");
    // A keyframe ends the keyframe requirement even when the frame is reported bad for another
    // reason.
    if (key)
        m_expectKeyframe = false;
    if (!problem.isEmpty()) {
        print(QStringLiteral("frame bad seq=%1 ").arg(f.seq) + problem);
        return;
    }
    if (!m_quietFrames) {
        print(QStringLiteral("frame seq=%1 flags=%2 pts=%3 wall=%4 size=%5x%6 len=%7")
                  .arg(f.seq).arg(f.flags).arg(f.pts).arg(f.wall).arg(f.width).arg(f.height).arg(f.length));
    }
}

void GatewayPeer::setStalled(bool on)
{
    // m_stalled also pauses slow reading and writer-first switching, which both check it.
    m_stalled = on;
    holdReading(on);
}

void GatewayPeer::holdReading(bool held, qint64 bufferBytes)
{
    // Does nothing until a WebSocket connection has its TCP socket recorded.
    if (!m_clientTcp)
        return;
    // A small read buffer that nobody empties makes the kernel's buffers fill up, so the
    // client's writes stop being confirmed. Once full (one byte) Qt stops reading the socket
    // altogether, so it does not take the client's end of the stream for its own end either.
    m_clientTcp->setReadBufferSize(held ? bufferBytes : 0);
    // Blocked signals keep QWebSocket from hearing readyRead, so bytes stay unread until signals
    // flow again.
    m_clientTcp->blockSignals(held);
    // Data that arrived while held raised no usable signal, so a queued readyRead makes QWebSocket
    // read what is already buffered, after the current call returns.
    if (!held)
        QMetaObject::invokeMethod(m_clientTcp, "readyRead", Qt::QueuedConnection);
}

bool GatewayPeer::setReadMode(const QString &arguments)
{
    const QStringList a = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The slow timer is stopped first and restarted only by a valid slow argument.
    m_slowReadTimer.stop();
    if (a == QStringList{"normal"}) {
        m_readMode = ReadMode::normal;
    } else if (a == QStringList{"writer-first"}) {
        m_readMode = ReadMode::writerFirst;
    } else if (a.size() == 2 && a[0] == QLatin1String("slow") && a[1].toLongLong() >= 10) {
        m_readMode = ReadMode::slow;
        m_slowBytesPerSecond = a[1].toLongLong();
        m_slowReadTimer.start();
    } else {
        return false;
    }
    // Applies to the current connection at once: normal and writer-first release any hold, slow
    // holds with a buffer of a tenth of the rate.
    holdReading(m_readMode == ReadMode::slow, m_slowBytesPerSecond / 10);
    return true;
}

// A tenth of the second's bytes: what Qt read ahead into its buffer since the last turn.
void GatewayPeer::readSlowly()
{
    // Nothing is read while stalled.
    if (!m_clientTcp || m_stalled)
        return;
    // Unblocks just long enough for one synchronous readyRead, in which QWebSocket consumes what
    // Qt read into its small buffer since the last tick.
    m_clientTcp->blockSignals(false);
    emit m_clientTcp->readyRead();
    // Handlers run during the emit can destroy the socket, which clears the QPointer, so it is
    // checked again before blocking.
    if (m_clientTcp)
        m_clientTcp->blockSignals(true);
}

// Reads only while the flood's writes wait for the connection (more than 64 KiB buffered).
void GatewayPeer::applyWriterFirst()
{
    // Acts only in writer-first mode on a live, unstalled connection.
    if (m_readMode != ReadMode::writerFirst || m_stalled || !m_client || !m_clientTcp)
        return;
    // Reading is held while a flood runs and less than 64 KiB waits to be sent; it resumes when
    // the writes back up or no flood remains.
    const bool held = !m_floods.isEmpty() && m_client->bytesToWrite() < 65536;
    // signalsBlocked() is the current hold state, so holdReading runs only on a change.
    if (held != m_clientTcp->signalsBlocked())
        holdReading(held);
}

void GatewayPeer::sendDemo()
{
    // A demo tick without a current client sends nothing.
    if (!m_client)
        return;
    // The five rows repeat: step 5 is row 0 again.
    const auto &a = demoAdvice[m_demoStep % int(std::size(demoAdvice))];
    const QString line = QString::fromUtf8(a[0]);
    // A newly chosen advice model takes over at the start of the next hand.
    if (!*a[2] && m_activeAdviceModel != m_selectedAdviceModel) {
        m_activeAdviceModel = m_selectedAdviceModel;
        sendAdviceModel();
    }
    // The demo's gen is the configured welcome gen, or 0 when none is set.
    const qint64 gen = m_gen.value_or(0);
    // The detail percentage is 40 + (step·7 mod 35), between 40 and 74: step 3 gives 61.
    const QJsonObject hud{{"type", "hud"},
                          {"text", line},
                          {"main", line},
                          {"mode", QString::fromUtf8(demoMode)},
                          {"state", "advice"},
                          {"detail", QString::fromUtf8("胜率 %1%").arg(40 + (m_demoStep * 7) % 35)},
                          {"hand", QString::fromUtf8(a[1])},
                          {"board", QString::fromUtf8(a[2])},
                          {"at_ms", QDateTime::currentMSecsSinceEpoch()},
                          {"gen", gen}};
    m_client->sendTextMessage(compact(hud));
    m_client->sendTextMessage(compact(QJsonObject{{"type", "advice"}, {"text", line}, {"transport", "ws"}}));
    // Every fourth step also sends a gas balance falling by 3 per step: step 0 sends 5000, step 4
    // sends 4988.
    if (m_demoStep % 4 == 0)
        m_client->sendTextMessage(compact(QJsonObject{{"type", "gas"}, {"gas", 5000 - m_demoStep * 3}}));
    print(QStringLiteral("demo ") + line);
    ++m_demoStep;
}

void GatewayPeer::sendAdviceModel()
{
    const QString text = compact(QJsonObject{{"type", "advice_model"},
                                             {"selected", m_selectedAdviceModel},
                                             {"active", m_activeAdviceModel}});
    // m_client is used unchecked; both callers reach this only with a current client.
    m_client->sendTextMessage(text);
    print(QStringLiteral("advice_model ") + text);
}

bool GatewayPeer::startFlood(const QString &arguments)
{
    const QStringList a = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "flood stop" drops every flood and lets writer-first reading resume.
    if (a.size() == 1 && a[0] == QLatin1String("stop")) {
        m_floods.clear();
        m_floodTimer.stop();
        applyWriterFirst();
        return true;
    }
    const bool gas = !a.isEmpty() && a[0] == QLatin1String("gas");
    const bool welcome = !a.isEmpty() && a[0] == QLatin1String("welcome");
    // Arguments by kind: hud and garbage need count, rate and chars; welcome exactly count and
    // rate; gas count, rate and an optional first balance.
    if (a.isEmpty() || !QStringList{"hud", "gas", "garbage", "welcome"}.contains(a[0]) || a.size() < 3
        || a.size() > 4 || (welcome && a.size() != 3) || (!gas && !welcome && a.size() != 4))
        return false;
    Flood flood;
    flood.kind = a[0];
    bool countOK = false, rateOK = false, thirdOK = true;
    flood.count = a[1].toLongLong(&countOK);
    flood.rate = a[2].toDouble(&rateOK);
    if (gas)
        flood.first = a.size() == 4 ? a[3].toLongLong(&thirdOK) : 1000;
    else if (!welcome)
        flood.chars = a[3].toLongLong(&thirdOK);
    // count must be at least 1 and rate non-negative; rate 0 means no pacing.
    if (!countOK || !rateOK || !thirdOK || flood.count < 1 || flood.rate < 0 || flood.chars < 0)
        return false;
    // A hud flood numbers its generations from the welcome's gen, 0 when unset.
    if (flood.kind == QLatin1String("hud"))
        flood.first = m_gen.value_or(0);
    // Chinese, card suits, digits and blanks, as the gateway's real texts mix them.
    const QString pattern = QStringLiteral("加注 3BB ♠A ♥K 胜率 62%·头 T♣ J♣ 弃 7♦ Raise to 12 ");
    // The pattern repeats until long enough and is then cut to exactly chars characters; chars 0
    // gives an empty filler.
    while (flood.filler.size() < flood.chars)
        flood.filler += pattern;
    flood.filler.truncate(flood.chars);
    // Pacing is measured from this moment, not from the first tick.
    flood.clock.start();
    m_floods.append(flood);
    // Several floods can run at once, all served by one timer.
    m_floodTimer.start();
    return true;
}

void GatewayPeer::runFloods()
{
    // Never more than 1 MiB waits in the peer's own buffer: the rest waits in the kernel's, so
    // a client that reads slowly slows the flood down instead of filling the peer's memory.
    // Writer-first: the writes wait once 64 KiB wait, as asyncio's high-water mark has them.
    const qint64 maxBuffered = m_readMode == ReadMode::writerFirst ? 65536 : 1 << 20;
    // Caps what one flood sends per 5 ms tick, so a rate-0 flood cannot hold the event loop
    // indefinitely.
    constexpr int maxPerTick = 2000;
    for (qsizetype i = 0; i < m_floods.size();) {
        Flood &flood = m_floods[i];
        // Messages due so far: with rate 200 after 250 ms, 250·200/1000 + 1 = 51, capped at count.
        // The +1 sends the first message at once, and rate 0 makes all of them due.
        const qint64 due = flood.rate > 0 ? std::min(flood.count, qint64(flood.clock.elapsed() * flood.rate / 1000) + 1)
                                          : flood.count;
        const bool started = flood.sent > 0;
        // A connection that is closing takes nothing more: the flood ends with it.
        const auto open = [this] { return m_client && m_client->state() == QAbstractSocket::ConnectedState; };
        // Sending stops for this tick at the tick cap, at the due count, when the connection
        // leaves ConnectedState, or when the send buffer reaches its cap; the rest waits for later
        // ticks.
        for (int n = 0; n < maxPerTick && flood.sent < due && open() && m_client->bytesToWrite() < maxBuffered; ++n)
            sendFloodMessage(flood);
        // Printed once, on the tick that sends the first message.
        if (!started && flood.sent > 0)
            print(QStringLiteral("flood sending %1").arg(flood.kind));
        // A flood stays while messages remain and the connection is open. Otherwise it is reported
        // with what it actually sent and removed without advancing i, since removeAt shifts the
        // next flood into place.
        if (flood.sent < flood.count && open()) {
            ++i;
            continue;
        }
        print(QStringLiteral("flood done %1 sent=%2 last=%3").arg(flood.kind).arg(flood.sent).arg(flood.last));
        m_floods.removeAt(i);
    }
    if (m_floods.isEmpty())
        m_floodTimer.stop();
    // Rechecked every tick because the send backlog changes as the client reads.
    applyWriterFirst();
}

void GatewayPeer::sendFloodMessage(Flood &flood)
{
    // i is this message's zero-based index; sent already counts it.
    const qint64 i = flood.sent++;
    // The index prefix makes each message distinct: the fourth one starts with "#3 ".
    const QString text = QStringLiteral("#%1 ").arg(i) + flood.filler;
    if (flood.kind == QLatin1String("welcome")) {
        // Welcome floods repeat what the next hello's answer would carry and leave last untouched.
        m_client->sendTextMessage(welcomeText(m_client));
        return;
    }
    if (flood.kind == QLatin1String("gas")) {
        // Balances run first, first+1 and so on: with first 1000 the third message carries 1002.
        flood.last = flood.first + i;
        m_client->sendTextMessage(compact(QJsonObject{{"type", "gas"}, {"gas", flood.last}}));
        return;
    }
    if (flood.kind == QLatin1String("hud")) {
        // Generations normally run first+i+1, but every tenth message (i=9, 19, ...) uses
        // first+i-4, five below its place: from first 0, i=8 sends 9, i=9 sends 5, i=10 sends 11.
        // last keeps the highest sent.
        const bool stale = i % 10 == 9;
        const qint64 gen = flood.first + i + (stale ? -4 : 1);
        flood.last = std::max(flood.last, gen);
        // Each of the three rows gets a third of chars, rounded down.
        const QString row = flood.filler.left(flood.chars / 3);
        m_client->sendTextMessage(compact(QJsonObject{
            {"type", "hud"}, {"text", text}, {"main", QStringLiteral("Raise ") + text}, {"mode", "普通局"},
            {"state", i % 2 ? "advice" : "thinking"}, {"detail", text}, {"headline", text},
            {"rows", QJsonArray{QStringLiteral("头 ") + row, QStringLiteral("中 ") + row, QStringLiteral("尾 ") + row}},
            {"hand", "AhKd"}, {"board", ""}, {"at_ms", QDateTime::currentMSecsSinceEpoch()}, {"gen", gen}}));
        return;
    }
    // Garbage cycles through ten shapes by index: broken JSON, an array, an object without type, a
    // numeric type, an unknown type, a hud with wrong field types, a hud whose state is arbitrary
    // text, a status, an error, and a binary frame.
    switch (i % 10) {
    case 0:
        m_client->sendTextMessage(QStringLiteral("{{{") + text);
        break;
    case 1:
        m_client->sendTextMessage(compact(QJsonArray{text}));
        break;
    case 2:
        m_client->sendTextMessage(compact(QJsonObject{{"text", text}}));
        break;
    case 3:
        m_client->sendTextMessage(compact(QJsonObject{{"type", 7}, {"text", text}}));
        break;
    case 4:
        m_client->sendTextMessage(compact(QJsonObject{{"type", QStringLiteral("zz%1").arg(i)}, {"text", text}}));
        break;
    case 5:
        m_client->sendTextMessage(compact(QJsonObject{
            {"type", "hud"}, {"text", 123}, {"gen", "x"}, {"rows", "none"}, {"state", QJsonArray{}}}));
        break;
    case 6:
        m_client->sendTextMessage(compact(QJsonObject{{"type", "hud"}, {"text", text}, {"state", text}}));
        break;
    case 7:
        m_client->sendTextMessage(
            compact(QJsonObject{{"type", "status"}, {"worker", "running"}, {"stage", text}, {"message", text}}));
        break;
    case 8:
        m_client->sendTextMessage(compact(QJsonObject{
            {"type", "error"}, {"code", QStringLiteral("E%1").arg(i)}, {"message", text}, {"fatal", false}}));
        break;
    default:
        m_client->sendBinaryMessage(text.toUtf8());
        break;
    }
}

// A text message in one frame, whatever its size (QWebSocket cuts what it sends into frames of
// 512 KiB): its header says the whole length before the first payload byte arrives.
bool GatewayPeer::sendOneFrame(const QByteArray &utf8)
{
    // Writes go straight to the TCP socket, around QWebSocket and its own frame splitting.
    if (!m_clientTcp)
        return false;
    // 0x81 sets FIN with the text opcode, so the whole message is one final frame; no mask bit is
    // set, matching server-to-client framing.
    QByteArray frame(1, char(0x81)); // FIN, text
    const quint64 length = quint64(utf8.size());
    // Up to 125 bytes the length sits in the second byte, up to 65535 it is 126 plus two
    // big-endian bytes, and anything larger is 127 plus eight. A 1000-byte text starts 81 7E 03
    // E8.
    if (length <= 125) {
        frame.append(char(length));
    } else if (length <= 0xffff) {
        frame.append(char(126));
        const quint16 be = qToBigEndian(quint16(length));
        frame.append(reinterpret_cast<const char *>(&be), 2);
    } else {
        frame.append(char(127));
        const quint64 be = qToBigEndian(length);
        frame.append(reinterpret_cast<const char *>(&be), 8);
    }
    frame.append(utf8);
    // Success only means the socket took every byte into its buffer.
    return m_clientTcp->write(frame) == frame.size();
}

bool GatewayPeer::send(const QString &text)
{
    // Without a current client nothing is sent or kept for a later connection.
    if (!m_client)
        return false;
    m_client->sendTextMessage(text);
    return true;
}

void GatewayPeer::enqueue(const QStringList &lines)
{
    m_queue.append(lines);
    // While a sleep is pending, new lines only join the queue, so they run after it in order.
    if (!m_queueTimer.isActive())
        runQueue();
}

void GatewayPeer::runQueue()
{
    while (!m_queue.isEmpty()) {
        // Blank lines and # comments are skipped without acknowledgement.
        const QString line = m_queue.takeFirst().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith(QLatin1String("sleep "))) {
            // sleep is acknowledged at once and stops the loop; the single-shot timer resumes
            // runQueue after that many milliseconds, and a non-numeric value gives 0.
            m_queueTimer.start(line.mid(6).toInt());
            print(QStringLiteral("cmd ") + line);
            return;
        }
        // Successful commands print their own acknowledgement; failures are acknowledged here.
        if (!command(line))
            print(QStringLiteral("cmd bad ") + line);
    }
}

bool GatewayPeer::command(const QString &line)
{
    // The verb is everything before the first space; the argument is the rest, trimmed.
    const qsizetype space = line.indexOf(' ');
    const QString verb = space < 0 ? line : line.left(space);
    const QString arg = space < 0 ? QString() : line.mid(space + 1).trimmed();
    // Wrapping the text in brackets lets scalars such as 5 or "x" parse, since QJsonDocument needs
    // an array or object at the top. "none" stores Undefined, which welcomeText() omits.
    auto json = [](const QString &text, QJsonValue &out) {
        if (text == QLatin1String("none")) {
            out = QJsonValue(QJsonValue::Undefined);
            return true;
        }
        QJsonParseError error;
        const QJsonDocument d = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            return false;
        out = d.array().at(0);
        return true;
    };
    // Only the exact words on and off are accepted; anything else leaves the flag unchanged.
    auto onOff = [&](bool &flag) {
        if (arg != QLatin1String("on") && arg != QLatin1String("off"))
            return false;
        flag = arg == QLatin1String("on");
        return true;
    };

    bool ok = true;
    if (verb == QLatin1String("send")) {
        ok = send(arg);
    } else if (verb == QLatin1String("big") || verb == QLatin1String("bigframe")) {
        const qint64 n = arg.toLongLong();
        const QString head = QStringLiteral("{\"type\":\"pad\",\"p\":\"");
        // head has 19 characters and the closing quote and brace add 2, so the ASCII text is
        // exactly n bytes: big 100 gives 79 x's. n must exceed 21.
        ok = n > head.size() + 2;
        const QString text = ok ? head + QString(n - head.size() - 2, 'x') + "\"}" : QString();
        // big lets QWebSocket frame the message; bigframe writes it as one frame.
        if (ok && verb == QLatin1String("big"))
            ok = send(text);
        else if (ok)
            ok = sendOneFrame(text.toUtf8());
    } else if (verb == QLatin1String("binary")) {
        const QStringList parts = arg.split(' ', Qt::SkipEmptyParts);
        // Sends count messages, each of parts[0] bytes of 0x01; the loop stops at the first failed
        // send.
        const int count = parts.size() > 1 ? parts.at(1).toInt() : 1;
        ok = m_client && !parts.isEmpty() && count > 0;
        for (int i = 0; ok && i < count; ++i)
            ok = m_client->sendBinaryMessage(QByteArray(parts.at(0).toInt(), '\x01')) >= 0;
    } else if (verb == QLatin1String("close")) {
        const qsizetype s = arg.indexOf(' ');
        // The code is the first word and the rest, if any, is the reason; a non-numeric code fails
        // the command.
        const int code = (s < 0 ? arg : arg.left(s)).toInt(&ok);
        ok = ok && m_client;
        if (ok)
            m_client->close(QWebSocketProtocol::CloseCode(code), s < 0 ? QString() : arg.mid(s + 1));
    } else if (verb == QLatin1String("raw")) {
        // fromHex skips non-hex characters, so spaced bytes such as "88 03" work.
        const QByteArray bytes = QByteArray::fromHex(arg.toLatin1());
        ok = !m_clientTcp.isNull() && !bytes.isEmpty() && m_clientTcp->write(bytes) == bytes.size();
    } else if (verb == QLatin1String("drop")) {
        // With a relay, drop goes through it; otherwise the TCP socket is aborted, ending the
        // connection without a close frame.
        ok = !m_clientTcp.isNull() || !m_relay.isNull();
        if (m_relay)
            m_relay->drop();
        else if (ok)
            m_clientTcp->abort();
    } else if (verb == QLatin1String("stall")) {
        bool on = false;
        ok = onOff(on);
        if (ok)
            setStalled(on);
    } else if (verb == QLatin1String("read")) {
        ok = setReadMode(arg);
    } else if (verb == QLatin1String("close-frames")) {
        ok = arg == QLatin1String("answered") || arg == QLatin1String("unanswered");
        if (ok)
            m_closeFrames = arg == QLatin1String("answered") ? CloseFrames::answered : CloseFrames::unanswered;
    } else if (verb == QLatin1String("refuse")) {
        ok = onOff(m_refuse);
    } else if (verb == QLatin1String("welcome") && arg.startsWith(QLatin1String("delay "))) {
        m_welcomeDelayMs = arg.mid(6).toInt(&ok);
        ok = ok && m_welcomeDelayMs >= 0;
    } else if (verb == QLatin1String("welcome")) {
        ok = onOff(m_welcomeOn);
    } else if (verb == QLatin1String("sendwelcome")) {
        // Sends a welcome even before any hello, echoing a session id only if one was stored on
        // the socket.
        ok = !m_client.isNull();
        if (ok)
            sendWelcome(m_client);
    } else if (verb == QLatin1String("capture")) {
        ok = json(arg, m_capture);
    } else if (verb == QLatin1String("uplink")) {
        ok = json(arg, m_uplink);
    } else if (verb == QLatin1String("resumed")) {
        ok = arg == "true" || arg == "false" || arg == "none";
        m_resumed = arg == "none" ? std::nullopt : std::optional<bool>(arg == "true");
    } else if (verb == QLatin1String("gen")) {
        // none removes the field; a value that is not an integer fails the command.
        m_gen = arg == "none" ? std::nullopt : std::optional<qint64>(arg.toLongLong(&ok));
        ok = ok || arg == "none";
    } else if (verb == QLatin1String("session-id")) {
        // echo clears the override so the hello's session_id is echoed again.
        m_sessionID = arg == QLatin1String("echo") ? QString() : arg;
    } else if (verb == QLatin1String("pong")) {
        if (arg == "normal") {
            m_pongMode = PongMode::normal;
        } else if (arg == "off") {
            m_pongMode = PongMode::off;
        } else if (arg == "mangle") {
            m_pongMode = PongMode::mangle;
        } else if (arg.startsWith("delay ")) {
            m_pongMode = PongMode::delay;
            m_pongDelayMs = arg.mid(6).toInt(&ok);
        } else {
            ok = false;
        }
    } else if (verb == QLatin1String("flood")) {
        ok = startFlood(arg);
    } else if (verb == QLatin1String("quit")) {
        print(QStringLiteral("cmd quit"));
        // Quitting is queued so this command finishes first; the early return keeps the
        // acknowledgement from printing twice.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    } else {
        ok = false;
    }
    if (ok)
        print(QStringLiteral("cmd ") + line);
    return ok;
}
