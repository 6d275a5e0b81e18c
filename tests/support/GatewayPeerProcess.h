#pragma once

#include "PeerProcess.h"

#include <QTest>
#include <QUrl>

// The gateway peer (tools/gateway) on a free port: its event lines, and its commands, each
// waited for until the peer acknowledged it.
class GatewayPeerProcess final : public PeerProcess
{
public:
    bool start(const QStringList &args = {})
    {
        if (!PeerProcess::start(QStringLiteral("tavrin_gateway_peer"), QStringList{"--port", "0"} + args))
            return false;
        m_port = waitFor("listening ", -1).section(':', -1).toUShort();
        return m_port != 0;
    }

    quint16 port() const { return m_port; }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/stream").arg(m_port)); }

    void command(const QString &line) { QVERIFY2(tryCommand(line), qPrintable("peer did not run: " + line)); }
    bool tryCommand(const QString &line)
    {
        writeLine(line);
        return !waitFor("cmd " + line, -1).isEmpty();
    }

private:
    quint16 m_port = 0;
};
