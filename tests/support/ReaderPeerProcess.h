#pragma once

#include "PeerProcess.h"

#include <QStringList>

// The running reader peer (tools/reader) beside the app of process `pid`: its picture of the
// app's tree, and the events it heard.
class ReaderPeerProcess final : public PeerProcess
{
public:
    // Starts it at the desktop of this process; true once it found the app.
    bool start(qint64 pid)
    {
        return PeerProcess::start(QStringLiteral("tavrin_reader_peer"), {QStringLiteral("--pid"), QString::number(pid)})
            && !waitFor(QStringLiteral("attached"), 60000).isEmpty();
    }

    // What it holds of the shown windows (`window`: of that window only), as
    // AtspiReader::describe writes a reading; empty when it did not answer.
    QString read(const QString &window = {})
    {
        const qsizetype from = allLines().size();
        writeLine(QStringLiteral("read ") + window);
        if (!waitForLine(QStringLiteral("read end"), from, 60000))
            return {};
        QString reading;
        for (const QString &line : allLines().mid(from)) {
            if (line == QLatin1String("read end"))
                break;
            if (line.startsWith(QLatin1String("element ")))
                reading += line.mid(8) + QLatin1Char('\n');
        }
        return reading;
    }

    // A place in its output, to take the events heard from there on.
    qsizetype mark() { return allLines().size(); }
    // The events it heard since `mark`, each "AT TYPE DETAIL ROLE \"NAME\"".
    QStringList eventsSince(qsizetype mark)
    {
        QStringList events;
        for (const QString &line : allLines().mid(mark))
            if (line.startsWith(QLatin1String("event ")))
                events << line.mid(6);
        return events;
    }
};
