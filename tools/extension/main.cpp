// A stand-in for the broadcast extension: sends H.264 samples to the app's loopback port and
// obeys the encoder controls it gets back. One line on stdout per thing sent and received.

#include "ExtensionPeer.h"

#include <AppGroup.h>
#include <PeerTool.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Broadcast extension stand-in: streams H.264 samples to the app's loopback port.\n"
        "Waits for an enabling encoder control before it sends, unless --free-run."));
    parser.addHelpOption();
    // Options given a value name take an argument; the rest are plain flags.
    const auto option = [&](const char *name, const char *help, const char *value = nullptr) {
        if (value)
            parser.addOption({QString::fromLatin1(name), QString::fromLatin1(help),
                              QString::fromLatin1(value)});
        else
            parser.addOption({QString::fromLatin1(name), QString::fromLatin1(help)});
    };
    option("port", "Loopback port (default: the build setting TavrinLoopbackPort).", "port");
    option("width", "Picture width in pixels (default 640).", "px");
    option("height", "Picture height in pixels (default 360).", "px");
    option("fps", "Frame rate until a control sets one (default 8).", "fps");
    option("bitrate", "Bit rate in kbit/s until a control sets one (default 1000).", "kbps");
    option("keyint", "Keyframe interval in frames when the control gives none (default 16).",
           "frames");
    option("frames", "Send this many samples, then close (default: no limit).", "n");
    option("duration", "Send for this many seconds, then close (default: no limit).", "s");
    option("free-run", "Send at once, at the given settings; controls only ask for keyframes.");
    option("exit-when-stopped", "Close and exit when a control stops the encoder after sending.");
    option("stay", "After the last sample keep the connection open until the app closes it.");
    option("fault", "bad-magic, kind11, zero-length, over-limit, short-sample, truncated, "
                    "second-connection or ignored-kind.", "mode");
    option("fault-after", "Samples to send before the fault (default 0).", "n");
    option("ignored-kind", "Kind of the ignored-kind packet, 0 to 8 (default 7).", "kind");
    option("status-suite", "Shared-container suite of the status record "
                           "(default: the build setting TavrinAppGroupID).", "name");
    option("no-status", "Write no status record.");
    parser.process(app);

    ExtensionPeer::Options options;
    // The port defaults to 0 when Loopback::port has none. Checks further down turn that into an
    // error unless --port is given.
    qint64 port = Loopback::port().value_or(0);
    qint64 width = options.encoder.width, height = options.encoder.height;
    qint64 fps = options.encoder.fps, bitrate = options.encoder.bitrateKbps;
    qint64 keyint = options.encoder.keyframeInterval, faultAfter = 0, kind = 7;
    qint64 durationMs = 0;
    // The && chain stops at the first bad option, so only one error is printed; options not given
    // keep the defaults taken from Settings.
    bool ok = PeerTool::readNumber(parser, QStringLiteral("port"), 1, 65535, port)
        && PeerTool::readNumber(parser, QStringLiteral("width"), 16, 4096, width)
        && PeerTool::readNumber(parser, QStringLiteral("height"), 16, 4096, height)
        && PeerTool::readNumber(parser, QStringLiteral("fps"), 1, 60, fps)
        && PeerTool::readNumber(parser, QStringLiteral("bitrate"), 50, 50000, bitrate)
        && PeerTool::readNumber(parser, QStringLiteral("keyint"), 1, 600, keyint)
        && PeerTool::readNumber(parser, QStringLiteral("frames"), 0, 1LL << 40, options.frames)
        && PeerTool::readNumber(parser, QStringLiteral("fault-after"), 0, 1LL << 40, faultAfter)
        && PeerTool::readNumber(parser, QStringLiteral("ignored-kind"), 0, 8, kind);
    if (ok && parser.isSet(QStringLiteral("duration"))) {
        // Parsed as a double, so "2.5" gives 2500 ms, while 0, negatives and text are rejected.
        const double seconds = parser.value(QStringLiteral("duration")).toDouble(&ok);
        ok = ok && seconds > 0;
        durationMs = qint64(seconds * 1000);
        if (!ok)
            std::fprintf(stderr, "--duration: a number of seconds above 0\n");
    }
    // Starts as none so that dereferencing it later is valid when --fault is absent.
    std::optional<ExtensionPeer::Fault> fault = ExtensionPeer::Fault::none;
    if (ok && parser.isSet(QStringLiteral("fault"))) {
        fault = ExtensionPeer::faultFromName(parser.value(QStringLiteral("fault")));
        ok = fault.has_value();
        if (!ok)
            std::fprintf(stderr, "--fault: unknown mode\n");
    }
    if (ok && port == 0) {
        std::fprintf(stderr, "no loopback port: pass --port\n");
        ok = false;
    }
    if (!ok)
        return 2;

    options.port = quint16(port);
    // The order follows Settings: width, height, fps, bit rate, keyframe interval.
    options.encoder = {int(width), int(height), int(fps), int(bitrate), int(keyint)};
    options.durationSec = double(durationMs) / 1000.0;
    options.freeRun = parser.isSet(QStringLiteral("free-run"));
    options.exitWhenStopped = parser.isSet(QStringLiteral("exit-when-stopped"));
    options.stay = parser.isSet(QStringLiteral("stay"));
    options.fault = *fault;
    options.faultAfter = faultAfter;
    options.ignoredKind = int(kind);
    // --no-status wins over --status-suite; with neither, the AppGroup identifier is used.
    options.statusSuite = parser.isSet(QStringLiteral("no-status"))
        ? QString()
        : parser.isSet(QStringLiteral("status-suite")) ? parser.value(QStringLiteral("status-suite"))
                                                       : AppGroup::identifier();

    ExtensionPeer peer(options);
    // Deferring start into the running loop means the QCoreApplication::exit calls it can make
    // take effect.
    QTimer::singleShot(0, &peer, &ExtensionPeer::start);
    return app.exec();
}
