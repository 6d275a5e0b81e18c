#pragma once

#include "H264Encoder.h"

#include <Loopback.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;
class UserDefaults;

// Plays the broadcast extension: connects to the app's loopback port, sends H.264 samples and
// obeys the encoder controls it gets back. Prints one line per thing sent and received.
class ExtensionPeer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExtensionPeer)

public:
    enum class Fault {
        none,
        badMagic,         // a header with a wrong magic
        kind11,           // a header with kind 11
        zeroLength,       // a video sample header with payload length 0
        overLimit,        // a video sample header one byte over the limit
        shortSample,      // a video sample of its 16-byte header only, then go on
        truncated,        // half a video sample, then close
        secondConnection, // open a second connection and go on there
        ignoredKind,      // one packet of another kind, then go on
    };
    static std::optional<Fault> faultFromName(const QString &name);

    struct Options
    {
        quint16 port = 0;
        H264Encoder::Settings encoder;
        qint64 frames = 0;       // samples to send, 0: no limit
        double durationSec = 0;  // seconds of sending, 0: no limit
        bool freeRun = false;    // send without waiting for an enabling control
        bool exitWhenStopped = false;
        bool stay = false;       // after the last sample keep the connection open
        Fault fault = Fault::none;
        qint64 faultAfter = 0;   // samples sent before the fault
        int ignoredKind = 7;
        QString statusSuite;     // "" writes no status record
    };

    explicit ExtensionPeer(const Options &options, QObject *parent = nullptr);

    // Connects; the application's event loop does the rest. Quits it with the exit code.
    void start();

private:
    void connectSocket(QTcpSocket *socket, int number);
    void readControls(QTcpSocket *socket);
    void apply(const EncoderControl &control);
    void setSending(bool sending);
    void sendNext();
    void sendFault();
    void finish();
    void closed(QTcpSocket *socket, int number);
    void writeStatus(const QString &event);
    void print(const QString &line);
    bool write(const QByteArray &bytes);

    Options m_options;
    H264Encoder m_encoder;
    QTcpSocket *m_socket = nullptr; // the connection samples go to
    int m_connections = 0;
    QTimer m_frameTimer;
    QTimer m_statusTimer;
    QElapsedTimer m_clock;
    QElapsedTimer m_sendingTime;
    qint64 m_sendingMsBefore = 0;
    bool m_sending = false;
    bool m_sentAny = false;
    bool m_faultDone = false;
    bool m_finished = false;
    bool m_keyframeNext = true;
    quint32 m_seq = 0;
    // Status counters
    qint64 m_frames = 0;
    qint64 m_emitted = 0;
    qint64 m_keyframes = 0;
    qint64 m_congested = 0;
    qint64 m_sendFailed = 0;
    QString m_lastEvent;
};
