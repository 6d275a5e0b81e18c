/*
 * Integration tests of StreamUplink against a gateway peer that runs as a child process behind
 * GatewayPeerProcess, on a shared TestClock that the cases advance by hand so retries, timeouts,
 * pings and rate windows fire at exact virtual times. init builds a fresh uplink, recorder and
 * peer for each case. The uplink reports each event to an EventRecorder on its own thread while
 * the test thread polls it, and the peer's stdout lines (recv, frame, close code= and others) show
 * the other side of each check. Several cases count day-log lines before and after they act, so
 * lines left by earlier cases do not matter.
 */
#include "DiagFile.h"
#include "DiagLog.h"
#include "GatewayPeerProcess.h"
#include "StreamUplink.h"
#include "TestClock.h"
#include "ThreadCores.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// The thread id of this process's thread named `name`; 0 when there is none.
pid_t threadNamed(const QString &name)
{
    // Each directory under /proc/self/task is one thread of this process; the first thread whose
    // comm matches wins.
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        // Trimmed because comm ends in a newline.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toUtf8())
            return pid_t(tid.toInt());
    }
    return 0;
}

// The uplink's events as they come, on its thread. While closed, the gate holds the uplink's
// thread inside the first event it delivers.
class EventRecorder
{
public:
    // The event is stored before the gate check, so a delivery that is held is already visible to
    // the test. While the gate is closed, m_held tells the test a delivery has stopped, and m_gate
    // keeps it stopped until openGate.
    void add(const UplinkEvent &event)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_events << event;
        }
        // Acquire pairs with the release stores in closeGate and openGate.
        if (m_gateClosed.loadAcquire()) {
            m_held.release();
            m_gate.acquire();
        }
    }
    QList<UplinkEvent> events()
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    QList<UplinkState> states()
    {
        QList<UplinkState> states;
        // State events only, in the order they came.
        for (const UplinkEvent &e : events()) {
            if (const auto *s = e.as<UplinkEvent::State>())
                states << s->state;
        }
        return states;
    }
    QStringList keyframeReasons()
    {
        QStringList reasons;
        for (const UplinkEvent &e : events()) {
            if (const auto *k = e.as<UplinkEvent::NeedKeyframe>())
                reasons << k->reason;
        }
        return reasons;
    }
    // Nullopt until the first state event arrives.
    std::optional<UplinkState> lastState()
    {
        const QList<UplinkState> s = states();
        return s.isEmpty() ? std::nullopt : std::optional(s.last());
    }
    // Looks only at the latest state, so a state that passes before the next poll is missed. It
    // waits in real time rather than on the TestClock, and qWait keeps the test thread's events
    // flowing.
    bool waitForState(UplinkState::Kind kind, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            const auto s = lastState();
            if (s && s->kind == kind)
                return true;
            QTest::qWait(5);
        }
        return false;
    }
    // Lets a case index events from a known start.
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }
    void closeGate() { m_gateClosed.storeRelease(1); }
    bool waitUntilHeld() { return m_held.tryAcquire(1, 5000); }
    // The flag is cleared before the permit is released, so the delivery let through and any later
    // one do not stop again.
    void openGate()
    {
        m_gateClosed.storeRelease(0);
        m_gate.release();
    }

private:
    QMutex m_mutex;
    QList<UplinkEvent> m_events;
    QAtomicInt m_gateClosed;
    QSemaphore m_gate;
    QSemaphore m_held;
};

// Pts is 5000 + 33 per seq and wall time is a base plus seq, so seq 3 gives pts 5099 and wall
// 1700000000003, as the peer's frame line in keyframeRuleAndFrames shows. A keyframe has flags 1,
// and the payload is `bytes` copies of one byte.
LoopbackVideoSample sample(quint32 seq, bool keyframe, qsizetype bytes = 1000, qint64 width = 1170, qint64 height = 2532)
{
    LoopbackVideoSample s;
    s.width = width;
    s.height = height;
    s.ptsMs = 5000 + seq * 33;
    s.header.wallMs = 1'700'000'000'000 + seq;
    s.header.seq = seq;
    s.header.flags = keyframe ? 1 : 0;
    s.annexB = QByteArray(bytes, '\x42');
    return s;
}

QString dayLog()
{
    // Flushed first so lines the uplink has just logged are in the file; an unreadable file gives
    // empty text and counts of 0.
    DiagFile::shared().flush();
    QFile file(DiagFile::shared().currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class StreamUplinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void helloBytesAndWelcome();
    void welcomeOnReconnect_data();
    void welcomeOnReconnect();
    void captureAdoptedIntoNextHello();
    void statsOnlyWithUplinkObject_data();
    void statsOnlyWithUplinkObject();
    void settingsSentOnce();
    void retryLadder();
    void unreachableGateway_data();
    void unreachableGateway();
    void handshakeTimeout();
    void silenceTimeout();
    void losses_data();
    void losses();
    void gracefulAndAbruptClose_data();
    void gracefulAndAbruptClose();
    void goodbyeOutlastsAFloodTheGatewayStopsReading();
    void closingConnectionLastsUntilTheGatewayEndsIt();
    void newSessionReplacesStreamingOne();
    void keyframeRuleAndFrames();
    void submittedSampleWakesUplinkOnSubmittersCore();
    void frameLayout_data();
    void frameLayout();
    void stalledGatewayDropOrder();
    void stalledTalkingGatewayStaysUnderCap_data();
    void stalledTalkingGatewayStaysUnderCap();
    void silentReadingGatewayKeepsReceiving();
    void pendingSampleCap();
    void boostHeadroom();
    void gatewayTextsInTheLog();
    void binaryFloodIsCountedInTheLog();
    void pongMatching();
    void foreignWelcomeSessionID();
    void peerDemoStream();

private:
    HelloContext context(const QJsonObject &settings = {}) const;
    bool startStreaming(const QStringList &peerArgs = {});

    // Noon today: however far the cases move the clock, the day log stays one file.
    TestClock m_clock{QDateTime(QDate::currentDate(), QTime(12, 0)).toMSecsSinceEpoch()};
    std::unique_ptr<GatewayPeerProcess> m_peer;
    std::unique_ptr<StreamUplink> m_uplink;
    std::shared_ptr<EventRecorder> m_events;
    QString m_sessionID;
};

// moc does not read raw string literals; it only needs the class above.
#ifndef Q_MOC_RUN

void StreamUplinkTest::initTestCase()
{
    // Every Clock user in the process reads this TestClock, which lives as long as the test object
    // and so spans all cases.
    Clock::setShared(&m_clock);
}

void StreamUplinkTest::init()
{
    // The recorder is captured by shared pointer, so the callback keeps it alive even if it runs
    // while the uplink is being torn down.
    m_events = std::make_shared<EventRecorder>();
    m_uplink = std::make_unique<StreamUplink>();
    m_uplink->onEvent = [events = m_events](const UplinkEvent &e) { events->add(e); };
    m_peer = std::make_unique<GatewayPeerProcess>();
}

void StreamUplinkTest::cleanup()
{
    // Opening the gate first lets an uplink thread held in a callback finish before the uplink is
    // destroyed; the uplink goes before the peer, so it closes while the peer still runs.
    m_events->openGate();
    m_uplink.reset();
    m_peer.reset();
}

HelloContext StreamUplinkTest::context(const QJsonObject &settings) const
{
    HelloContext c;
    // Takes the peer's port, so this is only useful after the peer has started.
    c.streamURL = m_peer->url();
    c.platform = "wpk";
    c.wsToken = "token-1";
    c.machineID = "machine-1";
    c.device = {"iPhone15,2", "iOS 17.1", "测试机", "1.0.0", "7"};
    c.settings = settings;
    return c;
}

bool StreamUplinkTest::startStreaming(const QStringList &peerArgs)
{
    // False when the peer does not start or streaming is not reached within the recorder's 10 s
    // wait.
    if (!m_peer->start(peerArgs))
        return false;
    m_sessionID = m_uplink->startSession(context());
    return m_events->waitForState(UplinkState::Kind::streaming);
}

void StreamUplinkTest::helloBytesAndWelcome()
{
    QVERIFY(m_peer->start());
    const QString id = m_uplink->startSession(context(QJsonObject{{"advice_model", "heron"}}));
    // The first line the peer receives is the hello, compared byte for byte, with the id that
    // startSession returned.
    const QString hello = m_peer->waitFor("recv ");
    QCOMPARE(hello, "recv " + QString(R"({"capture":{"bitrate_kbps":4000,"codec":"h264","fps":8},)"
                                      R"("credentials":{"machine_id":"machine-1","ws_token":"token-1"},)"
                                      R"("device":{"app_version":"1.0.0","build":"7","model":"iPhone15,2","name":"测试机","os":"iOS 17.1"},)"
                                      R"("platform":"wpk","resume":false,"schema":1,"screen":{"height":0,"width":0},)"
                                      R"("session_id":")") + id + R"(","settings":{"advice_model":"heron"},"type":"hello"})");
    QVERIFY(!m_peer->waitFor("hello ok").isEmpty());
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    // Once streaming, the uplink turns broadcasting on.
    QCOMPARE(m_peer->waitFor("broadcast "), "broadcast on=true");

    // Attempts count from 1, and nothing else comes between connecting and streaming.
    const QList<UplinkState> expected{UplinkState::connecting(1), UplinkState::handshaking(), UplinkState::streaming()};
    QCOMPARE(m_events->states(), expected);
    bool welcomed = false;
    for (const UplinkEvent &e : m_events->events()) {
        if (const auto *w = e.as<UplinkEvent::WelcomeReceived>()) {
            welcomed = true;
            QVERIFY(!w->resumed);
            QCOMPARE(w->sessionID, id);
            QCOMPARE(w->welcome.sessionID, id);
        }
        // Every state event carries the session id.
        if (const auto *s = e.as<UplinkEvent::State>())
            QCOMPARE(s->sessionID, std::optional<QString>(id));
    }
    QVERIFY(welcomed);
}

void StreamUplinkTest::welcomeOnReconnect_data()
{
    QTest::addColumn<QString>("resumed");
    QTest::addColumn<bool>("broadcastAgain");
    QTest::addColumn<bool>("warned");

    // The first column sets the resumed field of the second welcome, where "none" leaves it out.
    // Only an explicit false makes the uplink turn broadcasting on again and log the warning with
    // the gen.
    QTest::newRow("resumed absent") << "none" << false << false;
    QTest::newRow("resumed true") << "true" << false << false;
    QTest::newRow("resumed false") << "false" << true << true;
}

void StreamUplinkTest::welcomeOnReconnect()
{
    QFETCH(QString, resumed);
    QFETCH(bool, broadcastAgain);
    QFETCH(bool, warned);

    // Counted up front so warnings from earlier rows are not compared.
    const qsizetype warnings = dayLog().count("⚠️ 请求续会话但网关开了新会话(网关重启或超过宽限期)gen=4");
    QVERIFY(startStreaming({"--gen", "4"}));
    QCOMPARE(m_peer->waitFor("broadcast "), "broadcast on=true");
    // Sets up the next welcome, then cuts the TCP connection from the peer's side.
    m_peer->command("resumed " + resumed);
    m_peer->command("drop");
    QVERIFY(m_events->waitForState(UplinkState::Kind::retrying));
    const UplinkState lost = *m_events->lastState();
    // Losing a streaming connection gives attempt 0 with a 0.5 s delay; failed connects count from
    // 1 instead (see retryLadder).
    QCOMPARE(lost.attempt, 0);
    QCOMPARE(lost.delay, 0.5);

    // Advancing by exactly the delay starts the reconnect.
    m_clock.advance(0.5);
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    QVERIFY(m_peer->waitFor("hello ok").contains("resume=true"));
    QVERIFY(!m_peer->waitFor("welcome ").isEmpty());
    m_peer->command("send {\"type\":\"advice\",\"text\":\"sync\"}"); // any line after the welcome's replies
    QTRY_VERIFY(m_events->events().size() > 0 && m_events->events().last().as<UplinkEvent::Message>());
    // Two broadcast lines in total only when the second welcome said resumed false.
    QCOMPARE(m_peer->allLines().count("broadcast on=true"), broadcastAgain ? 2 : 1);

    QList<bool> welcomeResumed;
    for (const UplinkEvent &e : m_events->events()) {
        if (const auto *w = e.as<UplinkEvent::WelcomeReceived>())
            welcomeResumed << w->resumed;
    }
    // The event's flag reads true on the second welcome in every row, whatever resumed field the
    // gateway sent.
    QCOMPARE(welcomeResumed, (QList<bool>{false, true}));
    QCOMPARE(m_uplink->statsSnapshot().reconnects, 1);
    // States 3 and 4 follow connecting, handshaking and streaming: the loss, then a reconnect
    // whose attempt count starts again at 1.
    QCOMPARE(m_events->states().mid(3, 2), (QList<UplinkState>{lost, UplinkState::connecting(1)}));
    QCOMPARE(dayLog().count("⚠️ 请求续会话但网关开了新会话(网关重启或超过宽限期)gen=4") - warnings, warned ? 1 : 0);
}

void StreamUplinkTest::captureAdoptedIntoNextHello()
{
    // The boost of 9999 comes back capped at 500, and the keyframe interval is 24, twice the 12
    // fps.
    QVERIFY(startStreaming({"--capture", R"({"fps":12,"bitrate_kbps":2500,"burst_boost_percent":9999})"}));
    bool adopted = false;
    for (const UplinkEvent &e : m_events->events()) {
        if (const auto *w = e.as<UplinkEvent::WelcomeReceived>()) {
            adopted = w->welcome.capture && w->welcome.capture->fps == 12 && w->welcome.capture->keyframeInterval == 24
                && w->welcome.capture->boost.percent == 500;
        }
    }
    QVERIFY(adopted);
    // A sent frame gives the uplink the screen size 1170x2532, which later hellos carry.
    m_uplink->submit(sample(1, true));
    QVERIFY(!m_peer->waitFor("frame seq=1").isEmpty());
    // A welcome without capture keeps the one in force.
    m_peer->command("capture none");
    m_peer->command("drop");
    QVERIFY(m_events->waitForState(UplinkState::Kind::retrying));
    m_clock.advance(0.5);
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    const QString hello = m_peer->waitFor("recv {\"capture\"");
    QVERIFY2(hello.contains(R"("capture":{"bitrate_kbps":2500,"codec":"h264","fps":12})"), qPrintable(hello));
    QVERIFY2(hello.contains(R"("resume":true,"schema":1,"screen":{"height":2532,"width":1170})"), qPrintable(hello));
    // A second reconnect still carries them, so the capture-free welcome reset nothing.
    m_peer->command("drop");
    QVERIFY(m_events->waitForState(UplinkState::Kind::retrying));
    m_clock.advance(0.5);
    QVERIFY(m_peer->waitFor("recv {\"capture\"").contains(R"("capture":{"bitrate_kbps":2500,"codec":"h264","fps":12})"));
}

void StreamUplinkTest::statsOnlyWithUplinkObject_data()
{
    QTest::addColumn<QString>("uplink");
    // The stats interval defaults to 5000 ms only when an uplink object exists: over 5.5 s, {}
    // gives one stats message at 5 s, 1000 ms gives five, and none or a string gives none.
    QTest::addColumn<int>("stats"); // stats messages within 5.5 s
    QTest::addColumn<QString>("summary"); // the welcome's log line

    const QString head = "welcome resume=false server=peer-1.0 capture=8fps/4000kbps/key16 uplink=";
    QTest::newRow("no uplink object") << "none" << 0
                                      << head + "预算2097152B/排队1500ms/关键帧请求250ms/ping2000ms/stats关";
    QTest::newRow("empty uplink object") << "{}" << 1
                                         << head + "预算2097152B/排队1500ms/关键帧请求250ms/ping2000ms/stats5000ms";
    QTest::newRow("stats every second") << R"({"stats_interval_ms":1000,"queue_budget_bytes":65536,"ping_interval_ms":3000})" << 5
                                        << head + "预算65536B/排队1500ms/关键帧请求250ms/ping3000ms/stats1000ms";
    QTest::newRow("uplink object a string") << R"("x")" << 0
                                            << head + "预算2097152B/排队1500ms/关键帧请求250ms/ping2000ms/stats关";
}

void StreamUplinkTest::statsOnlyWithUplinkObject()
{
    QFETCH(QString, uplink);
    QFETCH(int, stats);
    QFETCH(QString, summary);
    // Counted with the newline so the summary must end the line.
    const qsizetype summaries = dayLog().count(summary + '\n');
    QVERIFY(startStreaming({"--uplink", uplink}));
    QCOMPARE(dayLog().count(summary + '\n') - summaries, 1);
    // Advanced one second at a time so each interval tick fires on its own.
    for (int second = 0; second < 5; ++second)
        m_clock.advance(1);
    m_clock.advance(0.5);
    m_uplink->submit(sample(1, true)); // its "screen" message comes after every earlier one
    QCOMPARE(m_peer->waitFor("screen "), "screen 1170x2532");
    const QStringList lines = m_peer->allLines();
    QCOMPARE(lines.filter(QRegularExpression("^stats ")).size(), stats);
    if (stats > 0) {
        // The first stats message: counters at zero and keys sorted; the round-trip time varies,
        // so only the text before and after it is checked.
        const QString first = lines.filter(QRegularExpression("^recv \\{\"dropped")).value(0);
        QVERIFY2(first.startsWith(R"(recv {"dropped_budget":0,"dropped_delay":0,"dropped_wait_key":0,"frames_in":0,"keyframes":0,)"
                                  R"("ping_rtt_ms":)"), qPrintable(first));
        QVERIFY(first.endsWith(R"("queue_bytes":0,"reconnects":0,"sent":0,"type":"stats"})"));
    }
}

void StreamUplinkTest::settingsSentOnce()
{
    // The peer holds back the welcome, so the updates below arrive during the handshake.
    QVERIFY(m_peer->start({"--no-welcome"}));
    m_sessionID = m_uplink->startSession(context(QJsonObject{{"advice_model", "heron"}}));
    QVERIFY(!m_peer->waitFor("hello ok").isEmpty());
    m_uplink->updateSettings(QJsonObject{{"squid_multipliers", QJsonArray{2, 4}}});
    m_uplink->updateSettings(QJsonObject{{"advice_model", "heronx"}});
    // A round trip to the uplink's thread, so both updates have been handled before the peer is
    // checked.
    m_uplink->statsSnapshot();
    QCOMPARE(m_peer->pendingLines("settings ").size(), 0);
    m_peer->command("sendwelcome");
    // Handshake-time updates go out once, merged, after the welcome: heronx overrides the heron
    // from the hello context, and squid_multipliers is added.
    QCOMPARE(m_peer->waitFor("settings "), R"(settings {"advice_model":"heronx","squid_multipliers":[2,4],"type":"settings"})");

    m_uplink->updateSettings(QJsonObject{{"advice_model", "heron"}});
    // Once streaming, each update goes out at once with only its own keys.
    QCOMPARE(m_peer->waitFor("settings "), R"(settings {"advice_model":"heron","type":"settings"})");

    // The next hello carries every update, and nothing is sent again after its welcome.
    m_peer->command("welcome on");
    m_peer->command("drop");
    QVERIFY(m_events->waitForState(UplinkState::Kind::retrying));
    m_clock.advance(0.5);
    // The next hello carries every update merged, with advice_model at its latest value of heron.
    QVERIFY(m_peer->waitFor("hello ok").endsWith(R"(settings={"advice_model":"heron","squid_multipliers":[2,4]})"));
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    // A message to the uplink followed by a snapshot, so anything the welcome would trigger has
    // happened before the check.
    m_peer->command("send {\"type\":\"advice\"}");
    m_uplink->statsSnapshot();
    QCOMPARE(m_peer->pendingLines("settings ").size(), 0);
    QVERIFY(dayLog().contains("握手期间的手动设置已补发 advice_model,squid_multipliers"));
}

void StreamUplinkTest::retryLadder()
{
    // The peer refuses every connection, so no attempt gets past connecting.
    QVERIFY(m_peer->start({"--refuse"}));
    m_sessionID = m_uplink->startSession(context());
    const double ladder[] = {0.5, 1, 2, 4, 8, 10, 10, 10};
    for (int attempt = 1; attempt <= 8; ++attempt) {
        QVERIFY(m_events->waitForState(UplinkState::Kind::retrying));
        const qsizetype seen = m_events->states().size();
        const UplinkState s = m_events->states().last();
        QCOMPARE(s.attempt, attempt);
        // Delays double from 0.5 s and stop at 10 s: 0.5, 1, 2, 4, 8, then 10 from the sixth
        // attempt on.
        QCOMPARE(s.delay, ladder[attempt - 1]);
        QVERIFY2(s.reason.startsWith("QAbstractSocket#"), qPrintable(s.reason)); // dropped before it opened
        // 10 ms short of the delay nothing happens, and the last 10 ms starts attempt n + 1.
        m_clock.advance(ladder[attempt - 1] - 0.01);
        QCOMPARE(m_events->states().size(), seen);
        m_clock.advance(0.01);
        QCOMPARE(m_events->states().value(seen), UplinkState::connecting(attempt + 1));
    }
    m_peer->command("refuse off");
    QVERIFY(m_events->waitForState(UplinkState::Kind::retrying));
    m_clock.advance(10);
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    // The hello after all these failures does not ask to resume, since no welcome ever came.
    QVERIFY(m_peer->waitFor("hello ok").contains("resume=false"));
}

void StreamUplinkTest::unreachableGateway_data()
{
    // The reason carries the socket's error number, and it stays the same on every attempt.
    QTest::addColumn<QString>("url"); // empty: a port nobody listens on
    QTest::addColumn<QString>("reason");

    QTest::newRow("refused port") << QString() << "QAbstractSocket#0";
    QTest::newRow("unresolvable host") << "ws://tavrin-nowhere.invalid:1/ws/stream" << "QAbstractSocket#2";
}

void StreamUplinkTest::unreachableGateway()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    HelloContext c = context();
    if (url.isEmpty()) {
        // The port is bound only inside this block; once the server is destroyed nobody listens
        // there, giving a local port that refuses.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        c.streamURL = QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/stream").arg(closed.serverPort()));
    } else {
        c.streamURL = QUrl(url);
    }
    const qsizetype closes = dayLog().count("连接断开:服务器关闭");
    const qsizetype lines = dayLog().count("连接断开:" + reason + '\n');
    m_sessionID = m_uplink->startSession(c);
    const double ladder[] = {0.5, 1, 2};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QVERIFY(m_events->waitForState(UplinkState::Kind::retrying));
        QCOMPARE(*m_events->lastState(), UplinkState::retrying(attempt, ladder[attempt - 1], reason));
        const qsizetype seen = m_events->states().size();
        m_clock.advance(ladder[attempt - 1]);
        QCOMPARE(m_events->states().value(seen), UplinkState::connecting(attempt + 1));
    }
    QVERIFY(m_events->waitForState(UplinkState::Kind::retrying));
    // Four lines with this reason, one for each of three retried attempts plus the fourth, and no
    // server-close lines.
    QCOMPARE(dayLog().count("连接断开:" + reason + '\n') - lines, 4);
    QCOMPARE(dayLog().count("连接断开:服务器关闭"), closes);
}

void StreamUplinkTest::handshakeTimeout()
{
    QVERIFY(m_peer->start({"--no-welcome"}));
    m_sessionID = m_uplink->startSession(context());
    QVERIFY(m_events->waitForState(UplinkState::Kind::handshaking));
    QVERIFY(!m_peer->waitFor("hello ok").isEmpty());
    // The handshake limit is 10 s: at 9.99 s the uplink is still handshaking, and at 10 s it
    // retries as attempt 1 and closes with 1001.
    m_clock.advance(9.99);
    QCOMPARE(m_events->lastState()->kind, UplinkState::Kind::handshaking);
    m_clock.advance(0.01);
    QCOMPARE(*m_events->lastState(), UplinkState::retrying(1, 0.5, "握手超时"));
    QCOMPARE(m_peer->waitFor("close code="), "close code=1001 reason=");
}

void StreamUplinkTest::silenceTimeout()
{
    // Pongs are off, so no downlink message keeps the connection fresh.
    QVERIFY(startStreaming({"--pong", "off"}));
    for (int tick = 1; tick <= 10; ++tick)
        m_clock.advance(2); // 20 s without a downlink message is still alive
    QCOMPARE(m_events->lastState()->kind, UplinkState::Kind::streaming);
    // Two steps to 22 s of silence, and only then does the silence check fire; attempt 0 because
    // the connection had been streaming.
    m_clock.advance(1.7);
    m_clock.advance(0.3);
    QCOMPARE(*m_events->lastState(), UplinkState::retrying(0, 0.5, "心跳超时(22 s 无下行)"));
    QCOMPARE(m_peer->waitFor("close code="), "close code=1001 reason=");
}

void StreamUplinkTest::losses_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("fatal");
    QTest::addColumn<QString>("reason");

    // Fatal rows end in failed with no retry, the others in retrying. The reason column is a
    // prefix of the state's reason, and an empty one means the command is no loss at all.
    QTest::newRow("close 1008") << "close 1008 banned" << true << "服务器关闭 code=1008 banned";
    QTest::newRow("close 1008 without reason") << "close 1008" << true << "服务器关闭 code=1008 ";
    // a close frame 1008 whose reason is not UTF-8 (f0 28 8c 28)
    QTest::newRow("close 1008, reason not UTF-8") << "raw 88 06 03f0 f0288c28" << true << "服务器关闭 code=1008 ";
    QTest::newRow("fatal error") << R"(send {"type":"error","code":"E_AUTH","message":"token revoked","fatal":true})" << true << "E_AUTH token revoked";
    QTest::newRow("fatal error without message") << R"(send {"type":"error","code":"E9","fatal":1})" << true << "E9";
    QTest::newRow("close 1000") << "close 1000" << false << "服务器关闭 code=1000 ";
    QTest::newRow("close 1001") << "close 1001 restart" << false << "服务器关闭 code=1001 restart";
    // A tab in the close reason shows escaped.
    QTest::newRow("close 4000") << "close 4000 x\ty" << false << "服务器关闭 code=4000 x\\ty";
    QTest::newRow("tcp drop") << "drop" << false << "接收失败:QAbstractSocket#1";
    QTest::newRow("close 1007 from the gateway") << "close 1007 bad data" << false << "服务器关闭 code=1007 bad data";
    // Closes that Qt starts itself over what it received are failed receives.
    QTest::newRow("message over 4 MiB") << "big 4194305" << false << "接收失败:QWebSocket#1009";
    // One frame larger than the socket reads ahead: its header alone ends the connection.
    QTest::newRow("one frame of 5 MB") << "bigframe 5000000" << false << "接收失败:QWebSocket#1009";
    QTest::newRow("text not UTF-8") << "raw 81 02 c328" << false << "接收失败:QWebSocket#1007";
    QTest::newRow("close code 999") << "raw 88 02 03e7" << false << "接收失败:QWebSocket#1002";
    QTest::newRow("close payload of one byte") << "raw 88 01 03" << false << "接收失败:QWebSocket#1002";
    // Exactly 4 MiB is still accepted; one byte more, in the "message over 4 MiB" row, ends the
    // connection with 1009.
    QTest::newRow("message of 4 MiB") << "big 4194304" << false << "";
}

void StreamUplinkTest::losses()
{
    QFETCH(QString, command);
    QFETCH(bool, fatal);
    QFETCH(QString, reason);

    QVERIFY(startStreaming());
    m_peer->command(command);
    // Another message still arrives, and the state stays streaming.
    if (reason.isEmpty()) { // not a loss
        m_peer->command(R"(send {"type":"advice","text":"after"})");
        QTRY_VERIFY(!m_events->events().isEmpty() && m_events->events().last().as<UplinkEvent::Message>());
        QCOMPARE(m_events->lastState()->kind, UplinkState::Kind::streaming);
        return;
    }
    QTRY_VERIFY(m_events->lastState()->kind == UplinkState::Kind::failed
                || m_events->lastState()->kind == UplinkState::Kind::retrying);
    const UplinkState s = *m_events->lastState();
    QEXPECT_FAIL("close 1008, reason not UTF-8",
                 "Qt's WebSocket replaces the code of a close frame whose reason is not UTF-8 with its own 1007", Abort);
    QCOMPARE(s.kind, fatal ? UplinkState::Kind::failed : UplinkState::Kind::retrying);
    QVERIFY2(s.reason.startsWith(reason), qPrintable(s.reason));
    if (!fatal) {
        QCOMPARE(s.attempt, 0);
        // Qt's own close frame reaches the gateway, whatever was still on its way.
        if (const QString qt = QStringLiteral("接收失败:QWebSocket#"); reason.startsWith(qt))
            QVERIFY(m_peer->waitFor("close code=").startsWith("close code=" + reason.mid(qt.size()) + ' '));
        m_clock.advance(0.5);
        QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
        return;
    }
    if (command.startsWith("send")) {
        // The model gets the error first, then the failed state; the socket closes with 1000.
        const QList<UplinkEvent> events = m_events->events();
        // The fatal error message is second last, and the failed state last.
        const auto *error = events.at(events.size() - 2).as<UplinkEvent::Message>();
        QVERIFY(error);
        QVERIFY(error->message.as<GatewayError>()->fatal);
        QCOMPARE(m_peer->waitFor("close code="), "close code=1000 reason=");
    }
    // A minute of virtual time with no retry: the state stays failed and the peer logs no new
    // connect.
    for (int i = 0; i < 6; ++i)
        m_clock.advance(10);
    m_uplink->statsSnapshot();
    QCOMPARE(m_events->lastState()->kind, UplinkState::Kind::failed);
    QCOMPARE(m_peer->pendingLines("connect ").size(), 0);

    // A new session clears the fatal mark.
    m_uplink->startSession(context());
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
}

void StreamUplinkTest::gracefulAndAbruptClose_data()
{
    QTest::addColumn<bool>("welcome");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("graceful");

    // Only a streaming session told to notify says goodbye; during a handshake the notify flag has
    // no effect.
    QTest::newRow("streaming, notify") << true << true << true;
    QTest::newRow("streaming, no notify") << true << false << false;
    QTest::newRow("handshaking, notify") << false << true << false;
}

void StreamUplinkTest::gracefulAndAbruptClose()
{
    QFETCH(bool, welcome);
    QFETCH(bool, notify);
    QFETCH(bool, graceful);

    QVERIFY(m_peer->start(welcome ? QStringList() : QStringList{"--no-welcome"}));
    m_sessionID = m_uplink->startSession(context());
    QVERIFY(m_events->waitForState(welcome ? UplinkState::Kind::streaming : UplinkState::Kind::handshaking));
    m_peer->waitFor("hello ok");
    m_uplink->endSession("停止录屏", notify);
    QVERIFY(m_events->waitForState(UplinkState::Kind::idle));
    const QString close = m_peer->waitFor("close code=");
    // Graceful means broadcast off, then bye, then close 1000; otherwise a bare close with 1001.
    QCOMPARE(close, graceful ? "close code=1000 reason=" : "close code=1001 reason=");
    const QStringList lines = m_peer->allLines();
    QCOMPARE(lines.contains(R"(recv {"on":false,"type":"broadcast"})"), graceful);
    QCOMPARE(lines.contains("bye"), graceful);
    if (graceful)
        QVERIFY(lines.indexOf(R"(recv {"on":false,"type":"broadcast"})") < lines.indexOf("bye"));
    const QList<UplinkEvent> events = m_events->events();
    // The last event is idle, tagged with the session that ended.
    const auto *idle = events.last().as<UplinkEvent::State>();
    QVERIFY(idle && idle->sessionID);
    QCOMPARE(*idle->sessionID, m_sessionID);
    QVERIFY(dayLog().contains("会话结束 session=" + m_sessionID + " 原因=停止录屏 通知服务器=" + (graceful ? "true" : "false")));
    m_clock.advance(1); // the closed socket's grace period
}

// The gateway floods the session, stops reading, the session ends gracefully, then the gateway
// reads again: the goodbye and the close frame still reach it. The closed connection is drained
// of the flood that waits unread rather than reset over it (a reset would throw both away).
void StreamUplinkTest::goodbyeOutlastsAFloodTheGatewayStopsReading()
{
    // Streams with quiet frames turned on in the peer, before the flood starts.
    QVERIFY(startStreaming({"--quiet-frames"}));
    m_peer->command("flood hud 100000000 0 8000");
    QVERIFY(!m_peer->waitFor("flood sending hud").isEmpty());
    // The uplink's thread held in the delivery of a message: the flood waits unread.
    m_events->closeGate();
    // The first event of the flood holds the uplink's thread, so the flood waits unread.
    QVERIFY(m_events->waitUntilHeld());
    m_peer->command("stall on");
    // Lines before this point are skipped when looking for the goodbye.
    const qsizetype from = m_peer->allLines().size();
    // Called while the uplink's thread is held; opening the gate lets it act on the end.
    m_uplink->endSession("停止录屏", true);
    m_events->openGate();
    QVERIFY(m_events->waitForState(UplinkState::Kind::idle));
    m_peer->command("stall off");
    QVERIFY(m_peer->waitForLine(R"(recv {"on":false,"type":"broadcast"})", from));
    QVERIFY(m_peer->waitForLine("bye", from));
    QCOMPARE(m_peer->waitForLine("close code=", from).value_or(QString()), "close code=1000 reason=");
}

// A gateway that never answers the close frame and reads until the end of the stream: once the
// close frame is out the uplink ends its side of the stream, and the connection still counts as
// closing (whenClosed waits, within the close grace) until the gateway has ended it too.
void StreamUplinkTest::closingConnectionLastsUntilTheGatewayEndsIt()
{
    QVERIFY(m_peer->start());
    m_peer->command("close-frames unanswered");
    m_sessionID = m_uplink->startSession(context());
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    const qsizetype from = m_peer->allLines().size();
    const qsizetype warnings = dayLog().count("告别可能未送达网关");
    m_uplink->endSession("停止录屏", true);
    // Shared and atomic because the callback may run on the uplink's thread after this frame
    // returns.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    m_uplink->whenClosed([closed] { *closed = true; });
    QVERIFY(m_peer->waitForLine("bye", from));
    QVERIFY(m_peer->waitForLine("close code=1000 reason= unanswered", from));
    QVERIFY(m_peer->waitForLine("end of stream", from));
    m_uplink->statsSnapshot(); // what the uplink's thread had to do before now is done
    QVERIFY2(!*closed, "closed before the gateway ended the connection");
    // The peer ends the connection, and only then may whenClosed fire.
    m_peer->command("drop");
    QTRY_VERIFY(*closed);
    // No warning that the goodbye might not have arrived, since the close frame got through.
    QCOMPARE(dayLog().count("告别可能未送达网关"), warnings);
}

void StreamUplinkTest::newSessionReplacesStreamingOne()
{
    QVERIFY(startStreaming());
    const QString first = m_sessionID;
    m_uplink->submit(sample(1, true));
    QVERIFY(!m_peer->waitFor("frame seq=1").isEmpty());
    // Cleared so the next two events are the replacement's first.
    m_events->clear();
    const QString second = m_uplink->startSession(context());
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    QCOMPARE(m_peer->waitFor("bye"), "bye");
    QCOMPARE(m_peer->waitFor("close code="), "close code=1000 reason=");
    const QList<UplinkEvent> events = m_events->events();
    // The old session goes idle under its own id, then the new one connects under the new id
    // starting at attempt 1.
    QCOMPARE(events.at(0), (UplinkEvent{UplinkEvent::State{UplinkState::idle(), first}}));
    QCOMPARE(events.at(1), (UplinkEvent{UplinkEvent::State{UplinkState::connecting(1), second}}));
    // Counters start over with the new session.
    QCOMPARE(m_uplink->statsSnapshot().framesIn, 0);
    // A new session does not resume, and the screen size learned before is not carried over.
    QVERIFY(m_peer->waitFor("hello ok").contains("resume=false screen=0x0"));
    QVERIFY(dayLog().contains("原因=新会话替换 通知服务器=true"));
}

void StreamUplinkTest::keyframeRuleAndFrames()
{
    QVERIFY(m_peer->start());
    m_sessionID = m_uplink->startSession(context());
    // Dropped as not streaming, and no keyframe request is raised for it; its size still reaches
    // the peer once streaming.
    m_uplink->submit(sample(1, true)); // before the welcome
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    QCOMPARE(m_uplink->statsSnapshot().droppedNotStreaming, 1);
    QVERIFY(m_events->keyframeReasons().isEmpty());
    QCOMPARE(m_peer->waitFor("screen "), "screen 1170x2532");

    // Seq 2 is not a keyframe and is dropped while waiting for one, raising a single request; seq
    // 3 is a 2000-byte keyframe, and seqs 4 to 10 follow at 1000 bytes each.
    m_uplink->submit(sample(2, false));
    m_uplink->submit(sample(3, true, 2000));
    for (quint32 seq = 4; seq <= 10; ++seq)
        m_uplink->submit(sample(seq, false));
    QTRY_COMPARE(m_uplink->statsSnapshot().framesSent, 8);
    const UplinkStats stats = m_uplink->statsSnapshot();
    QCOMPARE(stats.framesIn, 10);
    QCOMPARE(stats.droppedWaitingKeyframe, 1);
    QCOMPARE(stats.keyframesSent, 1);
    // Eight frames with a 36-byte header each: 288 + 2000 + 7000 = 9288 bytes.
    QCOMPARE(stats.bytesSent, 8 * 36 + 2000 + 7 * 1000);
    QCOMPARE(stats.inflightBytes, 0);
    QCOMPARE(stats.lastSeq, 10u);
    // Kbps over a 5 s window with integer division: 9288 × 8 / 1000 = 74, and 74 / 5 = 14.
    QCOMPARE(stats.sendKbps, qint64((8 * 36 + 9000) * 8 / 1000 / 5));
    QCOMPARE(m_events->keyframeReasons(), QStringList{"等关键帧"});
    QCOMPARE(m_peer->waitFor("frame "), "frame seq=3 flags=1 pts=5099 wall=1700000000003 size=1170x2532 len=2000");
    for (int i = 4; i <= 10; ++i)
        QVERIFY(m_peer->waitFor("frame ").startsWith(QStringLiteral("frame seq=%1 flags=0").arg(i)));

    // The gateway's keyframe request: reported at once, and the stream waits for a keyframe.
    m_peer->command(R"(send {"type":"request_keyframe"})");
    QTRY_COMPARE(m_events->keyframeReasons().size(), 2);
    QCOMPARE(m_events->keyframeReasons().last(), "网关要求");
    // Dropped within the 250 ms spacing, so no new request; at 0.25 s the next drop raises one
    // with the waiting reason.
    m_uplink->submit(sample(11, false));
    QCOMPARE(m_uplink->statsSnapshot().droppedWaitingKeyframe, 2);
    m_clock.advance(0.25);
    m_uplink->submit(sample(12, false));
    QCOMPARE(m_uplink->statsSnapshot().droppedWaitingKeyframe, 3);
    QCOMPARE(m_events->keyframeReasons().mid(2), QStringList{"等关键帧"});
    m_uplink->submit(sample(13, true));
    QVERIFY(m_peer->waitFor("frame ").startsWith("frame seq=13 flags=1"));
    // The peer flagged no malformed frame.
    QCOMPARE(m_peer->pendingLines("frame bad").size(), 0);
    QTRY_COMPARE(m_uplink->statsSnapshot().framesSent, 9);

    // Sent history older than 5 s no longer counts toward the send rate.
    m_clock.advance(5.1);
    QCOMPARE(m_uplink->statsSnapshot().sendKbps, 0);
}

// A sample wakes the uplink's thread on the core it was submitted from.
void StreamUplinkTest::submittedSampleWakesUplinkOnSubmittersCore()
{
    QVERIFY(startStreaming());
    const QList<int> cores = allowedCores();
    // Needs two distinct cores to tell the wakeups apart.
    if (cores.size() < 2)
        QSKIP("this process may use one core only");
    const pid_t uplinkThread = threadNamed("tavrin.uplink");
    QVERIFY(uplinkThread != 0);
    quint32 seq = 0;
    // The first and last allowed cores; each submitter pins itself, submits once and is joined
    // before the uplink thread's affinity is checked.
    for (int core : {cores[0], cores.last()}) {
        std::thread submitter([&] {
            runOnCore(core);
            m_uplink->submit(sample(++seq, true));
        });
        submitter.join();
        QCOMPARE(allowedCores(uplinkThread), QList<int>{core});
    }
    QTRY_COMPARE(m_uplink->statsSnapshot().framesSent, 2);
}

void StreamUplinkTest::frameLayout_data()
{
    QTest::addColumn<LoopbackVideoSample>("sample");
    // The header column is the expected hex of the first 36 bytes.
    QTest::addColumn<QByteArray>("header"); // hex of the 36 header bytes; empty: cannot be framed

    LoopbackVideoSample s = sample(0x01020304, true, 3);
    s.header.flags = 7;
    s.ptsMs = 0x1112131415161718;
    s.header.wallMs = 0x2122232425262728;
    s.width = 0x0492;
    s.height = 0x09e4;
    QTest::newRow("fields big-endian, flags 7 as 3")
        << s << QByteArray("5452563101030000" "01020304" "1112131415161718" "2122232425262728" "0492" "09e4" "00000003");
    // The largest payload allowed, with width at its 65535 maximum; 65536 is rejected below.
    LoopbackVideoSample largest = sample(1, false, StreamUplink::maxPayloadBytes, 65535, 1);
    QTest::newRow("largest payload") << largest << QByteArray("5452563101000000" "00000001" "00000000000013a9" "0000018bcfe56801" "ffff" "0001" "00800000");
    // One byte over the maximum, an empty payload, a width too wide or a negative height gives no
    // frame.
    QTest::newRow("payload too large") << sample(1, false, StreamUplink::maxPayloadBytes + 1) << QByteArray();
    QTest::newRow("empty payload") << sample(1, true, 0) << QByteArray();
    QTest::newRow("width 65536") << sample(1, true, 10, 65536, 10) << QByteArray();
    QTest::newRow("negative height") << sample(1, true, 10, 10, -1) << QByteArray();
}

void StreamUplinkTest::frameLayout()
{
    QFETCH(LoopbackVideoSample, sample);
    QFETCH(QByteArray, header);
    const std::optional<QByteArray> frame = StreamUplink::videoFrame(sample);
    if (header.isEmpty()) {
        QVERIFY(!frame);
        return;
    }
    QVERIFY(frame);
    // The frame is the 36-byte header followed by the payload unchanged.
    QCOMPARE(frame->size(), 36 + sample.annexB.size());
    QCOMPARE(frame->left(36).toHex(), header);
    QVERIFY(frame->mid(36) == sample.annexB);
}

void StreamUplinkTest::stalledGatewayDropOrder()
{
    // 1 MiB budget, matching the uplink object below.
    constexpr qint64 budget = 1048576;
    QVERIFY(startStreaming({"--uplink", R"({"queue_budget_bytes":1048576})", "--quiet-frames"}));
    m_clock.advance(2); // a ping and its pong make the queue age count
    QTRY_VERIFY_WITH_TIMEOUT(m_uplink->statsSnapshot().rttMs.has_value(), 10000);
    m_peer->command("stall on");
    const qsizetype logged = dayLog().count("→ 丢到下一个关键帧");

    // Keyframes pass the budget; once the kernel's buffers are full they stay in flight.
    constexpr qsizetype frameBytes = 200'000;
    quint32 seq = 1;
    // Polls every 200 ms until two readings agree, meaning the kernel has taken all it will for
    // now.
    auto settledInflight = [&] {
        for (qint64 last = -1; last != m_uplink->statsSnapshot().inflightBytes;) {
            last = m_uplink->statsSnapshot().inflightBytes;
            QTest::qWait(200);
        }
        return m_uplink->statsSnapshot().inflightBytes;
    };
    // A few at a time while the kernel takes them all (never past the budget at once), then one
    // at a time until over the budget: still within twice it, where keyframes stop passing.
    for (qint64 inflight = 0; inflight <= budget && seq < 1000; inflight = settledInflight()) {
        for (int i = 0; i < (inflight > 0 ? 1 : 3); ++i)
            m_uplink->submit(sample(seq++, true, frameBytes));
    }
    UplinkStats stats = m_uplink->statsSnapshot();
    QVERIFY(stats.inflightBytes > budget);
    QCOMPARE(stats.droppedBacklog, 0);
    QVERIFY(m_events->keyframeReasons().isEmpty());

    // Over the budget: non-keyframes are dropped, a keyframe still goes out.
    m_uplink->submit(sample(seq++, false, frameBytes));
    m_uplink->submit(sample(seq++, false, frameBytes));
    QCOMPARE(m_uplink->statsSnapshot().droppedBacklog, 2);
    QCOMPARE(m_events->keyframeReasons(), QStringList{"上行积压"});
    const qint64 before = m_uplink->statsSnapshot().inflightBytes;
    m_uplink->submit(sample(seq++, true, frameBytes));
    stats = m_uplink->statsSnapshot();
    QCOMPARE(stats.droppedBacklog, 2);
    // The keyframe is queued anyway, adding its header and payload to what is in flight.
    QCOMPARE(stats.inflightBytes, before + 36 + frameBytes);

    // An unanswered ping older than the limit: even keyframes are dropped.
    m_clock.advance(2);
    m_clock.advance(1.4);
    m_uplink->submit(sample(seq++, true, frameBytes));
    QCOMPARE(m_uplink->statsSnapshot().droppedDelay, 0);
    m_clock.advance(0.2);
    m_uplink->submit(sample(seq++, true, frameBytes));
    m_uplink->submit(sample(seq++, false, frameBytes));
    stats = m_uplink->statsSnapshot();
    QCOMPARE(stats.droppedDelay, 2);
    QCOMPARE(stats.droppedBacklog, 2);
    QCOMPARE(stats.droppedWaitingKeyframe, 0);
    QCOMPARE(m_events->keyframeReasons(), (QStringList{"上行积压", "排队超时"}));
    // The first drop of each run logs the line: one for backlog, one for delay.
    QCOMPARE(dayLog().count("→ 丢到下一个关键帧") - logged, 2); // the first drop of each run

    // The gateway reads again: everything in flight is confirmed.
    m_peer->command("stall off");
    QTRY_COMPARE_WITH_TIMEOUT(m_uplink->statsSnapshot().inflightBytes, 0, 20000);
    // Everything submitted except the four drops, two for backlog and two for delay.
    QCOMPARE(m_uplink->statsSnapshot().framesSent, qint64(seq - 1 - 4));
    QCOMPARE(m_peer->pendingLines("frame bad").size(), 0);
}

void StreamUplinkTest::stalledTalkingGatewayStaysUnderCap_data()
{
    QTest::addColumn<bool>("pongFirst");
    // Before any pong the keyframes pass the budget only up to the budget itself; once a round
    // trip is known, up to twice it.
    QTest::addColumn<qint64>("cap"); // keyframes pass the budget of 65536 up to this

    QTest::newRow("stalled before any pong") << false << qint64(65536);
    QTest::newRow("stalled after a pong") << true << qint64(2 * 65536);
}

void StreamUplinkTest::stalledTalkingGatewayStaysUnderCap()
{
    // A gateway that stops reading but keeps talking: no later ping is answered, and the
    // silence check never fires.
    QFETCH(bool, pongFirst);
    QFETCH(qint64, cap);
    QVERIFY(startStreaming({"--uplink", R"({"queue_budget_bytes":65536})", "--quiet-frames"}));
    if (pongFirst) {
        m_clock.advance(2);
        QTRY_VERIFY_WITH_TIMEOUT(m_uplink->statsSnapshot().rttMs.has_value(), 10000);
    }
    m_peer->command("stall on");
    // Counts Message events from the gateway.
    auto messages = [&] {
        const QList<UplinkEvent> events = m_events->events();
        return std::count_if(events.begin(), events.end(),
                             [](const UplinkEvent &e) { return e.as<UplinkEvent::Message>() != nullptr; });
    };
    // A status message from the peer keeps the downlink alive, so the silence check does not end
    // the connection.
    auto talk = [&](int n) {
        const auto before = messages();
        m_peer->command(QStringLiteral(R"(send {"type":"status","worker":"w%1"})").arg(n));
        QTRY_VERIFY(messages() > before);
    };

    // Keyframes far beyond what the kernel's buffers take: the bytes in flight stay within the
    // cap and one frame.
    constexpr qsizetype frameBytes = 200'000;
    // The cap plus one frame with its header.
    const qint64 bound = cap + 36 + frameBytes;
    quint32 seq = 1;
    // Six batches of twenty large keyframes, checked after each batch.
    for (int batch = 0; batch < 6; ++batch) {
        for (int i = 0; i < 20; ++i)
            m_uplink->submit(sample(seq++, true, frameBytes));
        const UplinkStats stats = m_uplink->statsSnapshot();
        QVERIFY2(stats.inflightBytes <= bound, qPrintable(QString::number(stats.inflightBytes)));
    }
    UplinkStats stats = m_uplink->statsSnapshot();
    // Backlog drops happened, yet only one request reason was raised.
    QVERIFY(stats.droppedBacklog > 0);
    QCOMPARE(stats.droppedDelay, 0);
    QCOMPARE(m_events->keyframeReasons(), QStringList{"上行积压"});

    // The first ping stays unanswered; once it is older than the delay limit even keyframes
    // are dropped while frames are in flight, before any pong.
    m_clock.advance(2);
    talk(1);
    // The ping is 1.5 s old, not past the limit, so this keyframe is not dropped for delay.
    m_clock.advance(1.5);
    m_uplink->submit(sample(seq++, true, frameBytes));
    QCOMPARE(m_uplink->statsSnapshot().droppedDelay, 0);
    m_clock.advance(0.3); // past the keyframe-request spacing too
    // A keyframe still goes out while the kernel has taken in all that was in flight; once the
    // kernel's buffers are full, one stays in flight and the next is dropped.
    for (int i = 0; i < 400 && m_uplink->statsSnapshot().droppedDelay == 0; ++i) {
        m_uplink->submit(sample(seq++, true, frameBytes));
        const qint64 inflight = m_uplink->statsSnapshot().inflightBytes;
        QVERIFY2(inflight <= bound, qPrintable(QString::number(inflight)));
    }
    QCOMPARE(m_uplink->statsSnapshot().droppedDelay, 1);
    QCOMPARE(m_events->keyframeReasons().last(), "排队超时");

    // Half a minute on, still talking: the connection stays and nothing more is queued. A
    // keyframe goes out only when the kernel has taken in all that was in flight (it does, now
    // and then); the budget never has to drop one.
    const qint64 backlog = m_uplink->statsSnapshot().droppedBacklog;
    for (int tick = 0; tick < 15; ++tick) {
        m_clock.advance(2);
        talk(tick + 2);
        m_uplink->submit(sample(seq++, true, frameBytes));
        const qint64 inflight = m_uplink->statsSnapshot().inflightBytes;
        QVERIFY2(inflight <= bound, qPrintable(QString::number(inflight)));
    }
    stats = m_uplink->statsSnapshot();
    // Half a minute of talk keeps the connection streaming.
    QCOMPARE(m_events->lastState()->kind, UplinkState::Kind::streaming);
    QVERIFY(stats.droppedDelay > 1);
    QCOMPARE(stats.droppedBacklog, backlog);
}

void StreamUplinkTest::silentReadingGatewayKeepsReceiving()
{
    // A gateway that reads every frame but never answers a ping.
    constexpr qint64 budget = 65536;
    QVERIFY(startStreaming({"--pong", "off", "--uplink", R"({"queue_budget_bytes":65536})"}));
    const qsizetype backlogLines = dayLog().count("→ 丢到下一个关键帧");

    // Twelve seconds at four samples a second, a keyframe every eighth: the peer receives each
    // one, however old the unanswered pings grow, as nothing stays in flight.
    quint32 seq = 0;
    // 48 steps of 0.25 s is 12 s; seq % 8 == 1 makes seqs 1, 9, 17 and so on keyframes.
    for (int step = 0; step < 48; ++step) {
        ++seq;
        m_uplink->submit(sample(seq, seq % 8 == 1));
        // Waiting for each frame keeps anything from building up in flight.
        QVERIFY2(m_peer->waitFor("frame ").startsWith(QStringLiteral("frame seq=%1 ").arg(seq)),
                 qPrintable(QStringLiteral("sample %1 not received").arg(seq)));
        QTRY_COMPARE(m_uplink->statsSnapshot().framesSent, qint64(seq));
        m_clock.advance(0.25);
    }
    UplinkStats stats = m_uplink->statsSnapshot();
    // The last ping goes out with the last step; the peer's line for it follows.
    QTRY_COMPARE(m_peer->allLines().filter(QRegularExpression("^ping t=")).size(), 6);
    // No round-trip time, since no pong ever came.
    QCOMPARE(stats.rttMs, std::optional<qint64>());
    QCOMPARE(stats.droppedDelay, 0);
    QCOMPARE(stats.droppedBacklog + stats.droppedWaitingKeyframe, 0);
    QCOMPARE(dayLog().count("→ 丢到下一个关键帧"), backlogLines);

    // It stops reading: once the kernel's buffers are full and a frame stays in flight, the
    // next keyframe is dropped for the old ping, and nothing more is queued.
    m_peer->command("stall on");
    constexpr qsizetype frameBytes = 200'000;
    for (int i = 0; i < 400 && m_uplink->statsSnapshot().droppedDelay == 0; ++i)
        m_uplink->submit(sample(++seq, true, frameBytes));
    stats = m_uplink->statsSnapshot();
    QCOMPARE(stats.droppedDelay, 1);
    QCOMPARE(stats.droppedBacklog, 0);
    // At most the budget plus one frame with its header.
    QVERIFY2(stats.inflightBytes <= budget + 36 + frameBytes, qPrintable(QString::number(stats.inflightBytes)));
    QCOMPARE(m_events->keyframeReasons().last(), "排队超时");

    // Reading again, it gets the next keyframe.
    m_peer->command("stall off");
    QTRY_COMPARE_WITH_TIMEOUT(m_uplink->statsSnapshot().inflightBytes, 0, 20000);
    // With nothing in flight, this keyframe goes out despite the old ping.
    m_uplink->submit(sample(++seq, true));
    QTRY_COMPARE(m_uplink->statsSnapshot().framesIn, qint64(seq));
    QVERIFY(!m_peer->waitFor(QStringLiteral("frame seq=%1 ").arg(seq)).isEmpty());
    QCOMPARE(m_uplink->statsSnapshot().droppedDelay, 1);
    QCOMPARE(m_events->lastState()->kind, UplinkState::Kind::streaming);
}

void StreamUplinkTest::pendingSampleCap()
{
    QVERIFY(startStreaming());
    // The gateway's request is delivered to the held callback, so samples pile up behind it.
    m_events->closeGate();
    m_peer->command(R"(send {"type":"request_keyframe"})");
    QVERIFY(m_events->waitUntilHeld()); // the uplink's thread is busy now
    m_uplink->submit(sample(1, true));
    for (quint32 seq = 2; seq <= 24; ++seq)
        m_uplink->submit(sample(seq, false));
    m_uplink->submit(sample(25, false));
    m_clock.advance(0.3); // past the keyframe-request spacing
    m_events->openGate();
    const UplinkStats stats = m_uplink->statsSnapshot();
    // Of the 25 waiting samples, one is dropped for backlog and raises the queue-backlog reason,
    // and 24 go out.
    QCOMPARE(stats.framesIn, 25);
    QCOMPARE(stats.droppedBacklog, 1);
    QCOMPARE(m_events->keyframeReasons(), (QStringList{"网关要求", "上行队列积压"}));
    QTRY_COMPARE(m_uplink->statsSnapshot().framesSent, 24);
    m_uplink->submit(sample(26, false));
    // After that drop the stream waits for a keyframe, so seq 26 is dropped.
    QCOMPARE(m_uplink->statsSnapshot().droppedWaitingKeyframe, 1);
}

void StreamUplinkTest::boostHeadroom()
{
    // A 3000 ms quiet period.
    QVERIFY(startStreaming({"--capture", R"({"fps":10,"bitrate_kbps":4000,"burst_quiet_ms":3000})"}));
    auto boosts = [&] {
        QList<bool> values;
        for (const UplinkEvent &e : m_events->events()) {
            if (const auto *b = e.as<UplinkEvent::BoostHeadroom>())
                values << b->headroom;
        }
        return values;
    };
    m_uplink->submit(sample(1, true));
    QTRY_COMPARE(m_uplink->statsSnapshot().framesSent, 1);
    // At 2.9 s no headroom event comes; at 3.0 s a sample brings headroom true.
    m_clock.advance(2.9);
    m_uplink->submit(sample(2, false));
    QTRY_COMPARE(m_uplink->statsSnapshot().framesSent, 2);
    QCOMPARE(boosts(), QList<bool>{});
    m_clock.advance(0.1);
    m_uplink->submit(sample(3, false));
    // A round trip to the uplink's thread, so the sample has been handled before events are read.
    m_uplink->statsSnapshot();
    QCOMPARE(boosts(), QList<bool>{true});
    m_peer->command(R"(send {"type":"request_keyframe"})");
    QTRY_COMPARE(m_events->keyframeReasons().size(), 1);
    // The first sample after the gateway's keyframe request brings headroom false.
    m_uplink->submit(sample(4, false));
    m_uplink->statsSnapshot();
    QCOMPARE(boosts(), (QList<bool>{true, false}));
}

void StreamUplinkTest::gatewayTextsInTheLog()
{
    QVERIFY(startStreaming());
    // Each command is an odd downlink: line breaks in a type, format markers in a version, a long
    // type, a long message and text that is not JSON.
    m_peer->command(R"(send {"type":"x\r\n2026-01-01 00:00:00.000 [app] forged"})");
    m_peer->command(R"(send {"type":"welcome","server":{"version":"v%1%3 "}})");
    m_peer->command(R"(send {"type":")" + QString(150, 'y') + R"("})");
    m_peer->command(R"(send {"type":"error","code":"E1","message":")" + QString(500, 'm') + R"(\nforged"})");
    m_peer->command("send {not json\u001b");
    // Binary frames are ignored and logged only with their size.
    m_peer->command("binary 5");
    m_peer->command(R"(send {"type":"advice","text":"sync"})");
    auto adviceArrived = [&] {
        const QList<UplinkEvent> events = m_events->events();
        return !events.isEmpty() && events.last().as<UplinkEvent::Message>()
            && events.last().as<UplinkEvent::Message>()->message.as<GatewayMessage::Advice>();
    };
    QTRY_VERIFY(adviceArrived()); // it came after every line above
    const QString log = dayLog();
    // The CR and LF stay escaped, so no forged line appears.
    QVERIFY(log.contains(R"(忽略未知下行 type=x\r\n2026-01-01 00:00:00.000 [app] forged)"));
    // The message is cut at 200 characters and an ellipsis, so the newline after it never reaches
    // the log.
    QVERIFY(log.contains("网关错误 code=E1 fatal=false " + QString(200, 'm') + QChar(0x2026)));
    QVERIFY(log.contains(R"(下行消息无法解析({not json\u001b))"));
    QVERIFY(log.contains("忽略下行二进制帧 5 字节"));
    QVERIFY(log.contains("忽略未知下行 type=" + QString(150, 'y') + '\n'));
    // The %1 and %3 stay literal and the trailing blank is kept; a welcome sent again mid-stream
    // logs resume=true.
    QVERIFY(log.contains("welcome resume=true server=v%1%3  capture=8fps/4000kbps/key16 uplink="
                         "预算2097152B/排队1500ms/关键帧请求250ms/ping2000ms/stats关\n"));
    // Every non-empty line of the log starts with a timestamp and a bracket, so no gateway text
    // begins a line of its own.
    for (const QString &line : log.split('\n', Qt::SkipEmptyParts))
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[)").match(line).hasMatch(), qPrintable(line));
}

// A gateway that floods the client with binary frames leaves one line for them with the count
// of its repeats, not a line for each, so what came before stays in the day log.
void StreamUplinkTest::binaryFloodIsCountedInTheLog()
{
    QVERIFY(startStreaming());
    // A unique marker, so only this case's lines are looked at.
    const QString marker = QStringLiteral("flood ") + QUuid::createUuid().toString();
    DiagLog::app(QStringLiteral("test")).log(marker);
    constexpr int frames = 20'000;
    m_peer->command(QStringLiteral("binary 5 %1").arg(frames));
    m_peer->command(R"(send {"type":"advice","text":"after the flood"})");
    QTRY_VERIFY_WITH_TIMEOUT(!m_events->events().isEmpty() && m_events->events().last().as<UplinkEvent::Message>()
                                 && m_events->events().last().as<UplinkEvent::Message>()->message.as<GatewayMessage::Advice>(),
                             30'000);

    const QString log = dayLog();
    const QStringList lines = log.mid(log.lastIndexOf(marker)).split('\n', Qt::SkipEmptyParts);
    const QRegularExpression repeated(QStringLiteral("\\[uplink\\] 上条消息又重复 (\\d+) 次$"));
    int written = 0;
    int counted = 0;
    bool afterFrame = false;
    // Counts the written lines plus the repeat counts that directly follow one; any other line
    // resets afterFrame, so repeats of other messages are not added.
    for (const QString &line : lines) {
        if (line.endsWith(QStringLiteral("[uplink] 忽略下行二进制帧 5 字节"))) {
            ++written;
            afterFrame = true;
        } else if (const QRegularExpressionMatch m = repeated.match(line); m.hasMatch()) {
            counted += afterFrame ? m.captured(1).toInt() : 0;
        } else {
            afterFrame = false;
        }
    }
    QVERIFY2(lines.size() < 10, qPrintable(QString::number(lines.size())));
    QVERIFY2(written >= 1 && written <= 3, qPrintable(QString::number(written)));
    QCOMPARE(written + counted, frames);
}

void StreamUplinkTest::pongMatching()
{
    QVERIFY(startStreaming({"--pong", "off"}));
    QStringList pings;
    // Pings go out at 2, 4 and 6 s; their t values come from the peer's ping lines.
    for (int i = 0; i < 3; ++i) {
        m_clock.advance(2);
        pings << m_peer->waitFor("ping t=").section('=', 1);
    }
    QCOMPARE(pings.size(), 3);
    // Sends a pong, then a message the uplink hands on, and reads the round trip after both.
    auto pong = [&](const QString &t) -> std::optional<qint64> {
        m_events->clear();
        if (!m_peer->tryCommand(R"(send {"type":"pong","t":)" + t + "}")
            || !m_peer->tryCommand(R"(send {"type":"advice","text":"sync"})")) {
            // A failed command gives -1, which fails the comparison.
            return -1;
        }
        QElapsedTimer timer;
        timer.start();
        // Waits for the advice event, so the pong has been handled before the round trip is read.
        while (m_events->events().isEmpty() && timer.elapsed() < 5000)
            QTest::qWait(5);
        return m_uplink->statsSnapshot().rttMs;
    };
    // 1e400 does not fit a number and 12345 matches no ping; both leave no round trip.
    QCOMPARE(pong("1e400"), std::optional<qint64>()); // not a number the reader takes: ignored
    QCOMPARE(pong("12345"), std::optional<qint64>());  // no such ping
    // The second ping went out at 4 s and it is now 6 s, so 2000 ms.
    QCOMPARE(pong(pings.at(1)), std::optional<qint64>(2000));
    QCOMPARE(pong(pings.at(0)), std::optional<qint64>(2000)); // went with the answered one
    m_clock.advance(0.5);
    // The third ping went out at 6 s and it is now 6.5 s, so 500 ms.
    QCOMPARE(pong(pings.at(2)), std::optional<qint64>(500));
}

void StreamUplinkTest::foreignWelcomeSessionID()
{
    QVERIFY(m_peer->start());
    // The peer answers with a welcome whose session id is not the uplink's.
    m_peer->command("session-id other-id");
    m_sessionID = m_uplink->startSession(context());
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    for (const UplinkEvent &e : m_events->events()) {
        if (const auto *w = e.as<UplinkEvent::WelcomeReceived>()) {
            // The event keeps the local id, and the welcome holds the gateway's id as sent; a
            // warning is logged.
            QCOMPARE(w->sessionID, m_sessionID);
            QCOMPARE(w->welcome.sessionID, "other-id");
        }
    }
    QVERIFY(dayLog().contains("⚠️ welcome.session_id=other-id 与本地 " + m_sessionID + " 不一致(按本地继续)"));
}

void StreamUplinkTest::peerDemoStream()
{
    // The peer plays its scripted demo hands with gen 2, which every HUD event carries.
    QVERIFY(m_peer->start({"--demo", "--gen", "2"}));
    m_sessionID = m_uplink->startSession(context(QJsonObject{{"advice_model", "heron"}}));
    QVERIFY(m_events->waitForState(UplinkState::Kind::streaming));
    QVERIFY(!m_peer->waitFor("demo ").isEmpty());
    const auto messages = [this] {
        QList<GatewayMessage> found;
        for (const UplinkEvent &e : m_events->events()) {
            if (const auto *m = e.as<UplinkEvent::Message>())
                found << m->message;
        }
        return found;
    };
    // Whether a message of the payload type of `example` came.
    const auto received = [&](auto example) {
        using Payload = decltype(example);
        const QList<GatewayMessage> found = messages();
        return std::any_of(found.begin(), found.end(),
                           [](const GatewayMessage &m) { return m.as<Payload>() != nullptr; });
    };
    // The first hand's first street: its HUD frame, the advice and the balance.
    QTRY_VERIFY_WITH_TIMEOUT(received(GatewayMessage::Gas{}), 5000);
    QVERIFY(received(GatewayMessage::HandCost{}));
    QVERIFY(received(GatewayMessage::Advice{}));
    QList<HUDEvent> huds;
    for (const GatewayMessage &m : messages()) {
        if (const auto *hud = m.as<HUDEvent>())
            huds << *hud;
    }
    QVERIFY(!huds.isEmpty());
    QCOMPARE(huds.first().text, "Raise 2.5BB");
    for (const HUDEvent &hud : huds) {
        QCOMPARE(hud.gen, 2);
        QCOMPARE(hud.state, "advice");
        QCOMPARE(hud.main, hud.text);
        QCOMPARE(hud.mode, "普通局");
    }

    // The model in force comes with the welcome; a newly chosen one takes over at the next hand.
    const auto adviceModels = [&] {
        QList<GatewayMessage::AdviceModel> found;
        for (const GatewayMessage &m : messages()) {
            if (const auto *model = m.as<GatewayMessage::AdviceModel>())
                found << *model;
        }
        return found;
    };
    // The model from the hello context comes back as both selected and active.
    QCOMPARE(adviceModels(), (QList<GatewayMessage::AdviceModel>{{"heron", "heron"}}));
    m_uplink->updateSettings(QJsonObject{{"advice_model", "heronx"}});
    QVERIFY(!m_peer->waitFor("settings ").isEmpty());
    // The update reaches the peer, and a second model message names heronx for both.
    QTRY_COMPARE_WITH_TIMEOUT(adviceModels().size(), 2, 10000);
    QCOMPARE(adviceModels().last(), (GatewayMessage::AdviceModel{"heronx", "heronx"}));
}

#endif // Q_MOC_RUN

QTEST_GUILESS_MAIN(StreamUplinkTest)
#include "tst_streamuplink.moc"
