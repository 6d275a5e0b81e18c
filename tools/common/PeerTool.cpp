/*
 * Helpers shared by the peer tools. printListening announces the port on stdout, and readNumber
 * range-checks one numeric command-line option. StdinLines collects stdin, as the event loop
 * reports it readable, into whole lines for a callback.
 */
#include "PeerTool.h"

#include <cstdio>
#include <unistd.h>

namespace PeerTool {

void printListening(quint16 port)
{
    std::printf("listening 127.0.0.1:%u\n", unsigned(port));
    std::fflush(stdout);
}

bool readNumber(const QCommandLineParser &parser, const QString &name, qint64 lo, qint64 hi, qint64 &out)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    // For lo 1 and hi 60, "--fps 0" or "--fps abc" prints the range and returns false, and out
    // keeps its old value.
    if (!ok || value < lo || value > hi) {
        std::fprintf(stderr, "--%s: a number from %lld to %lld\n", qPrintable(name), static_cast<long long>(lo),
                     static_cast<long long>(hi));
        return false;
    }
    out = value;
    return true;
}

} // namespace PeerTool

StdinLines::StdinLines(std::function<void(const QString &)> onLine, QObject *parent)
    : QObject(parent)
    , m_onLine(std::move(onLine))
    , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &StdinLines::read);
}

void StdinLines::read()
{
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // Zero means end of input and a negative value means a read error. Either way the notifier is
    // switched off so it stops firing, and the object stays alive.
    if (n <= 0) {
        m_notifier.setEnabled(false);
        return;
    }
    // Bytes are gathered until a newline, so a UTF-8 character split between two reads is decoded
    // whole. A tail with no newline waits in m_pending.
    m_pending.append(chunk, n);
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        m_onLine(line);
    }
}
