// The queue of the uplink's events to the main thread: order, the newest value of each kind,
// stale HUD generations, the bound, and the hops it asks for.

#include <UplinkEventQueue.h>

#include <QSet>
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
UplinkEvent adviceModel(const QString &active) { return message(GatewayMessage::AdviceModel{active, active}); }
UplinkEvent authRequired() { return message(GatewayMessage::AuthRequired{QStringLiteral("revoked")}); }
UplinkEvent fatalError() { return message(GatewayError{QStringLiteral("E_AUTH"), QString(), true}); }
UplinkEvent welcome(Welcome content = {}, const QString &sessionID = session)
{
    return UplinkEvent{UplinkEvent::WelcomeReceived{std::move(content), true, sessionID}};
}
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
    if (const auto *a = m.as<GatewayMessage::AdviceModel>())
        return QStringLiteral("model:") + a->active;
    if (m.as<GatewayMessage::AuthRequired>())
        return QStringLiteral("auth");
    if (const auto *e = m.as<GatewayError>())
        return e->fatal ? QStringLiteral("fatal") : QStringLiteral("error");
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
    void eventsThatChangeTheSessionPassTheBound_data();
    void eventsThatChangeTheSessionPassTheBound();
    void newerWelcomeKeepsWhatItLeavesOut();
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

// A flood of events that are each handled stays within the bound: the oldest of a kind gives
// way to the newest, counted; the uplink's own state changes still get in, and values are one
// each whatever comes.
void TestUplinkEventQueue::boundedWhateverTheGatewaySends()
{
    UplinkEventQueue queue;
    for (qsizetype i = 0; i < UplinkEventQueue::maxEvents + 100; ++i) {
        queue.push(status(QString::number(i)));
        queue.push(hud(i));
        queue.push(gas(i));
    }
    QCOMPARE(queue.push(status("late")), UplinkEventQueue::Pushed::replaced);
    QCOMPARE(queue.push(state()), UplinkEventQueue::Pushed::queued);
    QCOMPARE(queue.size(), UplinkEventQueue::maxEvents + 3);
    QCOMPARE(queue.takeOverflow(), 101);
    QCOMPARE(queue.takeOverflow(), 0);

    const QList<UplinkEvent> all = queue.take(10000);
    QCOMPARE(nameOf(all.first()), QStringLiteral("status:101"));
    QCOMPARE(names(all.mid(all.size() - 4)),
             (QStringList{"hud" + QString::number(UplinkEventQueue::maxEvents + 99),
                          "gas" + QString::number(UplinkEventQueue::maxEvents + 99), "status:late", "state"}));
    QCOMPARE(queue.push(status("again")), UplinkEventQueue::Pushed::queued);
}

// With the bound reached by messages that are each handled, every event whose loss would change
// the session still reaches the model, in the order it came.
void TestUplinkEventQueue::eventsThatChangeTheSessionPassTheBound_data()
{
    QTest::addColumn<QString>("flood"); // the messages waiting first: statuses or advice models
    QTest::addColumn<QList<UplinkEvent>>("pushed");
    QTest::addColumn<QStringList>("handled"); // the last events handled

    const QList<UplinkEvent> all{state(), welcome(), authRequired(), fatalError(),
                                 message(WorkerStatus{QStringLiteral("failed"), QStringLiteral("f"), QString()})};
    const QStringList allNames{"state", "welcome", "auth", "fatal", "status:f"};
    for (const QString &flood : {QStringLiteral("status"), QStringLiteral("model")}) {
        QTest::addRow("welcome after %s", qPrintable(flood)) << flood << QList<UplinkEvent>{welcome()} << QStringList{"welcome"};
        QTest::addRow("auth_required after %s", qPrintable(flood)) << flood << QList<UplinkEvent>{authRequired()} << QStringList{"auth"};
        QTest::addRow("fatal error after %s", qPrintable(flood)) << flood << QList<UplinkEvent>{fatalError()} << QStringList{"fatal"};
        QTest::addRow("newest status after %s", qPrintable(flood)) << flood << QList<UplinkEvent>{status("stopped")} << QStringList{"status:stopped"};
        QTest::addRow("newest advice model after %s", qPrintable(flood)) << flood << QList<UplinkEvent>{adviceModel("heronx")} << QStringList{"model:heronx"};
        QTest::addRow("all of them after %s", qPrintable(flood)) << flood << all << allNames;
        QTest::addRow("repeated welcomes after %s", qPrintable(flood))
            << flood << QList<UplinkEvent>(1000, welcome()) << QStringList{"welcome"};
        QTest::addRow("welcomes around a state after %s", qPrintable(flood))
            << flood << (QList<UplinkEvent>(500, welcome()) << state() << QList<UplinkEvent>(500, welcome()))
            << QStringList{"state", "welcome"};
    }
}

void TestUplinkEventQueue::eventsThatChangeTheSessionPassTheBound()
{
    QFETCH(QString, flood);
    QFETCH(QList<UplinkEvent>, pushed);
    QFETCH(QStringList, handled);
    UplinkEventQueue queue;
    for (qsizetype i = 0; i < UplinkEventQueue::maxEvents + 10; ++i)
        queue.push(flood == QLatin1String("status") ? status(QString::number(i)) : adviceModel(QString::number(i)));
    for (const UplinkEvent &event : pushed)
        QVERIFY(queue.push(event) != UplinkEventQueue::Pushed::overflow);
    // Beyond the bound, at most one of each kind pushed.
    const QStringList kinds = names(pushed);
    QVERIFY(queue.size() <= UplinkEventQueue::maxEvents + QSet<QString>(kinds.begin(), kinds.end()).size());
    const QList<UplinkEvent> taken = queue.take(10000);
    QCOMPARE(names(taken.mid(taken.size() - handled.size())), handled);
}

// A newer welcome of the session takes the place of the one waiting, keeping the capture
// settings and the generation it does not carry itself; another session's welcome keeps none.
void TestUplinkEventQueue::newerWelcomeKeepsWhatItLeavesOut()
{
    Welcome first;
    first.capture = CaptureSettings{};
    first.capture->fps = 12;
    first.gen = 7;
    Welcome second;
    second.serverVersion = QStringLiteral("2");

    UplinkEventQueue queue;
    queue.push(welcome(first));
    QCOMPARE(queue.push(welcome(second)), UplinkEventQueue::Pushed::replaced);
    QList<UplinkEvent> taken = queue.take(100);
    QCOMPARE(taken.size(), 1);
    Welcome folded = second;
    folded.capture = first.capture;
    folded.gen = 7;
    QCOMPARE(taken.first().as<UplinkEvent::WelcomeReceived>()->welcome, folded);

    Welcome own = first;
    own.gen = 9;
    queue.push(welcome(first));
    queue.push(welcome(own));
    QCOMPARE(queue.take(100).first().as<UplinkEvent::WelcomeReceived>()->welcome, own);

    queue.push(welcome(first));
    queue.push(welcome(second, QStringLiteral("s2")));
    QCOMPARE(queue.take(100).first().as<UplinkEvent::WelcomeReceived>()->welcome, second);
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
