#pragma once

#include "PeerProcess.h"

// The broadcast extension stand-in (tools/extension); stop() ends it as the system does when
// the user stops the broadcast.
class ExtensionPeerProcess final : public PeerProcess
{
public:
    bool start(quint16 port, const QStringList &args = {})
    {
        return PeerProcess::start(QStringLiteral("com.tavrin.app.broadcast"),
                                  QStringList{QStringLiteral("--port"), QString::number(port)} + args);
    }
};
