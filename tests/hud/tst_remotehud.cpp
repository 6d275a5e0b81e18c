/*
 * Drives RemoteHUD through a test platform, a test clock and a captured log, checking what it asks
 * the platform to do and what it logs. HudFixture builds one controller per test. The shared clock
 * is installed before any step runs and cleared on teardown, and the two callbacks collect active
 * changes and reported sizes for comparison. Time moves only when a test calls clock.advance, so
 * debounce windows, back-off steps and timers are checked at exact instants. Work the controller
 * queues to the event loop runs only on QCoreApplication::processEvents.
 */
#include "LogCapture.h"
#include "TestPip.h"

#include <AudioSession.h>
#include <RemoteHUD.h>
#include <TestClock.h>

#include <QQuickItem>
#include <QTest>
#include <QThread>

namespace {

// The category the fixture's LogCapture is built with; lines under it are what f.log returns.
const QString pipCategory = QStringLiteral("com.tavrin.app.pip");

} // namespace

// One controller on a test platform and a test clock, logs captured.
class HudFixture
{
public:
    // Members are initialised in declaration order, so platform is already built when hud receives
    // it.
    HudFixture()
        : hud(platform)
    {
        // Installed first so the timers and uptimes the controller reads come from the test clock;
        // the destructor sets it back to nullptr.
        Clock::setShared(&clock);
        hud.onActiveChange = [this](bool active) { activeChanges.append(active); };
        hud.onSizeChange = [this](const QSizeF &size) { sizes.append(size); };
    }
    ~HudFixture() { Clock::setShared(nullptr); }

    // Returns what platform.controller() gives after configuring, which after a rebind is the new
    // controller. It dereferences that pointer, so a test that expects no controller calls
    // hud.configure directly.
    TestPipController &configure(QQuickItem *source)
    {
        hud.configure(source);
        return *platform.controller();
    }
    void open() { hud.open(); }

    TestClock clock;
    TestPipPlatform platform;
    // Each fixture owns its capture, so messages() holds only this test's lines.
    LogCapture log {pipCategory};
    RemoteHUD hud;
    QQuickItem source;
    QList<bool> activeChanges;
    QList<QSizeF> sizes;
};

class TestRemoteHUD : public QObject
{
    Q_OBJECT
private slots:
    void unconfiguredOnlyLogs();
    void unsupportedDeviceHasNoController();
    void configureBindsAndAppliesTheDesire();
    void startsAreDebounced();
    void waitsForTheAppToBecomeActive();
    void stopDropsTheWaitForActive();
    void possibleTurningTrueStartsAtOnce();
    void failedStartIsLoggedAndRetried();
    void didStartAfterStopStopsAgain();
    void userCloseKeepsTheDesire();
    void reachingTheDesireResetsTheBackOff();
    void rebindEndsTheActiveWindow();
    void rebindWatchesTheNewController();
    void contentSize_data();
    void contentSize();
    void frameLogging();
    void layoutSwitch();
    void layoutChosenBeforeTheSourceView();
    void forwardsFromOtherThreads();
};

void TestRemoteHUD::unconfiguredOnlyLogs()
{
    // With no view configured, open logs a single line and schedules nothing: pendingTimers stays
    // at 0.
    HudFixture f;
    f.open();
    QCOMPARE(f.log.messages(), QStringList {QStringLiteral("未配置(打开悬浮窗)")});
    QCOMPARE(f.clock.pendingTimers(), 0);
}

void TestRemoteHUD::unsupportedDeviceHasNoController()
{
    HudFixture f;
    // Even with the desire set first, an unsupported platform yields no controller, and only the
    // unsupported line is logged.
    f.platform.supported = false;
    f.hud.setDesiredActive(true);
    f.hud.configure(&f.source);
    QCOMPARE(f.hud.controller(), nullptr);
    QCOMPARE(f.log.messages(), QStringList {QStringLiteral("设备不支持画中画")});
}

void TestRemoteHUD::configureBindsAndAppliesTheDesire()
{
    HudFixture f;
    // The desire is set first so configure applies it: the view loads and the audio session
    // becomes active for movie playback with mixing. No start happens yet because possible is
    // false, so the second log line is the wait for that flag.
    f.hud.setDesiredActive(true);
    TestPipController &controller = f.configure(&f.source);
    QVERIFY(f.hud.contentViewController().isViewLoaded());
    QCOMPARE(AudioSession::shared().category(), AudioSession::Category::playback);
    QCOMPARE(AudioSession::shared().mode(), AudioSession::Mode::moviePlayback);
    QVERIFY(AudioSession::shared().mixesWithOthers());
    QVERIFY(AudioSession::shared().isActive());
    // Configuring again with the same view changes nothing.
    f.hud.configure(&f.source);
    // made counts every controller the platform built; 1 means the repeated configure reused the
    // first binding.
    QCOMPARE(f.platform.made.size(), size_t(1));

    const QStringList lines = f.log.messages();
    QCOMPARE(lines.value(0), QStringLiteral("已配置"));
    QCOMPARE(lines.value(1), QStringLiteral("possible=false(AVKit 还没准备好)→ KVO 等它翻 true"));
    // configure also enables automatic start from inline on the controller.
    QVERIFY(controller.canStartPictureInPictureAutomaticallyFromInline());
}

void TestRemoteHUD::startsAreDebounced()
{
    HudFixture f;
    TestPipController &controller = f.configure(&f.source);
    // possible is true before open, so the first request starts at once.
    controller.setPossible(true);
    f.open();
    QCOMPARE(controller.starts, 1);
    QCOMPARE(f.log.messages().last(),
             QStringLiteral("start 前(打开悬浮窗): possible=true active=false 源视图在窗口=false "
                            "应用状态=0 音频类别=playback 其他音频在放=false"));

    // Timeline: start #1 at 0 s. The request at 0.5 s and the check at 1.19 s fall inside the
    // debounce window, so starts stays 1. By 1.99 s a back-off check outside the window has issued
    // start #2.
    f.clock.advance(0.5);
    f.hud.applyDesired(QStringLiteral("again"));
    QCOMPARE(controller.starts, 1);
    f.clock.advance(0.69); // 1.19 s after the first request
    QCOMPARE(controller.starts, 1);
    f.clock.advance(0.8); // a back-off check after the window issues the next one
    QCOMPARE(controller.starts, 2);
}

void TestRemoteHUD::waitsForTheAppToBecomeActive()
{
    HudFixture f;
    TestPipController &controller = f.configure(&f.source);
    controller.setPossible(true);
    // Background, logged as state 2, makes every attempt postpone instead of starting.
    f.platform.lifecycleDouble.setState(AppState::background);
    f.log.clear();
    // Uptimes are measured from here so the expected offsets begin at 0.
    const double start = f.clock.uptime();
    f.open();
    f.clock.advance(20);

    const QString postponed = QStringLiteral("暂不启动(应用状态=2,AVKit 会拒)→ 等回到前台");
    std::vector<double> times;
    for (const auto &line : f.log.lines()) {
        if (line.message == postponed)
            times.push_back(line.uptime - start);
    }
    // Offsets of each postponed attempt: the gaps grow 0.15, 0.15, 0.25, 0.4, 0.55 and then stay
    // at 0.7. After the thirteenth attempt at 6.4 s the chain gives up, well before the 20 s
    // advance ends.
    const std::vector<double> expected = {0, 0.15, 0.3, 0.55, 0.95, 1.5, 2.2, 2.9, 3.6, 4.3, 5.0, 5.7, 6.4};
    QCOMPARE(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i)
        QVERIFY2(qAbs(times[i] - expected[i]) < 1e-9, qPrintable(QString::number(times[i])));
    QCOMPARE(f.log.messages().last(),
             QStringLiteral("追平放弃(意图=true): possible=true active=false 源视图在窗口=false "
                            "应用状态=2 音频类别=playback 其他音频在放=false"));
    // Giving up resets the try count and leaves no timer, yet the desire survives, as the switch
    // to active below shows.
    QCOMPARE(f.hud.reconcileTries(), 0);
    QCOMPARE(f.clock.pendingTimers(), 0);
    QCOMPARE(controller.starts, 0);

    // The lifecycle change alone triggers the start, with no clock advance.
    f.platform.lifecycleDouble.setState(AppState::active);
    QCOMPARE(controller.starts, 1);
    QVERIFY(f.log.messages().last().startsWith(QStringLiteral("start 前(回前台补启动): ")));
}

void TestRemoteHUD::stopDropsTheWaitForActive()
{
    HudFixture f;
    TestPipController &controller = f.configure(&f.source);
    controller.setPossible(true);
    // Inactive, logged as state 1, postpones the same way background does.
    f.platform.lifecycleDouble.setState(AppState::inactive);
    f.open();
    QVERIFY(f.log.messages().last().contains(QStringLiteral("应用状态=1")));
    // stop drops both the desire and the pending wait, so returning to active later neither starts
    // nor stops anything.
    f.hud.stop();
    QCOMPARE(f.hud.reconcileTries(), 0);
    f.log.clear();
    f.platform.lifecycleDouble.setState(AppState::active);
    QCOMPARE(controller.starts, 0);
    QCOMPARE(controller.stops, 0);
    QVERIFY(!f.log.messages().join('\n').contains(QStringLiteral("回前台补启动")));
}

void TestRemoteHUD::possibleTurningTrueStartsAtOnce()
{
    HudFixture f;
    TestPipController &controller = f.configure(&f.source);
    controller.setPossible(true);
    f.open();
    QCOMPARE(controller.starts, 1);
    // The platform withdraws: the next check waits for the flag again.
    controller.setPossible(false);
    // The back-off check 0.15 s after the start sees possible false and starts watching the flag
    // again.
    f.clock.advance(0.15);
    QCOMPARE(f.log.messages().last(), QStringLiteral("possible=false(AVKit 还没准备好)→ KVO 等它翻 true"));

    f.clock.advance(0.1);
    controller.setPossible(true);
    QCOMPARE(controller.starts, 1); // the observation only schedules the step
    // Runs the queued step. Start #2 comes 0.25 s after start #1, inside the window that held back
    // starts in startsAreDebounced, so this path is not debounced.
    QCoreApplication::processEvents();
    // 0.25 s after the last request, yet not debounced.
    QCOMPARE(controller.starts, 2);
    QVERIFY(f.log.messagesStartingWith(QStringLiteral("start 前(possible就绪)")).size() == 1);

    // The observation ended with its first true value.
    controller.setPossible(true);
    QCoreApplication::processEvents();
    QCOMPARE(f.log.messagesStartingWith(QStringLiteral("start 前(possible就绪)")).size(), 1);
}

void TestRemoteHUD::failedStartIsLoggedAndRetried()
{
    HudFixture f;
    TestPipController &controller = f.configure(&f.source);
    controller.setPossible(true);
    f.open();
    f.clock.advance(2); // let the first chain give up on its own schedule or issue again
    const int before = controller.starts;
    f.log.clear();
    // fail takes a description, a domain and a code. The controller logs all three in one line,
    // then a state snapshot prefixed for the failure.
    controller.fail({QStringLiteral("Failed to start picture in picture."), QStringLiteral("TestDomain"), -1003});
    QCOMPARE(f.log.messages().value(0),
             QStringLiteral("启动失败: Failed to start picture in picture. domain=TestDomain code=-1003"));
    QVERIFY(f.log.messages().value(1).startsWith(QStringLiteral("失败时: possible=true active=false")));
    // The desire is still true, so back-off keeps issuing starts within 10 s.
    f.clock.advance(10);
    QVERIFY(controller.starts > before);
}

void TestRemoteHUD::didStartAfterStopStopsAgain()
{
    HudFixture f;
    TestPipController &controller = f.configure(&f.source);
    controller.setPossible(true);
    f.open();
    QCOMPARE(controller.starts, 1);
    // stop comes at 0.1 s, while the start is still pending.
    f.clock.advance(0.1);
    f.hud.stop();
    QCOMPARE(controller.stops, 0); // not active yet: nothing to stop
    f.clock.advance(0.2);

    // When the start completes after stop, the controller reports active once and logs a stop
    // attempt just before the started line.
    controller.finishStart();
    QVERIFY(f.hud.isActive());
    QCOMPARE(f.activeChanges, QList<bool>({true}));
    const QStringList lines = f.log.messages();
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("stop 尝试(启动期间已关闭) 应用状态=0"));
    QCOMPARE(lines.last(), QStringLiteral("已开始悬浮"));
    // 0.3 s after the start request: debounced, the back-off issues it.
    QCOMPARE(controller.stops, 0);
    // Within 1.5 s more, a back-off check issues the stop.
    f.clock.advance(1.5);
    QCOMPARE(controller.stops, 1);

    // finishStop reports inactive and logs the closed line.
    controller.finishStop();
    QVERIFY(!f.hud.isActive());
    QCOMPARE(f.activeChanges, QList<bool>({true, false}));
    QCOMPARE(f.log.messages().last(), QStringLiteral("已关闭悬浮"));
}

void TestRemoteHUD::userCloseKeepsTheDesire()
{
    HudFixture f;
    TestPipController &controller = f.configure(&f.source);
    controller.setPossible(true);
    f.open();
    controller.finishStart();
    f.clock.advance(10);
    controller.finishStop(); // the user closed the window
    // A close the controller did not request leaves desiredActive true. Since starts stays 1 over
    // the next 10 s, it is not undone by a restart.
    QVERIFY(f.hud.desiredActive());
    QVERIFY(!f.hud.isActive());
    f.clock.advance(10);
    QCOMPARE(controller.starts, 1);
}

void TestRemoteHUD::reachingTheDesireResetsTheBackOff()
{
    HudFixture f;
    TestPipController &controller = f.configure(&f.source);
    controller.setPossible(true);
    f.open();
    // After 0.3 s the back-off has made three checks, at 0, 0.15 and 0.3 s, matching the schedule
    // in waitsForTheAppToBecomeActive.
    f.clock.advance(0.3);
    QCOMPARE(f.hud.reconcileTries(), 3);
    // Becoming active meets the desire: the next check resets tries to 0 and arms no further
    // timer.
    controller.finishStart();
    f.clock.advance(0.3);
    QCOMPARE(f.hud.reconcileTries(), 0);
    QCOMPARE(f.clock.pendingTimers(), 0);
}

void TestRemoteHUD::rebindEndsTheActiveWindow()
{
    HudFixture f;
    TestPipController &first = f.configure(&f.source);
    first.setPossible(true);
    f.open();
    first.finishStart();

    QQuickItem replacement;
    // A different view makes the platform build a second controller. The first one, being active,
    // is stopped once, and the overlay reports inactive at once instead of waiting for that
    // controller's finishStop.
    f.hud.configure(&replacement);
    QCOMPARE(f.platform.made.size(), size_t(2));
    QCOMPARE(first.stops, 1);
    QVERIFY(!f.hud.isActive());
    QCOMPARE(f.activeChanges, QList<bool>({true, false}));
    QVERIFY(f.log.messages().contains(QStringLiteral("源视图已更换 → 重新绑定")));
    // The old controller's answers no longer reach the overlay.
    first.finishStop();
    QCOMPARE(f.activeChanges, QList<bool>({true, false}));
}

void TestRemoteHUD::rebindWatchesTheNewController()
{
    HudFixture f;
    f.configure(&f.source);
    f.open(); // not possible yet: the first controller's flag is watched

    QQuickItem replacement;
    // Rebinding re-evaluates the desire against the new controller, logging the wait again and
    // watching its flag.
    f.hud.configure(&replacement);
    TestPipController &second = *f.platform.controller();
    QCOMPARE(f.log.messages().last(), QStringLiteral("possible=false(AVKit 还没准备好)→ KVO 等它翻 true"));
    second.setPossible(true);
    // The new controller's flag change schedules the start; processEvents runs it.
    QCoreApplication::processEvents();
    QCOMPARE(second.starts, 1);
}

void TestRemoteHUD::contentSize_data()
{
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<QList<QSizeF>>("reported");

    // Each row gives the sizes fed in order, the log lines expected and the sizes passed to
    // onSizeChange.
    QTest::newRow("smallest size") << QList<QSizeF> {{160, 90}}
                                   << QStringList {"悬浮窗实际尺寸 160×90 pt(最小档)"}
                                   << QList<QSizeF> {{160, 90}};
    // A height of 10 is rejected quietly: nothing is logged or reported.
    QTest::newRow("too low") << QList<QSizeF> {{300, 10}} << QStringList {} << QList<QSizeF> {};
    // A NaN in either dimension is rejected the same way.
    QTest::newRow("not a number") << QList<QSizeF> {{300, qQNaN()}, {qQNaN(), 200}}
                                  << QStringList {} << QList<QSizeF> {};
    // A repeated size is logged and reported only once.
    QTest::newRow("same size twice") << QList<QSizeF> {{400, 300}, {400, 300}}
                                     << QStringList {"悬浮窗实际尺寸 400×300 pt"}
                                     << QList<QSizeF> {{400, 300}};
    // The log rounds to whole points (169.6 → 170, 127.2 → 127) and carries the same tier suffix
    // as 160×90, while onSizeChange gets the exact size.
    QTest::newRow("rounded") << QList<QSizeF> {{169.6, 127.2}}
                             << QStringList {"悬浮窗实际尺寸 170×127 pt(最小档)"}
                             << QList<QSizeF> {{169.6, 127.2}};
}

void TestRemoteHUD::contentSize()
{
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(QStringList, logged);
    QFETCH(QList<QSizeF>, reported);

    HudFixture f;
    for (const QSizeF &size : sizes)
        f.hud.noteContentSize(size);
    QCOMPARE(f.log.messages(), logged);
    QCOMPARE(f.sizes, reported);
}

void TestRemoteHUD::frameLogging()
{
    HudFixture f;
    // The local frame is re-marked as coming from the server with generation 7, which its log line
    // shows.
    HUDFrame server = HUDFrame::local(QStringLiteral("Raise"), PipState::advice, QStringLiteral("BTN 3BB"), 1);
    server.source = HUDFrame::Source::server(7);
    f.hud.show(server);

    HUDFrame redraw = server; // differs only in time and main text
    redraw.atMs = 2;
    redraw.main = QStringLiteral("Call");
    f.hud.show(redraw);
    // The redraw is displayed yet adds no log line: the expected list holds a single advice line
    // with the first text.
    QCOMPARE(f.hud.contentViewController().current(), redraw);

    f.hud.show(HUDFrame::local(QStringLiteral("等待开始录屏"), PipState::idle, QString(), 3));
    // Markup in the text is logged as it is.
    f.hud.show(HUDFrame::local(QStringLiteral("<b>云识别</b>"), PipState::netDown, QString(), 4));

    QCOMPARE(f.log.messages(), QStringList({
        QStringLiteral("悬浮窗 advice 「Raise」 副=BTN 3BB(服务器 gen=7)"),
        QStringLiteral("悬浮窗 idle 「等待开始录屏」(本机)"),
        QStringLiteral("悬浮窗 netDown 「<b>云识别</b>」(本机)"),
    }));

    // A gateway's 10,000-character texts: the line carries the first 200 characters of each.
    const QString longText(10000, QLatin1Char('x'));
    f.hud.show(HUDFrame::local(longText, PipState::thinking, longText, 5));
    // Main and secondary texts are each cut to 200 characters followed by an ellipsis.
    const QString cut = QString(200, QLatin1Char('x')) + QStringLiteral("…");
    QCOMPARE(f.log.messages().last(), QStringLiteral("悬浮窗 thinking 「") + cut + QStringLiteral("」 副=") + cut
                                          + QStringLiteral("(本机)"));
}

void TestRemoteHUD::layoutSwitch()
{
    HudFixture f;
    // Setting block logs nothing, so block is the layout already in effect; the repeated strip
    // below also logs only once.
    f.hud.setLayout(PipLayout::block);
    QVERIFY(f.log.messages().isEmpty());
    f.hud.setLayout(PipLayout::strip);
    f.hud.setLayout(PipLayout::strip);
    // strip prefers a 420×35 content size and block prefers 400×300.
    QCOMPARE(f.hud.contentViewController().preferredContentSize(), QSizeF(420, 35));
    f.hud.setLayout(PipLayout::block);
    QCOMPARE(f.hud.contentViewController().preferredContentSize(), QSizeF(400, 300));
    QCOMPARE(f.log.messages(), QStringList({QStringLiteral("悬浮窗版式 → 菠萝顶部长条 7:1"),
                                            QStringLiteral("悬浮窗版式 → 德州方块 4:3")}));
}

void TestRemoteHUD::layoutChosenBeforeTheSourceView()
{
    HudFixture f;
    f.hud.setLayout(PipLayout::strip); // at start-up, before the app's window exists
    f.configure(&f.source);
    HUDPipViewController &content = f.hud.contentViewController();
    QVERIFY(content.isViewLoaded());
    QCOMPARE(content.preferredContentSize(), QSizeF(420, 35));
    // Once the view has the strip's size, the strip bar shows and the main label hides.
    content.setViewSize(QSizeF(420, 35));
    QVERIFY(!content.stripBar().hidden);
    QVERIFY(content.mainLabel().hidden);
}

void TestRemoteHUD::forwardsFromOtherThreads()
{
    HudFixture f;
    const HUDFrame frame = HUDFrame::local(QStringLiteral("连接云识别…"), PipState::idle, QString(), 9);
    // The worker captures the fixture by reference; it is joined below before the fixture is
    // destroyed.
    QThread *worker = QThread::create([&f, frame] {
        f.hud.setLayout(PipLayout::strip);
        f.hud.show(frame);
        f.hud.refreshContent();
    });
    worker->start();
    // wait gives up after 5 s and fails the test instead of hanging.
    QVERIFY(worker->wait(5000));
    delete worker;
    // Calls from another thread are queued to the main thread, so nothing has reached the view
    // yet.
    QVERIFY(f.hud.contentViewController().current() != frame);
    // Running the queued calls applies both the layout and the frame.
    QCoreApplication::processEvents();
    QCOMPARE(f.hud.contentViewController().layoutMode(), PipLayout::strip);
    QCOMPARE(f.hud.contentViewController().current(), frame);
}

QTEST_MAIN(TestRemoteHUD)
#include "tst_remotehud.moc"
