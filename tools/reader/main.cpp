/*
 * Runs a long-lived screen reader beside one process. It reads --pid, attaches an AtspiReader that
 * keeps its cache, prints each event as it comes, and answers "read" commands from standard input.
 * Each focus event queues a full read of the application, so the cache is refilled while the
 * window may still be changing. The event callback is set before attach(), so events are printed
 * from the moment the application is found.
 */
#include "AtspiReader.h"

#include <PeerTool.h>

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Adds the newline and flushes, so a reading process gets each line at once.
void print(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A screen reader that keeps running beside an application: it keeps its own picture of the application's "
        "accessibility tree and updates it only from the events the application sends, as Orca does. Prints "
        "\"attached\" once it found the application, then \"event AT TYPE DETAIL ROLE \\\"NAME\\\"\" for each "
        "event (a children-changed event ends with \"child ROLE \\\"NAME\\\"\", what the reader read of the child as it "
        "came). As a screen reader does, it reads the shown windows whenever the focus moves. Commands on stdin: "
        "\"read [WINDOW]\" prints its picture of the shown windows (or the one so named), an \"element LINE\" each, "
        "then \"read end\"."));
    parser.addHelpOption();
    const QCommandLineOption pidOption(QStringLiteral("pid"), QStringLiteral("The application's process."),
                                       QStringLiteral("pid"));
    parser.addOption(pidOption);
    parser.process(app);
    qint64 pid = 0;
    // A missing --pid, or one that readNumber rejects for the range 1 to 2^30, exits with status
    // 2.
    if (!parser.isSet(pidOption) || !PeerTool::readNumber(parser, pidOption.names().first(), 1, 1 << 30, pid)) {
        std::fputs("--pid is required (see --help)\n", stderr);
        return 2;
    }

    AtspiReader reader(AtspiReader::Cache::kept);
    reader.onEvent([&reader](const AtspiReader::Event &event) {
        print(QStringLiteral("event %1 %2").arg(event.at).arg(event.line()));
        // Where the focus lands, a reader looks around, as Orca does once it comes to the event
        // in its queue: it asks for what it does not hold, and keeps what it is told, in the
        // midst of whatever the window is doing.
        if (event.type == QLatin1String("focus:"))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&reader] { reader.read(); }, Qt::QueuedConnection);
    });
    // Exits with status 1 when no application with this pid and a child appears within the default
    // wait.
    if (!reader.attach(pid)) {
        std::fputs("the application did not reach the accessibility bus\n", stderr);
        return 1;
    }
    print(QStringLiteral("attached"));
    StdinLines commands([&reader](const QString &line) {
        // Accepts "read" alone or "read " followed by a window name. For "read Settings", mid(5)
        // gives "Settings"; for a bare "read" it gives an empty string, which reads every window.
        if (line != QLatin1String("read") && !line.startsWith(QLatin1String("read ")))
            return print(QStringLiteral("unknown command: ") + line);
        const QString reading = AtspiReader::describe(reader.read(line.mid(5)));
        // Skipping empty parts drops the empty piece after the reading's final newline.
        for (const QString &element : reading.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            print(QStringLiteral("element ") + element);
        print(QStringLiteral("read end"));
    });
    return app.exec();
}
