#pragma once

#include "PeerProcess.h"

// The broadcast extension stand-in (tools/extension), named after the extension's identifier;
// stop() ends it as the system does when the user stops the broadcast.
class ExtensionPeerProcess : public PeerProcess
{
public:
    bool start(quint16 port, const QStringList &args = {})
    {
        return PeerProcess::start(QStringLiteral(TAVRIN_EXTENSION_PEER),
                                  QStringList{QStringLiteral("--port"), QString::number(port)} + args);
    }
};
