#pragma once

#include <QtGlobal>

#include <optional>

// Who holds a TCP socket on 127.0.0.1, from the kernel's table of IPv4 TCP sockets
// (/proc/net/tcp). TCP sockets carry no peer credentials: the owner of the other end of a
// loopback connection is the owner of the socket whose local end is the connection's remote end.
namespace LoopbackSockets {

// An IPv4 end: the address as a host-order value (QHostAddress::toIPv4Address()) and the port.
struct End
{
    quint32 address = 0;
    quint16 port = 0;
};
// The uid that owns the socket with the local end `local` and the remote end `remote`; none when
// there is none.
std::optional<uint> owner(End local, End remote);

enum class Listener { none, thisProcess, anotherProgram };
// Who listens for connections to 127.0.0.1:`port`.
Listener listener(quint16 port);

} // namespace LoopbackSockets
