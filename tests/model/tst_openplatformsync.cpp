// The open-platform client: its two pure functions, and refreshes over real HTTP against a
// scripted server on 127.0.0.1 and the account peer, the time limit on the test clock.

#include "AccountPeerProcess.h"

#include <OpenPlatformSync.h>
#include <TestClock.h>
#include <UserDefaults.h>

#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers every request with one scripted response (none: never answers); counts requests.
class ScriptedHttp final : public QObject
{
public:
    // An empty response, the default, means nothing is ever written back. The server starts
    // listening in the constructor, so address() already has its port when the object is built.
    explicit ScriptedHttp(QByteArray response = {})
        : m_response(std::move(response))
    {
        // Port 0 lets the system pick a free port; serverPort() reports the one chosen.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several queued sockets, so the loop drains
            // them all.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Using the socket as the context object ties this handler's lifetime to that
                // socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Keeps only the text before the first '\r', the request line, for example
                    // "GET /client/config HTTP/1.1". Each readyRead adds one entry.
                    m_requests << QString::fromLatin1(socket->readAll().split('\r').value(0));
                    // With no scripted response the client hears nothing and can only end by its
                    // own time limit, which timeoutOnTheClock relies on.
                    if (!m_response.isEmpty())
                        socket->write(m_response);
                });
            }
        });
    }

    // Hands out a ws address so each test goes through ClientConfig::httpBase, which turns ws into
    // http as httpBase_data shows.
    QString address() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList requests() const { return m_requests; }

    // `extra` must be whole header lines ending in "\r\n", and it goes in before Content-Length.
    // For example, reply(404, "{}") announces "Content-Length: 2". The reason phrase "X" is
    // arbitrary.
    static QByteArray reply(int status, const QByteArray &body, const QByteArray &extra = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" + extra
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QStringList m_requests;
};

using Outcome = OpenPlatformSync::Outcome;

} // namespace

class tst_OpenPlatformSync final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void httpBase_data();
    void httpBase();
    void openPlatforms_data();
    void openPlatforms();
    void replies_data();
    void replies();
    void unconfiguredSendsNothing();
    void secondRefreshIsBusy();
    void timeoutOnTheClock();
    void oversizedDocumentIsCutOff_data();
    void oversizedDocumentIsCutOff();

private:
    Outcome refreshOnce(OpenPlatformSync &sync, const QString &address);

    // The folder and the defaults outlive each test, so a cache key seeded in one test function is
    // still there in the next.
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
};

void tst_OpenPlatformSync::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // The defaults file lives in the temporary folder, which is removed together with the test
    // object.
    m_defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("defaults.json")));
}

void tst_OpenPlatformSync::httpBase_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("base"); // "" for none
    QTest::newRow("ws") << "ws://127.0.0.1:47020" << "http://127.0.0.1:47020";
    // Surrounding spaces are trimmed, scheme and host are lowercased, the port is kept, and
    // trailing slashes are stripped from the path.
    QTest::newRow("wss with path") << " WSS://Gate.Example:8443/edge/// " << "https://gate.example:8443/edge";
    QTest::newRow("https") << "https://h.example" << "https://h.example";
    // User info, query and fragment are dropped, while the port and path stay.
    QTest::newRow("user, query, fragment") << "http://u:p@h.example:1/p?q=1#f" << "http://h.example:1/p";
    QTest::newRow("ftp") << "ftp://h.example" << "";
    QTest::newRow("no host") << "ws://" << "";
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("no scheme") << "h.example:80" << "";
}

void tst_OpenPlatformSync::httpBase()
{
    QFETCH(QString, address);
    QFETCH(QString, base);
    // value_or maps "no base" to "", which is how the empty expected rows are written.
    QCOMPARE(ClientConfig::httpBase(address).value_or(QString()), base);
}

void tst_OpenPlatformSync::openPlatforms_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariant>("list"); // invalid: none
    QTest::newRow("valid") << 200 << QByteArray(R"({"schema":1,"open_platforms":["wpk","aa","ypk"],"x":1})")
                           << QVariant(QStringList{"wpk", "aa", "ypk"});
    // Entries are trimmed, then empty ones and duplicates are dropped, keeping each entry where it
    // first appears: " wpk","wpk","","aa" gives wpk, aa.
    QTest::newRow("cleaned") << 200 << QByteArray(R"({"schema":1,"open_platforms":[" wpk","wpk","","aa"]})")
                             << QVariant(QStringList{"wpk", "aa"});
    QTest::newRow("empty list") << 200 << QByteArray(R"({"schema":1,"open_platforms":[]})") << QVariant(QStringList{});
    // Only the number 1 is accepted as schema; 2 and the text "1" both give no list.
    QTest::newRow("schema 2") << 200 << QByteArray(R"({"schema":2,"open_platforms":["wpk"]})") << QVariant();
    QTest::newRow("schema as text") << 200 << QByteArray(R"({"schema":"1","open_platforms":["wpk"]})") << QVariant();
    QTest::newRow("no list") << 200 << QByteArray(R"({"schema":1})") << QVariant();
    QTest::newRow("not json") << 200 << QByteArray("<html>") << QVariant();
    // A status other than 200 gives no list, even when the body is a valid document.
    QTest::newRow("404 with a document") << 404 << QByteArray(R"({"schema":1,"open_platforms":["wpk"]})") << QVariant();
}

void tst_OpenPlatformSync::openPlatforms()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QVariant, list);
    const auto result = ClientConfig::openPlatforms(status, body);
    // Presence is compared first, so an unexpected nullopt fails here instead of being
    // dereferenced.
    QCOMPARE(result.has_value(), list.isValid());
    if (result)
        QCOMPARE(*result, list.toStringList());
}

Outcome tst_OpenPlatformSync::refreshOnce(OpenPlatformSync &sync, const QString &address)
{
    std::optional<Outcome> outcome;
    sync.refresh(address, [&](const Outcome &o) { outcome = o; });
    // QTRY_VERIFY returns without a value on failure, which cannot compile in a function returning
    // Outcome, so it runs inside an immediately called lambda.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000); }();
    // On timeout the failure is already recorded; a default Outcome is returned only to satisfy
    // the signature.
    return outcome.value_or(Outcome{});
}

void tst_OpenPlatformSync::replies_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("cached");
    // The list seeded into the cache before each refresh, expected to survive every failed reply.
    const QVariant previous = QStringList{"hh"};
    QTest::newRow("fetched") << ScriptedHttp::reply(200, R"({"schema":1,"open_platforms":["aa","wpk"]})")
                             << int(Outcome::Kind::Fetched) << "" << QVariant(QStringList{"aa", "wpk"});
    QTest::newRow("invalid document") << ScriptedHttp::reply(200, R"({"schema":2,"open_platforms":["wpk"]})")
                                      << int(Outcome::Kind::Failed) << "响应不合法" << previous;
    QTest::newRow("404") << ScriptedHttp::reply(404, R"({"schema":1,"open_platforms":["wpk"]})")
                         << int(Outcome::Kind::Failed) << "HTTP 404" << previous;
    QTest::newRow("redirect not followed")
        << ScriptedHttp::reply(302, "", "Location: http://127.0.0.1:9/client/config\r\n")
        << int(Outcome::Kind::Failed) << "HTTP 302" << previous;
}

void tst_OpenPlatformSync::replies()
{
    QFETCH(QByteArray, response);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QVariant, cached);
    ScriptedHttp server(response);
    const QString base = *ClientConfig::httpBase(server.address());
    // Seeds "hh" under this server's cache key, so the failure rows can show the cache left
    // untouched.
    m_defaults->set(OpenPlatformSync::cacheKey(base), QVariantList{"hh"});
    OpenPlatformSync sync(*m_defaults, OpenPlatformSync::sessionTransport());

    const Outcome outcome = refreshOnce(sync, server.address());
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(outcome.text, text);
    QCOMPARE(sync.cached(server.address()).value_or(QStringList{"<none>"}), cached.toStringList());
    QCOMPARE(server.requests(), QStringList{"GET /client/config HTTP/1.1"}); // the redirect target is never asked
    QVERIFY(!sync.inFlight());
}

void tst_OpenPlatformSync::unconfiguredSendsNothing()
{
    bool called = false;
    // This transport only records that it was called. An ftp address has no HTTP base, so it must
    // never be reached.
    OpenPlatformSync sync(*m_defaults, [&](const QNetworkRequest &, OpenPlatformSync::Completion) { called = true; });
    std::optional<Outcome> outcome;
    sync.refresh(QStringLiteral("ftp://h.example"), [&](const Outcome &o) { outcome = o; });
    QVERIFY(!outcome); // always delivered later, never inside the call
    QVERIFY(!sync.inFlight());
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(outcome->kind, Outcome::Kind::Unconfigured);
    QVERIFY(!called);
}

void tst_OpenPlatformSync::secondRefreshIsBusy()
{
    OpenPlatformSync::Completion pending;
    // The transport keeps the completion instead of answering, which leaves the first refresh in
    // flight.
    OpenPlatformSync sync(*m_defaults, [&](const QNetworkRequest &, OpenPlatformSync::Completion c) { pending = c; });
    std::optional<Outcome> first;
    std::optional<Outcome> second;
    sync.refresh(QStringLiteral("ws://127.0.0.1:1"), [&](const Outcome &o) { first = o; });
    sync.refresh(QStringLiteral("ws://127.0.0.1:1"), [&](const Outcome &o) { second = o; });
    QTRY_VERIFY(second.has_value());
    QCOMPARE(second->kind, Outcome::Kind::Busy);
    QVERIFY(!first);
    HttpReply reply;
    reply.status = 200;
    reply.body = QByteArray(R"({"schema":1,"open_platforms":["ypk"]})");
    // Calling the kept completion with a 200 reply finishes the first refresh, whose list then
    // comes from that body.
    pending(reply);
    QTRY_VERIFY(first.has_value());
    QCOMPARE(first->list, QStringList{"ypk"});
}

void tst_OpenPlatformSync::timeoutOnTheClock()
{
    TestClock clock;
    // The sync measures its time limit on the shared clock, so only advance() moves it forward.
    Clock::setShared(&clock);
    ScriptedHttp silent; // reads the request, never answers
    OpenPlatformSync sync(*m_defaults, OpenPlatformSync::sessionTransport());
    std::optional<Outcome> outcome;
    sync.refresh(silent.address(), [&](const Outcome &o) { outcome = o; });
    // Waiting for the request to arrive makes the limit count from a request that was actually
    // sent.
    QTRY_COMPARE(silent.requests().size(), 1);
    // 4.9 s passes without an outcome, and 5.1 s in total gives "超时", so the limit lies between
    // those two values.
    clock.advance(4.9);
    // Lets queued events run, so that an early timeout would have had a chance to show before the
    // check.
    QTest::qWait(50);
    QVERIFY(!outcome);
    clock.advance(0.2);
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(outcome->kind, Outcome::Kind::Failed);
    QCOMPARE(outcome->text, QStringLiteral("超时"));
    Clock::setShared(nullptr);
}

void tst_OpenPlatformSync::oversizedDocumentIsCutOff_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cutEarly"); // the peer could not get the body out
    const QString document = QStringLiteral(R"({"schema":1,"open_platforms":["wpk"]})");
    // 64 MiB, the body size the peer is told to announce or send.
    const QString huge = QString::number(64 * 1048576);
    const QString overLimit = QString::number(OpenPlatformSync::documentLimit + 1);
    const int failed = int(Outcome::Kind::Failed);
    // The fault names a status, a body size, how the body is framed or ended, and the document,
    // separated by colons.
    QTest::newRow("announced, never sent") << "big:200:" + huge + ":announce:" + document << failed << "响应不合法" << true;
    QTest::newRow("with a length") << "big:200:" + huge + ":length:" + document << failed << "响应不合法" << true;
    QTest::newRow("chunked") << "big:200:" + huge + ":chunked:" + document << failed << "响应不合法" << true;
    QTest::newRow("ended by closing") << "big:200:" + huge + ":close:" + document << failed << "响应不合法" << true;
    QTest::newRow("another status") << "big:404:" + huge + ":chunked:" + document << failed << "HTTP 404" << true;
    // Just past the limit the peer still gets its whole body out, so no early cut is checked; only
    // the outcome fails.
    QTest::newRow("one byte over") << "big:200:" + overLimit + ":chunked:" + document << failed << "响应不合法" << false;
    QTest::newRow("at the limit") << "big:200:" + QString::number(OpenPlatformSync::documentLimit) + ":chunked:" + document
                                  << int(Outcome::Kind::Fetched) << "" << false;
}

// A document past the limit is cut off as it comes and fails as an invalid reply; the cached
// list stays. The test clock stands still, so the time limit does not end these requests.
void tst_OpenPlatformSync::oversizedDocumentIsCutOff()
{
    QFETCH(QString, fault);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, cutEarly);
    AccountPeerProcess peer;
    QVERIFY(peer.start());
    QVERIFY(peer.command(QStringLiteral("fail other ") + fault));
    const QString address = QStringLiteral("ws://127.0.0.1:%1").arg(peer.port());
    m_defaults->set(OpenPlatformSync::cacheKey(*ClientConfig::httpBase(address)), QVariantList{"hh"});
    TestClock clock;
    Clock::setShared(&clock);
    // The guard restores the shared clock even when a QVERIFY below returns early.
    const auto restoreClock = qScopeGuard([] { Clock::setShared(nullptr); });
    OpenPlatformSync sync(*m_defaults, OpenPlatformSync::sessionTransport());
    const Outcome outcome = refreshOnce(sync, address);
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(outcome.text, text);
    // Only a fetched document replaces the seeded "hh" with its own list.
    QCOMPARE(sync.cached(address), outcome.kind == Outcome::Kind::Fetched ? QStringList{"wpk"} : QStringList{"hh"});
    QCOMPARE(peer.requests().value(0)["path"].toString(), "/client/config");
    if (cutEarly) {
        const std::optional<qint64> sent = peer.bytesBeforeCut();
        QVERIFY(sent);
        // Fewer than 16 MiB sent out of the 64 MiB announced shows the client stopped reading
        // early.
        QCOMPARE_LT(*sent, 16 * 1048576);
    }
}

QTEST_MAIN(tst_OpenPlatformSync)
#include "tst_openplatformsync.moc"
