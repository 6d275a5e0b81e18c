// The real `tavrin` logged in on its lobby at an X display of its own (Xvfb, a window manager,
// OpenGL through Mesa, so the shadows and layers are drawn as on a desktop), nothing happening:
// each edition's main window renders its lobby and then no frame more, and no animation keeps
// Qt Quick's render loop going. Frames and animations are read from Qt's render-loop log, stamped
// with the monotonic clock.

#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>
#include <PromptingKeyring.h>
#include <XDesktop.h>

#include <QDeadlineTimer>
#include <QTest>

using namespace AppProcess;

namespace {

// The frames a process's render loop logged, and whether an animation runs on its thread, as
// its standard error brings them.
class RenderedFrames
{
public:
    explicit RenderedFrames(QProcess &app) : m_app(app) {}

    // The monotonic time of the last frame; none before the first.
    std::optional<qint64> last()
    {
        m_pending += m_app.readAllStandardError();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line.contains("rendered")) {
                m_last = qint64(line.trimmed().split(' ').first().toDouble() * 1000);
                ++m_count;
            } else if (line.contains("animationStarted()")) {
                m_animating = true;
            } else if (line.contains("animationStopped()")) {
                m_animating = false;
            }
        }
        return m_last;
    }
    int count() const { return m_count; }
    bool animating() const { return m_animating; }

private:
    QProcess &m_app;
    QByteArray m_pending;
    std::optional<qint64> m_last;
    int m_count = 0;
    bool m_animating = false;
};

} // namespace

class tst_QuietLobby final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lobbyRendersNoFrameWhileNothingChanges_data();
    void lobbyRendersNoFrameWhileNothingChanges();

private:
    PromptingKeyring m_keyring{PromptingKeyring::Answer::cancel, PromptingKeyring::Start::unlockedLogin};
    XDesktop m_desktop;
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
};

void tst_QuietLobby::initTestCase()
{
    if (const QStringList missing = XDesktop::missingPrograms(); !missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no %1 on PATH (scripts/install-deps installs them)").arg(missing.join(", "))));
    QVERIFY(m_keyring.start());
    QVERIFY2(m_desktop.start(), qPrintable(m_desktop.error()));
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start());
    // The app renders as on a desktop (the suites' own software renderer draws no shadows), every
    // frame a line with the time it was rendered at, and each start and stop of its animations.
    qunsetenv("QT_QUICK_BACKEND");
    qputenv("QT_LOGGING_RULES", "qt.scenegraph.time.renderloop.debug=true\nqt.scenegraph.renderloop.debug=true");
    qputenv("QT_MESSAGE_PATTERN", "%{time boot} %{category} %{message}");
}

void tst_QuietLobby::lobbyRendersNoFrameWhileNothingChanges_data()
{
    QTest::addColumn<QString>("brand");
    QTest::newRow("default") << QString();
    QTest::newRow("vex") << QStringLiteral("vex");
}

void tst_QuietLobby::lobbyRendersNoFrameWhileNothingChanges()
{
    QFETCH(QString, brand);
    QHash<QString, QString> settings = readySettings(m_account.port(), freePort());
    settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
    settings.insert(QStringLiteral("TavrinBrand"), brand);
    QTemporaryDir folder;
    QVERIFY(prepareAtDesktop(folder, settings, m_account, m_keyring, QStringLiteral("quiet@example.com")));
    QProcess app;
    const auto stopApp = qScopeGuard([&app] { stop(app); });
    QVERIFY(launch(app, folder, {QStringLiteral("--platform"), QStringLiteral("wpk")}, Output::captured, &m_keyring,
                   &m_desktop));
    RenderedFrames frames(app);
    QVERIFY2(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("已开始悬浮")).isEmpty(); }),
             "the overlay, which the lobby opens at a desktop");
    QVERIFY2(!dayLog(folder).filter(QStringLiteral("登录=有效")).isEmpty(), "a start logged in");
    QVERIFY2(waitWhileRunning(app, [&] { return frames.last().has_value(); }), "the lobby's first frame");

    // Once the lobby is laid out and drawn, two seconds pass without a frame: a window that
    // renders frame after frame has rendered thousands of frames long before (at load 60 the
    // lobby's start takes up to a few thousand).
    constexpr int quietMs = 2000;
    constexpr int framesOfTheStart = 20000;
    const int drawing = frames.count();
    const auto rested = [&] { return QDeadlineTimer::current().deadline() - *frames.last() >= quietMs; };
    QVERIFY2(waitWhileRunning(app, [&] { return rested() || frames.count() - drawing >= framesOfTheStart; }),
             "the app ended on its lobby");
    QVERIFY2(frames.count() - drawing < framesOfTheStart,
             qPrintable(QStringLiteral("%1 frames without %2 ms of rest on a lobby where nothing changes")
                            .arg(frames.count() - drawing)
                            .arg(quietMs)));
    qInfo() << "frames of the lobby's start:" << frames.count() - drawing;
    // And then none in the next two seconds either (the overlay's heartbeat pulses on).
    const int atRest = frames.count();
    const qint64 from = QDeadlineTimer::current().deadline();
    QVERIFY2(waitWhileRunning(app, [&] { return QDeadlineTimer::current().deadline() - from >= quietMs; }),
             "the app ended on its lobby");
    frames.last();
    QCOMPARE(frames.count() - atRest, 0);
    // While an animation runs, the render loop renders a frame for each of its steps wherever a
    // frame's swap waits for the screen; only where swaps come back at once (as at this Xvfb, once
    // frames are quick) does it fall back to a timer and render nothing.
    QVERIFY2(!frames.animating(), "an animation runs on the app's main thread while nothing changes");
}

QTEST_GUILESS_MAIN(tst_QuietLobby)
#include "tst_quietlobby.moc"
