#pragma once

#include <QCommandLineParser>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <functional>

namespace PeerTool {

// The first line a listening peer prints, "listening 127.0.0.1:PORT"; tests and scripts wait
// for it to learn the port.
void printListening(quint16 port);

// Reads option `name` as a whole number from `lo` to `hi` into `out`; an option not given
// leaves `out` as it is. A bad value is reported on stderr and gives false.
bool readNumber(const QCommandLineParser &parser, const QString &name, qint64 lo, qint64 hi, qint64 &out);

} // namespace PeerTool

// Hands each line typed on the peer's stdin to `onLine`, in order. The end of input leaves the
// peer running.
class StdinLines final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StdinLines)

public:
    explicit StdinLines(std::function<void(const QString &line)> onLine, QObject *parent = nullptr);

private:
    void read();

    std::function<void(const QString &)> m_onLine;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};
