#include "ConnectionDrain.h"

#include "Clock.h"

#include <QTcpSocket>
#include <QWebSocket>

#include <atomic>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Between two pulses the drain reads nothing; a pulse reads up to 2 MiB.
constexpr int pulseMs = 50;
constexpr int readsPerPulse = 32;
constexpr size_t readBytes = 65536;

} // namespace

std::unique_ptr<ConnectionDrain> ConnectionDrain::take(QWebSocket *socket, Clock &clock, double graceSeconds,
                                                       bool goodbye, const DiagLog &log, QObject *parent)
{
    auto *tcp = socket->findChild<QAbstractSocket *>(QString(), Qt::FindDirectChildrenOnly);
    const qintptr descriptor = tcp ? tcp->socketDescriptor() : -1;
    const int fd = descriptor < 0 ? -1 : ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) {
            log.warning(tcp ? QStringLiteral("无法接管关闭中的连接(复制描述符失败 errno=%1)→ 直接关闭,未读的下行数据可能让告别丢失").arg(errno)
                            : QStringLiteral("无法接管关闭中的连接(QWebSocket 下没有 TCP 套接字)→ 直接关闭,未读的下行数据可能让告别丢失"));
        }
        return nullptr;
    }
    return std::unique_ptr<ConnectionDrain>(
        new ConnectionDrain(socket, tcp, fd, clock, graceSeconds, goodbye, log, parent));
}

ConnectionDrain::ConnectionDrain(QWebSocket *source, QAbstractSocket *tcp, int fd, Clock &clock,
                                 double graceSeconds, bool goodbye, const DiagLog &log, QObject *parent)
    : QObject(parent), m_source(source), m_tcp(tcp), m_fd(fd), m_graceSeconds(graceSeconds),
      m_goodbye(goodbye), m_log(log)
{
    connect(tcp, &QAbstractSocket::disconnected, this, &ConnectionDrain::qtLetGo);
    connect(&m_pulse, &QTimer::timeout, this, &ConnectionDrain::pulse);
    m_pulse.start(pulseMs);
    m_deadline = clock.after(this, graceSeconds, [this] { expire(); });
}

ConnectionDrain::~ConnectionDrain()
{
    onFinished = nullptr;
    finish();
}

// Qt has written its last bytes and closed its descriptor (or dropped what it held, at the end
// of the grace): nothing more is written, so the gateway may read the end of the stream.
void ConnectionDrain::qtLetGo()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

void ConnectionDrain::pulse()
{
    char scratch[readBytes];
    for (int i = 0; i < readsPerPulse && m_fd >= 0; ++i) {
        const ssize_t n = ::read(m_fd, scratch, sizeof scratch);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        finish(); // the gateway's end, or a reset
    }
}

void ConnectionDrain::expire()
{
    if (m_fd < 0)
        return;
    if (m_goodbye) {
        const qint64 unwritten = m_tcp ? m_tcp->bytesToWrite() : 0;
        m_log.warning(unwritten > 0
                          ? QStringLiteral("⚠️ 告别可能未送达网关:%1 s 内关闭帧没有写出(还有 %2 字节在发送队列)").arg(m_graceSeconds).arg(unwritten)
                          : QStringLiteral("⚠️ 告别可能未送达网关:%1 s 内网关没有结束连接").arg(m_graceSeconds));
    }
    finish();
}

void ConnectionDrain::finish()
{
    if (m_fd < 0)
        return;
    if (m_tcp)
        disconnect(m_tcp, nullptr, this, nullptr);
    if (m_source)
        m_source->abort(); // what Qt still holds is dropped with the connection
    ::close(m_fd);
    m_fd = -1;
    m_pulse.stop();
    if (m_deadline)
        m_deadline->stop();
    if (onFinished)
        std::exchange(onFinished, nullptr)();
}
