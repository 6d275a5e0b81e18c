// The queue of the uplink's events to the main thread: order, the newest value of each kind,
// stale HUD generations, the bound, and the hops it asks for.

#include <UplinkEventQueue.h>

#include <QTest>

namespace {

const QString session = QStringLiteral("s1");

UplinkEvent message(GatewayMessage::Payload payload, const QString &sessionID = session)
{
    return UplinkEvent{UplinkEvent::Message{GatewayMessage{std::move(payload)}, sessionID}};
}

UplinkEvent hud(qint64 gen, const QString &sessionID = session)
{
    HUDEvent event;
    event.text = QStringLiteral("gen %1").arg(gen);
    event.gen = gen;
    return message(event, sessionID);
}

UplinkEvent gas(qint64 value) { return message(GatewayMessage::Gas{value}); }
UplinkEvent status(const QString &stage) { return message(WorkerStatus{QStringLiteral("running"), stage, QString()}); }
UplinkEvent welcome() { return UplinkEvent{UplinkEvent::WelcomeReceived{Welcome{}, true, session}}; }
UplinkEvent state() { return UplinkEvent{UplinkEvent::State{UplinkState::streaming(), session}}; }

// A short name of each event, to compare orders.
QString nameOf(const UplinkEvent &event)
{
    if (event.as<UplinkEvent::State>())
        return QStringLiteral("state");
    if (event.as<UplinkEvent::WelcomeReceived>())
        return QStringLiteral("welcome");
    const GatewayMessage &m = event.as<UplinkEvent::Message>()->message;
    if (const auto *h = m.as<HUDEvent>())
        return QStringLiteral("hud%1").arg(h->gen);
    if (const auto *g = m.as<GatewayMessage::Gas>())
        return QStringLiteral("gas%1").arg(g->gas);
    if (const auto *s = m.as<WorkerStatus>())
        return QStringLiteral("status:") + s->stage;
    if (const auto *a = m.as<GatewayMessage::Advice>())
        return QStringLiteral("advice:") + a->text;
    return QStringLiteral("other");
}

QStringList names(const QList<UplinkEvent> &events)
{
    QStringList out;
    for (const UplinkEvent &event : events)
        out << nameOf(event);
    return out;
}

} // namespace

class TestUplinkEventQueue final : public QObject
{
    Q_OBJECT

private slots:
    void newestValueWaitsBehindTheEventsBeforeIt_data();
    void newestValueWaitsBehindTheEventsBeforeIt();
    void staleGenerationsAreDroppedBeforeTheHop();
    void boundedWhateverTheGatewaySends();
    void oneHopAtATime();
};

void TestUplinkEventQueue::newestValueWaitsBehindTheEventsBeforeIt_data()
{
    QTest::addColumn<QList<UplinkEvent>>("pushed");
    QTest::addColumn<QStringList>("handled");

    QTest::newRow("events keep their order")
        << QList<UplinkEvent>{state(), welcome(), status("a"), status("b")}
        << QStringList{"state", "welcome", "status:a", "status:b"};
    QTest::newRow("only the newest balance, after the status before it")
        << QList<UplinkEvent>{gas(1), status("a"), gas(2), gas(3)}
        << QStringList{"status:a", "gas3"};
    QTest::newRow("a frame after the welcome is not handled before it")
        << QList<UplinkEvent>{hud(1), welcome(), hud(2)}
        << QStringList{"welcome", "hud2"};
    QTest::newRow("kinds coalesce apart")
        << QList<UplinkEvent>{hud(1), gas(1), message(GatewayMessage::Advice{"x", "ws"}), hud(2), gas(2)}
        << QStringList{"advice:x", "hud2", "gas2"};
}

void TestUplinkEventQueue::newestValueWaitsBehindTheEventsBeforeIt()
{
    QFETCH(QList<UplinkEvent>, pushed);
    QFETCH(QStringList, handled);
    UplinkEventQueue queue;
    for (const UplinkEvent &event : pushed)
        queue.push(event);
    QCOMPARE(names(queue.take(100)), handled);
    QCOMPARE(queue.size(), 0);
}

// An older generation than the frame waiting is dropped on the uplink's side (and counted
// there as stale); after a welcome generations start again, and another session's frames are
// not compared.
void TestUplinkEventQueue::staleGenerationsAreDroppedBeforeTheHop()
{
    UplinkEventQueue queue;
    QCOMPARE(queue.push(hud(5)), UplinkEventQueue::Pushed::queued);
    QCOMPARE(queue.push(hud(4)), UplinkEventQueue::Pushed::staleHUD);
    QCOMPARE(queue.push(hud(5)), UplinkEventQueue::Pushed::replaced);
    QCOMPARE(names(queue.take(100)), QStringList{"hud5"});

    queue.push(hud(9));
    queue.push(welcome());
    QCOMPARE(queue.push(hud(2)), UplinkEventQueue::Pushed::replaced);
    QCOMPARE(names(queue.take(100)), (QStringList{"welcome", "hud2"}));

    queue.push(hud(9));
    QCOMPARE(queue.push(hud(1, QStringLiteral("s2"))), UplinkEventQueue::Pushed::replaced);
}

// A flood of events that must each be handled stops at the bound, counted; the uplink's own
// state changes still get in, and values are one each whatever comes.
void TestUplinkEventQueue::boundedWhateverTheGatewaySends()
{
    UplinkEventQueue queue;
    for (qsizetype i = 0; i < UplinkEventQueue::maxEvents + 100; ++i) {
        queue.push(status(QString::number(i)));
        queue.push(hud(i));
        queue.push(gas(i));
    }
    QCOMPARE(queue.push(status("late")), UplinkEventQueue::Pushed::overflow);
    QCOMPARE(queue.push(state()), UplinkEventQueue::Pushed::queued);
    QCOMPARE(queue.size(), UplinkEventQueue::maxEvents + 3);
    QCOMPARE(queue.takeOverflow(), 101);
    QCOMPARE(queue.takeOverflow(), 0);

    const QList<UplinkEvent> all = queue.take(10000);
    QCOMPARE(nameOf(all.first()), QStringLiteral("status:0"));
    QCOMPARE(names(all.mid(all.size() - 3)),
             (QStringList{"hud" + QString::number(UplinkEventQueue::maxEvents + 99),
                          "gas" + QString::number(UplinkEventQueue::maxEvents + 99), "state"}));
    // Room again once handled.
    QCOMPARE(queue.push(status("again")), UplinkEventQueue::Pushed::queued);
}

// The main thread is asked once; a batch that leaves events asks again, the last one does not.
void TestUplinkEventQueue::oneHopAtATime()
{
    int wakes = 0;
    UplinkEventQueue queue([&] { ++wakes; });
    for (int i = 0; i < 40; ++i)
        queue.push(status(QString::number(i)));
    queue.push(gas(1));
    QCOMPARE(wakes, 1);
    QCOMPARE(queue.take(16).size(), 16);
    QCOMPARE(wakes, 2);
    QCOMPARE(queue.take(16).size(), 16);
    QCOMPARE(wakes, 3);
    QCOMPARE(names(queue.take(16)).last(), QStringLiteral("gas1"));
    QCOMPARE(wakes, 3);
    QVERIFY(queue.take(16).isEmpty());
    queue.push(gas(2));
    QCOMPARE(wakes, 4);
}

QTEST_GUILESS_MAIN(TestUplinkEventQueue)
#include "tst_uplinkeventqueue.moc"
