#pragma once

#include "DiagLog.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class QAbstractSocket;
class QWebSocket;

// The end of a WebSocket connection that Qt closes: the connection stays open under a
// descriptor of its own until the gateway has ended it too, or until the grace is over.
// Closing a socket while received data waits unread makes the kernel reset the connection, and
// a reset throws away what the gateway had not yet read: the goodbye and the close frame among
// it. So what still arrives is read and thrown away; once Qt has written its last bytes (the
// close frame) the write side is shut, so the gateway reads the end of the stream after them.
// It reads in pulses with pauses between them (real time: a pace, not a rule of the session): a
// gateway whose one thread reads only while its own writes wait (a flood loop) gets to read
// while the drain pauses.
//
// What it relies on in Qt (6.4):
// - A client QWebSocket keeps its QTcpSocket as its direct child; take() finds it there, and
//   logs once when it does not (the connection is then closed the plain way).
// - QWebSocket::close() writes the close frame to that socket and closes it at once; a close Qt
//   starts by itself (a frame it refuses, its answer to the gateway's close frame) emits
//   aboutToClose() before that close. The connection is taken over before either.
// - QAbstractSocket::close() writes what its buffer holds, then lets go of its descriptor and
//   emits disconnected(); with a second descriptor open the connection stays.
// - The socket's descriptor is non-blocking; a duplicate shares that mode.
class ConnectionDrain final : public QObject
{
    Q_DISABLE_COPY_MOVE(ConnectionDrain)

public:
    // Takes over the connection of `socket` before it closes; none when it cannot. The grace
    // runs on `clock`. `goodbye`: the close follows the session's goodbye, and the day log says
    // so when the gateway may not have got it.
    static std::unique_ptr<ConnectionDrain> take(QWebSocket *socket, Clock &clock, double graceSeconds,
                                                 bool goodbye, const DiagLog &log, QObject *parent);
    ~ConnectionDrain() override;

    const QWebSocket *source() const { return m_source; }
    bool finished() const { return m_fd < 0; }
    // Called once, on the drain's thread, when it has finished.
    std::function<void()> onFinished;

private:
    ConnectionDrain(QWebSocket *source, QAbstractSocket *tcp, int fd, Clock &clock, double graceSeconds,
                    bool goodbye, const DiagLog &log, QObject *parent);

    void qtLetGo();
    void pulse();
    void expire();
    void finish();

    QPointer<QWebSocket> m_source;
    QPointer<QAbstractSocket> m_tcp;
    int m_fd;
    double m_graceSeconds;
    bool m_goodbye;
    DiagLog m_log;
    QTimer m_pulse;
    std::unique_ptr<ClockTimer> m_deadline;
};
