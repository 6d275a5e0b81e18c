#include "LoopbackSockets.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <unistd.h>

namespace {

// The table's lines, split into their fields: sl local_address rem_address st tx:rx tr:when
// retrnsmt uid timeout inode ...
QList<QList<QByteArray>> socketTable()
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    table.readLine(); // column titles
    QList<QList<QByteArray>> rows;
    while (!table.atEnd()) {
        QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 9)
            rows.append(std::move(fields));
    }
    return rows;
}

// An end as the table prints it: the address as the native value of its network-order bytes.
QByteArray endpoint(LoopbackSockets::End end)
{
    return QByteArray::number(qToBigEndian(end.address), 16).rightJustified(8, '0').toUpper() + ':'
        + QByteArray::number(end.port, 16).rightJustified(4, '0').toUpper();
}

constexpr quint32 kLoopback = 0x7F000001; // 127.0.0.1
constexpr char kListening[] = "0A";

// Whether one of this process's file descriptors is the socket of `inode`.
bool openHere(const QByteArray &inode)
{
    const QByteArray socket = "socket:[" + inode + ']';
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd);
        const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
        if (length > 0 && QByteArray(target, length) == socket)
            return true;
    }
    return false;
}

} // namespace

namespace LoopbackSockets {

std::optional<uint> owner(End local, End remote)
{
    const QByteArray localEnd = endpoint(local);
    const QByteArray remoteEnd = endpoint(remote);
    for (const QList<QByteArray> &fields : socketTable()) {
        if (fields[1] == localEnd && fields[2] == remoteEnd) {
            bool ok = false;
            const uint uid = fields[7].toUInt(&ok);
            return ok ? std::optional<uint>(uid) : std::nullopt;
        }
    }
    return std::nullopt;
}

Listener listener(quint16 port)
{
    for (const QList<QByteArray> &fields : socketTable()) {
        if (fields[3] != kListening
            || (fields[1] != endpoint({kLoopback, port}) && fields[1] != endpoint({0, port})))
            continue;
        return openHere(fields[9]) ? Listener::thisProcess : Listener::anotherProgram;
    }
    return Listener::none;
}

} // namespace LoopbackSockets
