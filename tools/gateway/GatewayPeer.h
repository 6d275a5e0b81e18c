#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

class UnansweredCloseRelay;

// Plays the gateway for one client at a time (the newest connection wins): checks the hello,
// answers with a configurable welcome, answers pings, checks every video frame and prints one
// line per event on stdout. Commands (see usage()) change its behaviour while it runs.
class GatewayPeer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GatewayPeer)

public:
    enum class PongMode { normal, off, mangle, delay };
    // How the peer reads what the client sends: at once; only while its own writes are held
    // back by a full send buffer (one thread that writes until the connection stops taking its
    // data, as an asyncio server's flood loop does); or slowly, a little at a time through a
    // small receive buffer.
    enum class ReadMode { normal, writerFirst, slow };
    // Whether the client's close frame is answered (and the connection closed), or left
    // unanswered while the client's data is read until it ends its stream.
    enum class CloseFrames { answered, unanswered };

    explicit GatewayPeer(QObject *parent = nullptr);
    ~GatewayPeer() override;

    static QString usage();

    bool listen(quint16 port);
    quint16 port() const { return m_tcp.serverPort(); }

    // Runs one command line; false for an unknown command or a bad argument.
    bool command(const QString &line);
    // Queues command lines to run in order ("sleep <ms>" waits between them).
    void enqueue(const QStringList &lines);

    void setDemo(bool on) { m_demo = on; }
    // The open-platform list served at "GET /client/config" ({"schema": 1, ...}).
    void setOpenPlatforms(const QStringList &keys) { m_openPlatforms = keys; }
    void setQuietFrames(bool on) { m_quietFrames = on; }

private:
    void print(const QString &line) const;
    void accept();
    // A plain HTTP GET of "/client/config" on the gateway's port is answered here; every
    // other request goes on to the WebSocket server.
    void route(QTcpSocket *tcp);
    void upgrade(QWebSocket *socket);
    void onText(QWebSocket *socket, const QString &text);
    void onBinary(QWebSocket *socket, const QByteArray &data);
    void onHello(QWebSocket *socket, const QJsonObject &hello);
    void sendWelcome(QWebSocket *socket);
    void answerPing(QWebSocket *socket, const QJsonObject &ping);
    void setStalled(bool on);
    bool setReadMode(const QString &arguments);
    // Stops or resumes reading the client's data; `bufferBytes` is what Qt reads ahead meanwhile.
    void holdReading(bool held, qint64 bufferBytes = 1);
    void readSlowly();
    void applyWriterFirst();
    QString welcomeText(QWebSocket *socket) const;
    void sendDemo();
    void sendAdviceModel();
    void runQueue();
    bool send(const QString &text);
    bool sendOneFrame(const QByteArray &utf8);

    // A flood: `count` messages of one kind at `rate` a second (0: as fast as the connection
    // takes them), texts of `chars` characters.
    struct Flood
    {
        QString kind; // "hud", "gas", "garbage"
        qint64 count = 0;
        double rate = 0;
        qint64 chars = 0;
        qint64 first = 0; // gas: the first balance; hud: the generation before the first
        qint64 sent = 0;
        qint64 last = 0;  // gas: the last balance sent; hud: the highest generation sent
        QString filler;   // a text of `chars` characters
        QElapsedTimer clock;
    };
    bool startFlood(const QString &arguments);
    void runFloods();
    // Sends message `index` of `flood`.
    void sendFloodMessage(Flood &flood);

    QTcpServer m_tcp;
    QWebSocketServer m_ws;
    QPointer<QWebSocket> m_client;
    QPointer<QTcpSocket> m_clientTcp;
    QPointer<UnansweredCloseRelay> m_relay; // between the client and m_clientTcp, when unanswered
    int m_connections = 0;

    // what the next welcome carries
    QJsonValue m_capture = QJsonValue(QJsonValue::Undefined);
    QJsonValue m_uplink = QJsonValue(QJsonValue::Undefined);
    std::optional<bool> m_resumed;
    std::optional<qint64> m_gen;
    QString m_sessionID; // empty: echo the hello's
    bool m_welcomeOn = true;
    int m_welcomeDelayMs = 0;

    PongMode m_pongMode = PongMode::normal;
    int m_pongDelayMs = 0;
    bool m_refuse = false;
    bool m_stalled = false;
    ReadMode m_readMode = ReadMode::normal;
    CloseFrames m_closeFrames = CloseFrames::answered;
    qint64 m_slowBytesPerSecond = 0;
    QTimer m_slowReadTimer;
    bool m_demo = false;
    bool m_quietFrames = false;

    // per connection
    bool m_helloSeen = false;
    bool m_expectKeyframe = false;
    bool m_closeFrameSeen = false;
    qint64 m_frames = 0;

    QStringList m_openPlatforms{QStringLiteral("wpk"), QStringLiteral("aa"), QStringLiteral("ypk"),
                                QStringLiteral("hh")};

    QTimer m_demoTimer;
    int m_demoStep = 0;
    // The session's advice model: chosen by the client, and in force in the demo's hands.
    QString m_selectedAdviceModel;
    QString m_activeAdviceModel;
    QStringList m_queue;
    QTimer m_queueTimer;
    QList<Flood> m_floods;
    QTimer m_floodTimer;
};
