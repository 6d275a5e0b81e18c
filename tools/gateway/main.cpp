/*
 * Starts the gateway peer from command-line options. Plain settings go straight to setters, and
 * the options listed in commandOptions become command lines, run in the order they were given. A
 * script file and then each stdin line are queued for the peer. Usage errors and bad values exit
 * with 2, a port that cannot be listened on or an unreadable script exits with 1, and --help
 * prints the usage and exits with 0.
 */
#include "GatewayPeer.h"

#include <PeerTool.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cstdio>

namespace {

// The options that become startup commands, and the command each makes ("%1": the value).
const QHash<QString, QString> commandOptions{
    {QStringLiteral("capture"), QStringLiteral("capture %1")},
    {QStringLiteral("uplink"), QStringLiteral("uplink %1")},
    {QStringLiteral("resumed"), QStringLiteral("resumed %1")},
    {QStringLiteral("gen"), QStringLiteral("gen %1")},
    {QStringLiteral("pong"), QStringLiteral("pong %1")},
    {QStringLiteral("pong-delay"), QStringLiteral("pong delay %1")},
    {QStringLiteral("no-welcome"), QStringLiteral("welcome off")},
    {QStringLiteral("welcome-delay"), QStringLiteral("welcome delay %1")},
    {QStringLiteral("refuse"), QStringLiteral("refuse on")},
    {QStringLiteral("read"), QStringLiteral("read %1")},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOption(help);
    for (const char *name : {"port", "capture", "uplink", "resumed", "gen", "welcome-delay", "pong", "pong-delay",
                             "open-platforms", "script", "read"})
        parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    for (const char *name : {"no-welcome", "refuse", "demo", "quiet-frames"})
        parser.addOption({QString::fromLatin1(name), QString()});
    // Positional arguments are refused too; the message names the first of them, or else gives
    // Qt's parse error.
    if (!parser.parse(app.arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString problem = parser.positionalArguments().isEmpty()
            ? parser.errorText()
            : QStringLiteral("unexpected argument ") + parser.positionalArguments().first();
        std::fprintf(stderr, "%s (see --help)\n", qPrintable(problem));
        return 2;
    }
    if (parser.isSet(help)) {
        std::puts(qPrintable(GatewayPeer::usage()));
        return 0;
    }

    qint64 port = 0;
    // readNumber accepts the port only within 0..65535; a failure exits with 2.
    if (!PeerTool::readNumber(parser, QStringLiteral("port"), 0, 65535, port))
        return 2;

    GatewayPeer peer;
    if (parser.isSet(QStringLiteral("open-platforms")))
        peer.setOpenPlatforms(parser.value(QStringLiteral("open-platforms")).split(',', Qt::SkipEmptyParts));
    peer.setDemo(parser.isSet(QStringLiteral("demo")));
    peer.setQuietFrames(parser.isSet(QStringLiteral("quiet-frames")));

    // Startup commands in the order their options were given.
    QStringList startup;
    // `used` counts how often each option has appeared, so a repeated option gets its values in
    // turn: with --pong off --pong mangle, the first pass reads values("pong")[0] and the second
    // reads [1]. Flags have no values and read an empty string, which their commands never use.
    // Options with no entry map to an empty command and are skipped.
    QHash<QString, qsizetype> used;
    for (const QString &option : parser.optionNames()) {
        const QString value = parser.values(option).value(used[option]++);
        const QString command = commandOptions.value(option);
        if (!command.isEmpty())
            startup << (command.contains(QLatin1String("%1")) ? command.arg(value) : command);
    }

    // Startup commands run only once listening has succeeded; the first one the peer rejects exits
    // with 2.
    if (!peer.listen(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%lld\n", static_cast<long long>(port));
        return 1;
    }
    for (const QString &line : startup) {
        if (!peer.command(line)) {
            std::fprintf(stderr, "bad option value: %s\n", qPrintable(line));
            return 2;
        }
    }
    if (parser.isSet(QStringLiteral("script"))) {
        const QString script = parser.value(QStringLiteral("script"));
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(script));
            return 1;
        }
        // The script's lines go into the same queue as stdin lines, so its sleep lines pace it and
        // stdin commands queue up behind it.
        peer.enqueue(QString::fromUtf8(file.readAll()).split('\n'));
    }

    // Commands on stdin, one per line.
    StdinLines input([&peer](const QString &line) { peer.enqueue({line}); });
    // `input` lives until the event loop ends, so stdin is read for the whole run.
    return app.exec();
}
