// tavrin_account_peer: the account platform's HTTP API on 127.0.0.1 for tests and local runs.
//
//   --port N            port to listen on (0, the default: any free port)
//   --code CODE         the verification code every request "sends" (default: a random one)
//   --token-expiry SEC  lifetime of issued tokens in seconds (default 86400)
//   --gas N             the balance reported by the account information (default 1000)
//   --record FILE       also append every request record (one JSON line) to FILE
//   --no-bodies         records carry body_bytes but not the body itself (large uploads)
//   --tls-cert FILE, --tls-key FILE   serve HTTPS with this PEM certificate and RSA key
//   --fail EP=SPEC[@N]  scripted answer for the next N (default 1, "always") requests of EP
//
// Endpoints (EP): token, verify_code, info, bind_machine, feedback, support ("GET /support":
// the page of the app's support link, which scripts/run points at this peer), and other (any
// other path, answered 404 unless a rule says otherwise).
// SPEC: [hold+|slow:MS+]ANSWER, ANSWER one of ok, biz:CODE, http:STATUS (HTML page),
//       http-empty:STATUS, http-json:STATUS:CODE, body:STATUS:TEXT,
//       big:STATUS:BYTES:FRAMING[:JSON] (the JSON object, {"code":0,"data":{}} by default,
//       padded to BYTES and streamed as the connection drains; FRAMING one of length, chunked,
//       close (no length, the peer closes after the body) or announce (a Content-Length, no
//       body)); or stall, reset, close.
//
// Output, one line each: "listening 127.0.0.1:PORT" first, then "request {json}" per request
// (method, path, query, headers, body_bytes, body_base64, and the parts of a feedback upload),
// "response SEQ STATUS", "code EMAIL CODE" for every code sent, "held/stalled/reset/closed SEQ",
// and for a big body "streamed SEQ BYTES" once it all went out or "cut SEQ BYTES" (the bytes
// the connection took) when the client closed the connection first.
// Stdin commands, each answered with "ok ..." or "error ...": fail EP SPEC [N|always],
// release [EP|SEQ], clear, expiry SEC, gas N, code [CODE].

#include "AccountPeer.h"

#include <PeerTool.h>

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Account platform peer for tests"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption code(QStringLiteral("code"), QStringLiteral("Fixed verification code."),
                                  QStringLiteral("code"));
    const QCommandLineOption expiry(QStringLiteral("token-expiry"), QStringLiteral("Token lifetime in seconds."),
                                    QStringLiteral("seconds"), QStringLiteral("86400"));
    const QCommandLineOption gas(QStringLiteral("gas"), QStringLiteral("Account balance."),
                                 QStringLiteral("gas"), QStringLiteral("1000"));
    const QCommandLineOption record(QStringLiteral("record"), QStringLiteral("Request record file."),
                                    QStringLiteral("file"));
    const QCommandLineOption fail(QStringLiteral("fail"), QStringLiteral("Scripted answer EP=SPEC[@N]."),
                                  QStringLiteral("rule"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate: serve HTTPS."),
                                     QStringLiteral("file"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("PEM RSA key of the certificate."),
                                    QStringLiteral("file"));
    const QCommandLineOption noBodies(QStringLiteral("no-bodies"), QStringLiteral("Leave bodies out of the records."));
    parser.addOptions({port, code, expiry, gas, record, noBodies, fail, tlsCert, tlsKey});
    parser.process(app);

    PeerOptions options;
    qint64 portNumber = 0;
    if (!PeerTool::readNumber(parser, port.names().first(), 0, 65535, portNumber))
        return 2;
    options.port = quint16(portNumber);
    options.fixedCode = parser.value(code);
    options.tokenLifetimeSec = parser.value(expiry).toLongLong();
    options.gas = parser.value(gas).toLongLong();
    options.recordPath = parser.value(record);
    options.recordBodies = !parser.isSet(noBodies);
    options.tlsCertificate = parser.value(tlsCert);
    options.tlsKey = parser.value(tlsKey);

    QTextStream out(stdout);
    AccountPeer peer(options, out);
    for (const QString &rule : parser.values(fail)) {
        const QString endpoint = rule.section(QLatin1Char('='), 0, 0);
        QString spec = rule.section(QLatin1Char('='), 1);
        QString count = QStringLiteral("1");
        if (spec.contains(QLatin1Char('@'))) {
            count = spec.section(QLatin1Char('@'), -1);
            spec = spec.section(QLatin1Char('@'), 0, -2);
        }
        if (!peer.command(QStringLiteral("fail %1 %2 %3").arg(endpoint, spec, count))) {
            qCritical("bad --fail rule: %s", qPrintable(rule));
            return 2;
        }
    }
    if (!peer.listen()) {
        qCritical("cannot listen on 127.0.0.1:%s (or read the TLS files)", qPrintable(parser.value(port)));
        return 1;
    }
    out.flush();
    PeerTool::printListening(peer.port());

    StdinLines input([&](const QString &typed) {
        const QString line = typed.trimmed();
        out << (peer.command(line) ? "ok " : "error ") << line << '\n';
        out.flush();
    });
    return app.exec();
}
