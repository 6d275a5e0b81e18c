// The balance writes that a gateway's flood of "gas" messages makes, on the test clock: what
// reaches the file (read back by a second store on it, as another process would) and when.

#include <TestClock.h>
#include <ThrottledDefaults.h>
#include <UserDefaults.h>

#include <QTemporaryDir>
#include <QTest>

namespace {
const QString gasKey = QStringLiteral("tavrin.account.shared.gas");
const QString costKey = QStringLiteral("tavrin.account.wpk.handCost");
} // namespace

class TestThrottledDefaults final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstValueAtOnceThenTheNewestOncePerInterval();
    void quietIntervalWritesAtOnceAgain();
    void flushWritesWhatWaits();
    void forgottenKeyIsNotWritten();

private:
    // The value on disk, as a fresh reader sees it.
    QVariant stored(const QString &key) const { return UserDefaults(m_dir->filePath("d.json")).object(key); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<UserDefaults> m_defaults;
    QObject m_context;
};

void TestThrottledDefaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<TestClock>();
    Clock::setShared(m_clock.get());
    m_defaults = std::make_unique<UserDefaults>(m_dir->filePath("d.json"));
}

void TestThrottledDefaults::cleanup()
{
    Clock::setShared(nullptr);
    m_clock.reset();
}

// 1,000 balances within one second: the first is written at once, the rest wait; at the end of
// the second only the newest is written, and the next second's newest at its end. Each key
// keeps its own second.
void TestThrottledDefaults::firstValueAtOnceThenTheNewestOncePerInterval()
{
    ThrottledDefaults writes(*m_defaults, &m_context);
    writes.set(gasKey, 1);
    QCOMPARE(stored(gasKey), QVariant(qint64(1)));
    for (int gas = 2; gas <= 1000; ++gas) {
        writes.set(gasKey, gas);
        m_clock->advance(0.0009);
    }
    QCOMPARE(stored(gasKey), QVariant(qint64(1)));
    QVERIFY(writes.hasWaiting());
    m_clock->advance(0.2); // past the second
    QCOMPARE(stored(gasKey), QVariant(qint64(1000)));
    QVERIFY(!writes.hasWaiting());

    writes.set(gasKey, 1001);
    writes.set(costKey, 7);
    QCOMPARE(stored(gasKey), QVariant(qint64(1000))); // within the second after its last write
    QCOMPARE(stored(costKey), QVariant(qint64(7)));   // a key of its own: its first write is at once
    m_clock->advance(0.8);
    QCOMPARE(stored(gasKey), QVariant(qint64(1000)));
    m_clock->advance(0.2);
    QCOMPARE(stored(gasKey), QVariant(qint64(1001)));
    QCOMPARE(m_clock->pendingTimers(), 0);
}

void TestThrottledDefaults::quietIntervalWritesAtOnceAgain()
{
    ThrottledDefaults writes(*m_defaults, &m_context);
    writes.set(gasKey, 1);
    m_clock->advance(1.5);
    writes.set(gasKey, 2);
    QCOMPARE(stored(gasKey), QVariant(qint64(2)));
    QCOMPARE(m_clock->pendingTimers(), 0);
}

// The app ends within the second: the newest balance is on disk all the same, and nothing is
// written after.
void TestThrottledDefaults::flushWritesWhatWaits()
{
    ThrottledDefaults writes(*m_defaults, &m_context);
    writes.set(gasKey, 1);
    writes.set(gasKey, 2);
    writes.set(gasKey, 3);
    writes.flush();
    QCOMPARE(stored(gasKey), QVariant(qint64(3)));
    QVERIFY(!writes.hasWaiting());
    m_defaults->set(gasKey, 9);
    m_clock->advance(2);
    QCOMPARE(stored(gasKey), QVariant(qint64(9)));
}

// A logout removes the key while a balance waits: the balance must not come back.
void TestThrottledDefaults::forgottenKeyIsNotWritten()
{
    ThrottledDefaults writes(*m_defaults, &m_context);
    writes.set(gasKey, 1);
    writes.set(gasKey, 2);
    writes.set(costKey, 5);
    writes.forget(gasKey);
    m_defaults->remove(gasKey);
    m_clock->advance(1.1);
    QVERIFY(!stored(gasKey).isValid());
    QCOMPARE(stored(costKey), QVariant(qint64(5)));
    writes.forget(costKey);
    writes.flush();
    QVERIFY(!stored(gasKey).isValid());
}

QTEST_GUILESS_MAIN(TestThrottledDefaults)
#include "tst_throttleddefaults.moc"
