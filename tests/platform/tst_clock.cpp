/*
 * Exercises the two clocks behind a common Clock interface: TestClock, whose uptime and wall time
 * move only when advance() or setWallMs() is called, and SystemClock, which runs on real time.
 * Each case schedules one-shot (after) or repeating (every) timers bound to a context QObject and
 * keeps the returned ClockTimer handle alive. It then checks which callbacks ran, in what order,
 * on which thread and at what simulated time. Stopping or destroying the handle, or destroying its
 * context, cancels the timer, and advance() has run the due callbacks by the time it returns. The
 * SystemClock cases poll with QTRY_* because their timers fire from the event loop.
 */
#include "TestClock.h"

#include <QTest>
#include <QThread>

#include <cmath>
#include <numeric>

class TestClockSuite final : public QObject
{
    Q_OBJECT

private slots:
    void firingOrder_data();
    void firingOrder();
    void stoppedOrDestroyedTimersDoNotFire();
    void callbacksMayStopDestroyAndSchedule();
    void destroyedContextIsSkipped();
    void firesOnTheContextThread();
    void wallClockMovesAlone();
    void timerOutlivesItsClock();
    void sharedClockCanBeReplaced();

    void systemTimerFiresOnce();
    void systemTimerStopsWhenCancelled();
    void systemTimerOfAnotherThread();
    void systemTimes();
};

// One timer per spec "name:delay" (one shot) or "name:delay:r" (repeating), then the clock is
// advanced by each step; the log lists "name@seconds after start" in firing order.
void TestClockSuite::firingOrder_data()
{
    QTest::addColumn<QStringList>("timers");
    QTest::addColumn<QList<double>>("steps");
    QTest::addColumn<QStringList>("log");

    // Both b timers are due at 2 and fire in the order they were scheduled, while c, scheduled
    // first, fires last because it is due latest.
    QTest::newRow("due order, ties in scheduling order")
        << QStringList {"c:3", "a:1", "b1:2", "b2:2"} << QList<double> {5}
        << QStringList {"a@1", "b1@2", "b2@2", "c@3"};
    QTest::newRow("not yet due") << QStringList {"a:1"} << QList<double> {0.999} << QStringList {};
    // The first two steps reach exactly 1.0, so a fires at the end of the second step rather than
    // in the third.
    QTest::newRow("due exactly at the end of a step")
        << QStringList {"a:1"} << QList<double> {0.5, 0.5, 5} << QStringList {"a@1"};
    // One step of 3.5 still fires the repeating timer at 1, 2 and 3, and each run sees its own due
    // time, not 3.5.
    QTest::newRow("repeating") << QStringList {"r:1:r"} << QList<double> {3.5}
                               << QStringList {"r@1", "r@2", "r@3"};
    QTest::newRow("repeating across steps") << QStringList {"r:2:r"} << QList<double> {1, 1, 1, 1}
                                            << QStringList {"r@2", "r@4"};
    // The one shot due at 2.5 falls between the second and third repeats, so due time orders both
    // kinds together.
    QTest::newRow("repeating interleaved with a one shot")
        << QStringList {"r:1:r", "o:2.5"} << QList<double> {3} << QStringList {"r@1", "r@2", "o@2.5", "r@3"};
    QTest::newRow("zero delay fires on the next advance")
        << QStringList {"z:0"} << QList<double> {0} << QStringList {"z@0"};
    QTest::newRow("negative delay counts as zero") << QStringList {"n:-5"} << QList<double> {0}
                                                   << QStringList {"n@0"};
}

void TestClockSuite::firingOrder()
{
    QFETCH(QStringList, timers);
    QFETCH(QList<double>, steps);
    QFETCH(QStringList, log);

    // Wall time starts at this many milliseconds and uptime at 500 seconds, so a callback's
    // simulated time is uptime minus 500.
    TestClock clock(1'700'000'000'000, 500.0);
    QObject context;
    QStringList fired;
    // The handles must outlive the advances, because destroying a ClockTimer cancels its timer.
    std::vector<std::unique_ptr<ClockTimer>> handles;
    for (const QString &spec : timers) {
        const QStringList parts = spec.split(':');
        const QString name = parts[0];
        // A third field of any content makes the timer repeating; name is captured by value
        // because the loop's copy is gone before the callback runs.
        handles.push_back(clock.schedule(&context, parts[1].toDouble(), parts.size() > 2, [&, name] {
            const double at = clock.uptime() - 500.0;
            // Wall time must move with uptime: at 2.5 seconds it is the start plus 2500 ms,
            // rounded to whole milliseconds.
            QCOMPARE(clock.wallMs(), 1'700'000'000'000 + qint64(std::llround(at * 1000)));
            fired << name + "@" + QString::number(at);
        }));
    }
    for (double step : steps)
        clock.advance(step);
    QCOMPARE(fired, log);
    // Uptime ends at the start plus the sum of the steps, whatever fired, e.g. steps 0.5, 0.5 and
    // 5 give 506.
    QCOMPARE(clock.uptime(), 500.0 + std::accumulate(steps.begin(), steps.end(), 0.0));
}

void TestClockSuite::stoppedOrDestroyedTimersDoNotFire()
{
    TestClock clock;
    QObject context;
    int fired = 0;
    auto stopped = clock.after(&context, 1, [&] { ++fired; });
    auto destroyed = clock.after(&context, 1, [&] { ++fired; });
    auto repeating = clock.every(&context, 1, [&] { ++fired; });
    QVERIFY(stopped->isActive() && repeating->isActive());
    QCOMPARE(clock.pendingTimers(), 3);

    stopped->stop();
    destroyed.reset();
    QVERIFY(!stopped->isActive());
    // pendingTimers counts only timers that can still fire, so stopping one and destroying another
    // takes it from 3 to 1.
    QCOMPARE(clock.pendingTimers(), 1);
    // The repeating timer fires at 1 and at 2, while the stopped and destroyed one-shots, also due
    // at 1, do not.
    clock.advance(2);
    QCOMPARE(fired, 2); // the repeating one, twice
    repeating->stop();
    clock.advance(10);
    QCOMPARE(fired, 2);
    QCOMPARE(clock.pendingTimers(), 0);

    auto once = clock.after(&context, 1, [] {});
    clock.advance(1);
    // A one-shot turns inactive once it has fired, although its handle still exists.
    QVERIFY(!once->isActive());
}

void TestClockSuite::callbacksMayStopDestroyAndSchedule()
{
    TestClock clock;
    QObject context;
    QStringList log;
    std::unique_ptr<ClockTimer> self;
    std::unique_ptr<ClockTimer> sibling;
    std::unique_ptr<ClockTimer> chained;
    std::unique_ptr<ClockTimer> immediate;

    // Destroys its own handle while running; stops a sibling due at the same moment; starts
    // a zero-delay timer and a chained one, which fire within the same advance.
    self = clock.every(&context, 1, [&] {
        // The expected log relies on the default clock's uptime starting at 1000, so uptime minus
        // 1000 is the time since start.
        log << "self@" + QString::number(clock.uptime() - 1000);
        self.reset();
        // The sibling is also due at 1 but was scheduled after this timer, so it is still pending
        // here and stopping it means it never runs.
        sibling->stop();
        immediate = clock.after(&context, 0, [&] { log << "immediate@" + QString::number(clock.uptime() - 1000); });
        chained = clock.after(&context, 1, [&] {
            log << "chained@" + QString::number(clock.uptime() - 1000);
            chained.reset();
        });
    });
    sibling = clock.after(&context, 1, [&] { log << "sibling"; });

    clock.advance(5);
    // self appears once although it repeats, because resetting its handle during its first run
    // cancels the rest.
    QCOMPARE(log, (QStringList {"self@1", "immediate@1", "chained@2"}));
    QVERIFY(!self && !chained);
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestClockSuite::destroyedContextIsSkipped()
{
    TestClock clock;
    QObject keep;
    auto doomed = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    QStringList log;
    auto a = clock.after(&keep, 1, [&] {
        log << "keep";
        doomed.reset(); // the context of timers due at the same moment
    });
    // b and c are due at 1 like a but were scheduled after it, so by their turn their context is
    // gone and both are dropped, the repeating one included.
    auto b = clock.after(doomed.get(), 1, [&] { log << "doomed"; });
    auto c = clock.every(doomed.get(), 1, [&] { log << "doomed repeating"; });
    auto d = clock.after(gone.get(), 0.5, [&] { log << "gone"; });
    gone.reset();
    // Destroying a context cancels its timers at once, before any advance.
    QVERIFY(!d->isActive());
    clock.advance(5);
    QCOMPARE(log, QStringList {"keep"});
    // Skipped timers are removed, not kept for later.
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestClockSuite::firesOnTheContextThread()
{
    TestClock clock;
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);

    QList<QThread *> threads;
    int order = 0;
    int workerSaw = 0;
    auto onWorker = clock.after(&context, 1, [&] {
        threads << QThread::currentThread();
        workerSaw = ++order;
    });
    QObject here;
    int hereSaw = 0;
    auto onMain = clock.after(&here, 2, [&] { hereSaw = ++order; });
    // With no context the callback runs on the thread that called advance().
    auto noContext = clock.after(nullptr, 3, [&] { threads << QThread::currentThread(); });

    clock.advance(3);
    // advance() returned after the worker ran its callback, in due order.
    QCOMPARE(workerSaw, 1);
    QCOMPARE(hereSaw, 2);
    // Only onWorker and noContext record a thread; onMain records only its position in the order.
    QCOMPARE(threads, (QList<QThread *> {&worker, QThread::currentThread()}));

    // A worker that no longer runs cannot take a callback: it is skipped, not waited for.
    auto late = clock.after(&context, 1, [&] { ++workerSaw; });
    worker.quit();
    QVERIFY(worker.wait(10'000));
    clock.advance(1);
    // advance() returned without running the late callback, so workerSaw stays 1.
    QCOMPARE(workerSaw, 1);
}

void TestClockSuite::wallClockMovesAlone()
{
    TestClock clock(1'000'000, 10.0);
    QObject context;
    int fired = 0;
    auto timer = clock.after(&context, 1, [&] { ++fired; });
    // Setting wall time moves neither uptime nor any timer.
    clock.setWallMs(5'000'000);
    QCOMPARE(clock.wallMs(), 5'000'000);
    QCOMPARE(clock.uptime(), 10.0);
    QCOMPARE(fired, 0);
    clock.advance(1.5);
    QCOMPARE(fired, 1);
    // Advancing 1.5 s moves wall time by 1500 ms from the value just set: 5,000,000 + 1,500.
    QCOMPARE(clock.wallMs(), 5'001'500);
    QCOMPARE(clock.wallTime(), QDateTime::fromMSecsSinceEpoch(5'001'500));
    QCOMPARE(clock.uptime(), 11.5);
}

void TestClockSuite::timerOutlivesItsClock()
{
    QObject context;
    std::unique_ptr<ClockTimer> timer;
    {
        TestClock clock;
        timer = clock.every(&context, 1, [] {});
    }
    // A timer whose clock is gone reports inactive, and stopping it still works.
    QVERIFY(!timer->isActive());
    timer->stop();
}

void TestClockSuite::sharedClockCanBeReplaced()
{
    QVERIFY(dynamic_cast<SystemClock *>(&Clock::shared()));
    TestClock clock;
    Clock::setShared(&clock);
    QCOMPARE(&Clock::shared(), &clock);
    // Passing nullptr restores the SystemClock default rather than leaving no shared clock.
    Clock::setShared(nullptr);
    QVERIFY(dynamic_cast<SystemClock *>(&Clock::shared()));
}

// The system clock runs on real time: these wait for real (short) timers.

void TestClockSuite::systemTimerFiresOnce()
{
    SystemClock clock;
    QObject context;
    int fired = 0;
    // Delays are in seconds, so 0.01 is 10 ms.
    auto timer = clock.after(&context, 0.01, [&] { ++fired; });
    QVERIFY(timer->isActive());
    QTRY_COMPARE(fired, 1);
    QVERIFY(!timer->isActive());
    // Waits past three more periods to check that the one-shot does not fire again.
    QTest::qWait(30);
    QCOMPARE(fired, 1);
}

void TestClockSuite::systemTimerStopsWhenCancelled()
{
    SystemClock clock;
    int stopped = 0, destroyed = 0, selfStopping = 0, contextGone = 0, sentinel = 0;
    auto context = std::make_unique<QObject>();
    QObject keep;
    auto a = clock.after(&keep, 0.01, [&] { ++stopped; });
    auto b = clock.after(&keep, 0.01, [&] { ++destroyed; });
    std::unique_ptr<ClockTimer> c;
    // This timer destroys its own handle on its second run, so selfStopping must end at exactly 2.
    c = clock.every(&keep, 0.005, [&] {
        if (++selfStopping == 2)
            c.reset();
    });
    auto d = clock.every(context.get(), 0.005, [&] { ++contextGone; });
    a->stop();
    b.reset();
    context.reset();
    QVERIFY(!d->isActive());
    // The sentinel is due well after all the 5 ms and 10 ms timers, so once it fires the cancelled
    // ones have had time to run had they not been cancelled.
    auto last = clock.after(&keep, 0.08, [&] { ++sentinel; });
    QTRY_COMPARE(sentinel, 1);
    QCOMPARE(stopped, 0);
    QCOMPARE(destroyed, 0);
    QCOMPARE(selfStopping, 2);
    QCOMPARE(contextGone, 0);
}

void TestClockSuite::systemTimerOfAnotherThread()
{
    SystemClock clock;
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    // Written on the worker and read on this thread, so it is atomic.
    QAtomicPointer<QThread> ranOn;
    std::unique_ptr<ClockTimer> timer;
    // Schedules from within the worker, and BlockingQueuedConnection waits until the timer exists
    // there.
    QMetaObject::invokeMethod(&context, [&] {
        timer = clock.after(&context, 0.01, [&] { ranOn = QThread::currentThread(); });
    }, Qt::BlockingQueuedConnection);
    QTRY_COMPARE(ranOn.loadAcquire(), &worker);

    // Scheduled from this thread for a context of the worker: still fires there.
    ranOn = nullptr;
    timer = clock.after(&context, 0.01, [&] { ranOn = QThread::currentThread(); });
    QTRY_COMPARE(ranOn.loadAcquire(), &worker);

    std::atomic<int> repeats = 0;
    QMetaObject::invokeMethod(&context, [&] {
        timer = clock.every(&context, 0.002, [&] { ++repeats; });
    }, Qt::BlockingQueuedConnection);
    QTRY_VERIFY(repeats > 0);
    timer.reset(); // from this thread: the worker's timer goes away on the worker
    // An empty blocking call returns only after the worker has handled what was queued before it,
    // so the cancellation is done before repeats is sampled.
    QMetaObject::invokeMethod(&context, [] {}, Qt::BlockingQueuedConnection);
    const int seen = repeats;
    // 20 ms covers about ten 2 ms periods in which a live timer would have fired.
    QTest::qWait(20);
    QCOMPARE(repeats, seen);
    worker.quit();
    QVERIFY(worker.wait());
}

void TestClockSuite::systemTimes()
{
    SystemClock clock;
    QVERIFY(std::abs(clock.wallMs() - QDateTime::currentMSecsSinceEpoch()) < 1000);
    const double first = clock.uptime();
    QVERIFY(first > 0);
    // Uptime never goes backwards between two reads.
    QVERIFY(clock.uptime() >= first);
}

QTEST_GUILESS_MAIN(TestClockSuite)
#include "tst_clock.moc"
