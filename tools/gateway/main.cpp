#include "GatewayPeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::puts(qPrintable(GatewayPeer::usage()));
        return 0;
    }

    GatewayPeer peer;
    quint16 port = 0;
    QStringList startup;
    QString script;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "%s needs a value\n", qPrintable(a));
                std::exit(2);
            }
            return args.at(++i);
        };
        if (a == "--port") {
            bool ok = false;
            port = value().toUShort(&ok);
            if (!ok) {
                std::fprintf(stderr, "bad port\n");
                return 2;
            }
        } else if (a == "--capture") {
            startup << "capture " + value();
        } else if (a == "--uplink") {
            startup << "uplink " + value();
        } else if (a == "--resumed") {
            startup << "resumed " + value();
        } else if (a == "--gen") {
            startup << "gen " + value();
        } else if (a == "--no-welcome") {
            startup << "welcome off";
        } else if (a == "--welcome-delay") {
            startup << "welcome delay " + value();
        } else if (a == "--pong") {
            startup << "pong " + value();
        } else if (a == "--pong-delay") {
            startup << "pong delay " + value();
        } else if (a == "--refuse") {
            startup << "refuse on";
        } else if (a == "--open-platforms") {
            peer.setOpenPlatforms(value().split(',', Qt::SkipEmptyParts));
        } else if (a == "--demo") {
            peer.setDemo(true);
        } else if (a == "--quiet-frames") {
            peer.setQuietFrames(true);
        } else if (a == "--script") {
            script = value();
        } else {
            std::fprintf(stderr, "unknown option %s (see --help)\n", qPrintable(a));
            return 2;
        }
    }
    if (!peer.listen(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    for (const QString &line : startup) {
        if (!peer.command(line)) {
            std::fprintf(stderr, "bad option value: %s\n", qPrintable(line));
            return 2;
        }
    }
    if (!script.isEmpty()) {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(script));
            return 1;
        }
        peer.enqueue(QString::fromUtf8(file.readAll()).split('\n'));
    }

    // Commands on stdin, one per line; end of input leaves the peer running.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &peer, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdinNotifier.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        QStringList lines;
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(newline));
            pending.remove(0, newline + 1);
        }
        peer.enqueue(lines);
    });
    return app.exec();
}
