// The keep-alive's start, recovery and failure paths over a scripted audio output, and the real
// output on a machine without sound.

#include <KeepAlive.h>
#include <LogCapture.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>

namespace {

// Records what the keep-alive asks of the output; each step can be made to fail.
class ScriptedOutput final : public AudioOutput
{
public:
    // Each failure flag makes the matching step return an error string instead of std::nullopt.
    // sampleRate feeds mixerFormat, which the keep-alive sizes its buffer from. Tests build it
    // positionally in the order sessionFails, activationFails, engineFails, sampleRate.
    struct Script
    {
        bool sessionFails = false;
        bool activationFails = false;
        bool engineFails = false;
        int sampleRate = 48000;
    };

    // The call list is held by reference, so it must outlive this output. Harness declares calls
    // before keepAlive, so the list is destroyed after the KeepAlive that owns this object.
    explicit ScriptedOutput(Script script, QStringList &calls)
        : m_script(script)
        , m_calls(calls)
    {
    }

    // Returns a reference so a test can change a failure flag midway, as
    // mediaResetLogsThenRecovers does with activationFails before a second reset.
    Script &script() { return m_script; }

    // The expected call lists show the first start going through configure, and each later
    // recovery through activate.
    std::optional<QString> configureSession() override
    {
        m_calls << QStringLiteral("configure");
        if (m_script.sessionFails)
            return QStringLiteral("会话被拒");
        return std::nullopt;
    }
    std::optional<QString> activateSession() override
    {
        m_calls << QStringLiteral("activate");
        if (m_script.activationFails)
            return QStringLiteral("激活被拒");
        return std::nullopt;
    }
    QAudioFormat mixerFormat() override
    {
        QAudioFormat format;
        format.setSampleRate(m_script.sampleRate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        return format;
    }
    // The format is ignored; only the attached flag matters, because startPlayer checks it.
    void attachPlayer(const QAudioFormat &) override
    {
        m_calls << QStringLiteral("attach");
        m_attached = true;
    }
    // A successful start sets m_running, which engineRunning reports until stopEngine clears it.
    std::optional<QString> startEngine() override
    {
        m_calls << QStringLiteral("startEngine");
        if (m_script.engineFails)
            return QStringLiteral("引擎坏了");
        m_running = true;
        return std::nullopt;
    }
    bool engineRunning() const override { return m_running; }
    // Only the byte count is recorded. The mixer format is 2 float channels, so 8 bytes per frame;
    // one second at 48 kHz is 48000 × 8 = 384000.
    void scheduleLooping(const QByteArray &buffer) override
    {
        m_calls << QStringLiteral("schedule %1").arg(buffer.size());
    }
    void startPlayer() override
    {
        // A player that was never attached to the engine must not be started.
        m_calls << (m_attached ? QStringLiteral("play") : QStringLiteral("play UNATTACHED"));
    }
    // Only the latest callbacks are kept. observers counts registrations so a test can check that
    // a second start does not register again.
    void observe(std::function<void(const QVariantMap &)> interruption, std::function<void()> routeChange,
                 std::function<void()> mediaReset) override
    {
        ++observers;
        m_interruption = std::move(interruption);
        m_routeChange = std::move(routeChange);
        m_mediaReset = std::move(mediaReset);
    }

    // Simulates the engine stopping on its own, so the next route change finds engineRunning
    // false.
    void stopEngine() { m_running = false; }
    // These call the stored callbacks directly, so they need observe to have run first; otherwise
    // the empty std::function throws std::bad_function_call.
    void interrupt(const QVariantMap &info) { m_interruption(info); }
    void changeRoute() { m_routeChange(); }
    void resetMedia() { m_mediaReset(); }

    int observers = 0;

private:
    Script m_script;
    QStringList &m_calls;
    bool m_attached = false;
    bool m_running = false;
    std::function<void(const QVariantMap &)> m_interruption;
    std::function<void()> m_routeChange;
    std::function<void()> m_mediaReset;
};

// The keep-alive owns the ScriptedOutput. output is a borrowed pointer to it, valid only while
// keepAlive lives.
struct Harness
{
    explicit Harness(ScriptedOutput::Script script = {})
    {
        auto scripted = std::make_unique<ScriptedOutput>(script, calls);
        output = scripted.get();
        keepAlive = std::make_unique<KeepAlive>(std::move(scripted));
    }
    void start()
    {
        keepAlive->start([this](const QString &line) { log << line; });
    }

    QStringList calls;
    QStringList log;
    ScriptedOutput *output = nullptr;
    std::unique_ptr<KeepAlive> keepAlive;
};

// The value's type is what the tests vary: unsigned 1 and 0 are acted on, while the text "1", the
// number 7 and a missing key are ignored.
QVariantMap interruption(const QVariant &type)
{
    return {{KeepAlive::interruptionTypeKey(), type}};
}

} // namespace

class tst_KeepAlive final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneSecondOfSilence_data();
    void oneSecondOfSilence();
    void failedStarts_data();
    void failedStarts();
    void restartAfterFailedSessionNeverStartsAnUnattachedPlayer();
    void interruptionBeganThenEnded();
    void interruptionValuesThatAreIgnored_data();
    void interruptionValuesThatAreIgnored();
    void routeChangeRestartsOnlyAStoppedEngine();
    void mediaResetLogsThenRecovers();
    void secondStartOnlyReplacesTheLog();
    void realOutputRunsWithoutAnAudioDevice();
};

void tst_KeepAlive::oneSecondOfSilence_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("48 kHz") << 48000;
    QTest::newRow("44.1 kHz") << 44100;
}

// The buffer holds exactly one second: rate frames, and rate × 8 bytes in the schedule call, e.g.
// 44100 → 352800.
void tst_KeepAlive::oneSecondOfSilence()
{
    QFETCH(int, rate);
    Harness h({false, false, false, rate});
    h.start();
    QVERIFY(h.keepAlive->running());
    QCOMPARE(h.keepAlive->bufferFrames(), rate);
    QCOMPARE(h.calls, (QStringList{"configure", "attach", "startEngine", QStringLiteral("schedule %1").arg(rate * 8), "play"}));
    QCOMPARE(h.log, QStringList{"[keepalive] 已启动（循环静音音频，切到游戏也不会被挂起）"});
}

void tst_KeepAlive::failedStarts_data()
{
    QTest::addColumn<bool>("sessionFails");
    QTest::addColumn<bool>("engineFails");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("log");
    // A session failure stops right after configure, with no attach, engine start or play.
    QTest::newRow("session") << true << false << QStringList{"configure"}
                             << QStringList{"[keepalive] ✗ 音频会话激活失败：会话被拒（切到游戏后 App 会被挂起！）"};
    // The engine failure goes to the system log only.
    QTest::newRow("engine") << false << true << QStringList{"configure", "attach", "startEngine"} << QStringList{};
}

void tst_KeepAlive::failedStarts()
{
    QFETCH(bool, sessionFails);
    QFETCH(bool, engineFails);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, log);
    // activationFails stays false here; only the first-start steps are scripted to fail.
    Harness h({sessionFails, false, engineFails, 48000});
    h.start();
    QVERIFY(!h.keepAlive->running());
    QCOMPARE(h.calls, calls);
    QCOMPARE(h.log, log);
    QVERIFY(h.keepAlive->observing()); // observed whether or not the start worked
}

// After a failed session, a media reset must attach the player before playing it; startPlayer
// would record "play UNATTACHED" otherwise.
void tst_KeepAlive::restartAfterFailedSessionNeverStartsAnUnattachedPlayer()
{
    Harness h({true, false, false, 48000});
    h.start();
    QVERIFY(!h.keepAlive->playerAttached());
    h.calls.clear();
    h.output->resetMedia();
    QVERIFY(!h.calls.contains(QStringLiteral("play UNATTACHED")));
    QCOMPARE(h.calls, (QStringList{"activate", "attach", "startEngine", "play"}));
    QCOMPARE(h.log.last(), QStringLiteral("[keepalive] 已恢复（被打断/重置后）"));
}

// Value 1 only logs and touches the output not at all. Value 0 reactivates, reschedules and plays
// but skips startEngine, because the engine is still running.
void tst_KeepAlive::interruptionBeganThenEnded()
{
    Harness h;
    h.start();
    h.calls.clear();
    h.log.clear();
    h.output->interrupt(interruption(1u));
    QCOMPARE(h.log, QStringList{"[keepalive] 音频被打断（前台游戏抢占？）"});
    QVERIFY(h.calls.isEmpty());
    h.output->interrupt(interruption(0u));
    QCOMPARE(h.calls, (QStringList{"activate", "schedule 384000", "play"})); // engine still running
    QCOMPARE(h.log.last(), QStringLiteral("[keepalive] 已恢复（被打断/重置后）"));
}

void tst_KeepAlive::interruptionValuesThatAreIgnored_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::newRow("no user information") << QVariantMap{};
    QTest::newRow("text") << interruption(QStringLiteral("1"));
    QTest::newRow("other number") << interruption(7u);
}

void tst_KeepAlive::interruptionValuesThatAreIgnored()
{
    QFETCH(QVariantMap, info);
    Harness h;
    h.start();
    h.calls.clear();
    h.log.clear();
    h.output->interrupt(info);
    QVERIFY(h.calls.isEmpty());
    QVERIFY(h.log.isEmpty());
}

// A route change while the engine runs makes no calls. Once the engine has stopped, it restarts
// fully, including startEngine.
void tst_KeepAlive::routeChangeRestartsOnlyAStoppedEngine()
{
    Harness h;
    h.start();
    h.calls.clear();
    h.output->changeRoute();
    QVERIFY(h.calls.isEmpty());
    h.output->stopEngine();
    h.output->changeRoute();
    QCOMPARE(h.calls, (QStringList{"activate", "startEngine", "schedule 384000", "play"}));
}

// With activation failing, the second reset logs only its first line, and no recovery line
// follows.
void tst_KeepAlive::mediaResetLogsThenRecovers()
{
    Harness h;
    h.start();
    h.log.clear();
    h.output->resetMedia();
    QCOMPARE(h.log, (QStringList{"[keepalive] 媒体服务被重置，重建保活", "[keepalive] 已恢复（被打断/重置后）"}));

    h.output->script().activationFails = true;
    h.log.clear();
    h.output->resetMedia();
    QCOMPARE(h.log, QStringList{"[keepalive] 媒体服务被重置，重建保活"}); // the failure goes to the system log
}

// A start on an already started keep-alive makes no output calls and registers no second set of
// observers. The following reset's two lines go to the new sink only.
void tst_KeepAlive::secondStartOnlyReplacesTheLog()
{
    Harness h;
    h.start();
    h.calls.clear();
    QStringList second;
    h.keepAlive->start([&](const QString &line) { second << line; });
    QVERIFY(h.calls.isEmpty());
    QCOMPARE(h.output->observers, 1);
    h.output->resetMedia();
    QCOMPARE(second.size(), 2);
}

// The real output's case below needs a machine without sound: no sound server answers here.
void tst_KeepAlive::initTestCase()
{
    // Points the PulseAudio client at a socket that does not exist. It is set before any test
    // touches audio, so the real output finds no sound server.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tavrin-test");
}

// Without an audio output device the session still activates and the engine runs without
// output: the keep-alive starts, and the day log warns of no suspension (a desktop never
// suspends the app). Qt's audio client, which the keep-alive starts, says nothing of the
// missing sound server: the keep-alive says so in its own words.
void tst_KeepAlive::realOutputRunsWithoutAnAudioDevice()
{
    // Captures the "default" logging category to prove Qt prints nothing while the keep-alive
    // starts.
    LogCapture qtDefault(QStringLiteral("default"));
    KeepAlive keepAlive;
    QStringList log;
    keepAlive.start([&](const QString &line) { log << line; });
    QCOMPARE(qtDefault.messages(), QStringList());
    // Confirms the machine really has no output device; otherwise this test would prove nothing.
    QVERIFY(QMediaDevices::audioOutputs().isEmpty());
    QCOMPARE(log, QStringList({QStringLiteral("[keepalive] 已启动（循环静音音频，切到游戏也不会被挂起）")}));
    QVERIFY(keepAlive.running());
    // With no device, the real output still reports 48000 frames, one second at that rate.
    QCOMPARE(keepAlive.bufferFrames(), 48000);

    // A route change finds the engine running and leaves it.
    keepAlive.handleRouteChange();
    // The log still holds only the start line, so the route change added nothing.
    QCOMPARE(log.size(), 1);
}

QTEST_MAIN(tst_KeepAlive)
#include "tst_keepalive.moc"
