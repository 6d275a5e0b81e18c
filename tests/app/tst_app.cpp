// The real `tavrin` executable, copied with its own Info.plist into a temporary folder and run
// with its own HOME, against the account, gateway and extension peers: offscreen, or at an X
// display of its own with a window manager where windows are moved.

#include "ExtensionPeerProcess.h"

#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <FileMode.h>
#include <FreePort.h>
#include <ModelFixture.h>
#include <GatewayPeerProcess.h>
#include <PromptingKeyring.h>
#include <ThreadCores.h>
#include <XDesktop.h>

#include <BuildEnvironment.h>
#include <DaxCredentials.h>
#include <DaxLogin.h>
#include <InfoDictionary.h>
#include <Keychain.h>
#include <MachineID.h>
#include <UserDefaults.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

using namespace AppProcess;

Q_DECLARE_METATYPE(PromptingKeyring::Start)

// The cases at an X desktop of their own need its programs (Xvfb, a window manager).
#define SKIP_WITHOUT_AN_X_DESKTOP()                                                                                    \
    if (const QStringList missing = XDesktop::missingPrograms(); !missing.isEmpty())                                   \
    QSKIP(qPrintable(QStringLiteral("no %1 on PATH (scripts/install-deps installs them)").arg(missing.join(", "))))

class tst_App final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startUpLinesInOrder();
    void notReadyBuildStaysOffline_data();
    void notReadyBuildStaysOffline();
    void sigtermEndsTheSessionGracefully();
    void sigtermEndsTheAppUnderAFlood();
    void sigtermStoresTheBalanceHeldBack();
    void goodbyeToGatewaysThatReadLate_data();
    void goodbyeToGatewaysThatReadLate();
    void lostDisplayEndsTheAppInOrder_data();
    void lostDisplayEndsTheAppInOrder();
    void secondStartBringsTheFirstForward();
    void socketOfAKilledInstanceDoesNotStopAStart();
    void unansweredKeyringPromptHoldsNothing_data();
    void unansweredKeyringPromptHoldsNothing();
    void cancelledKeyringPromptAsksOncePerStart();
    void lockedKeyringKeepsTheLoginOfTheStart();
    void keyringLockedAtTheStartIsUnlockedThroughItsPrompt_data();
    void keyringLockedAtTheStartIsUnlockedThroughItsPrompt();
    void slowKeyringAtTheStartIsWaitedFor_data();
    void slowKeyringAtTheStartIsWaitedFor();
    void keyringThatNeverAnswersHoldsNeitherTheStartNorTheEnd_data();
    void keyringThatNeverAnswersHoldsNeitherTheStartNorTheEnd();
    void frozenBusHoldsNeitherTheSessionNorTheEnd();
    void sigtermInTimeWithTheDesktopGone_data();
    void sigtermInTimeWithTheDesktopGone();
    void deadlineExitWritesTheDayLogFirst();
    void deadlineEndsTheAppWhateverTheAllocatorHolds();
    void sigtermOnAStarvedMachineEndsGracefully();
    void overlayKeepsThePlaceTheWindowManagerGaveIt_data();
    void overlayKeepsThePlaceTheWindowManagerGaveIt();
    void overlayStaysReadableHoweverSmallItIsMade_data();
    void overlayStaysReadableHoweverSmallItIsMade();
    void settingsProblemsReachTheDayLog_data();
    void settingsProblemsReachTheDayLog();
    void ownFilesAreTheUsersAlone_data();
    void ownFilesAreTheUsersAlone();

private:
    QHash<QString, QString> readySettings() const;
    bool storeAccountToken();
    // Starts `desktop` and fills `folder` for a logged-in start: the root opens the overlay by itself.
    bool startLoggedInAtADesktop(XDesktop &desktop, QTemporaryDir &folder);
    void startStreaming(QTemporaryDir &folder, QProcess &app, ExtensionPeerProcess &extension,
                        const XDesktop *desktop = nullptr);
    // The ready settings with the gateway as the recognition server.
    QHash<QString, QString> streamingSettings() const;
    // Stores a token of the account peer in `keyring`, where a build of `settings` looks for it.
    bool storeAccountToken(PromptingKeyring &keyring, const QHash<QString, QString> &settings);
    // Whether the gateway peer printed a line starting with `prefix` from line number `from` on,
    // waited for however long it takes: the lines of earlier cases' sessions are never taken
    // for this one's.
    bool gatewaySays(const QString &prefix, qsizetype from)
    {
        return m_gateway.waitForLine(prefix, from, -1).has_value();
    }

    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
};

void tst_App::initTestCase()
{
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start());
    m_loopbackPort = freePort();
}

QHash<QString, QString> tst_App::readySettings() const
{
    return AppProcess::readySettings(m_account.port(), m_loopbackPort);
}

// Day-log lines of the overlay controller acting on a request to turn the overlay on.
static QStringList overlayOnRequests(const QStringList &lines)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("[pip]"))
            && (line.contains(QStringLiteral("打开悬浮窗")) || line.contains(QStringLiteral("暂不启动"))
                || line.contains(QStringLiteral("possible=false"))))
            found << line;
    }
    return found;
}

// The keyring prompter's next line that starts with `prefix`, waited for while `app` runs;
// empty once it has ended without one.
static QString keyringLine(PromptingKeyring &keyring, const QProcess &app, const QString &prefix)
{
    QString line;
    (void)waitWhileRunning(app, [&] { return !(line = keyring.waitFor(prefix, 0)).isEmpty(); });
    return line;
}

// The app's day log, for the message of a step that did not come.
static QByteArray dayLogText(const QTemporaryDir &folder)
{
    return (QStringLiteral("the day log:\n  ") + dayLog(folder).join(QStringLiteral("\n  "))).toUtf8();
}

// Whether `app` ends, waited for however long a loaded machine takes, up to
// PeerProcess::longestWaitMs (its own exit deadline ends it well before).
static bool ended(QProcess &app)
{
    if (app.waitForFinished(PeerProcess::longestWaitMs) || app.state() == QProcess::NotRunning)
        return true;
    qWarning("%s had not ended %d s later", qPrintable(app.program()), PeerProcess::longestWaitMs / 1000);
    return false;
}

static void stopApp(QProcess &app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    app.terminate();
    if (!ended(app))
        AppProcess::stop(app);
}

// SIGTERM, then the app's end: whether it ended gracefully (status 0), not at the exit deadline
// (status 1, "退出超时，强制结束" on its stderr, which is shown).
static bool endsGracefullyOnSigterm(QProcess &app)
{
    app.terminate();
    if (!ended(app))
        return false;
    if (app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0)
        return true;
    qWarning().noquote() << "exit code" << app.exitCode() << app.readAllStandardError();
    return false;
}

// "--platform aa" is the app's launch override: Qt never sees it (else it would look for a
// platform plugin "aa" and abort), and the day log shows the override lines, then the exact
// start-up line, then the keep-alive's line.
void tst_App::startUpLinesInOrder()
{
    QTemporaryDir folder;
    const QHash<QString, QString> settings = readySettings();
    QVERIFY(prepare(folder, settings));
    QProcess app;
    const QString server = QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port());
    const qsizetype from = m_gateway.allLines().size();
    QVERIFY(launch(app, folder, {QStringLiteral("--platform"), QStringLiteral("aa"), QStringLiteral("--server-url"), server}));

    const QString startLine = QStringLiteral("[app] 启动 v2.3.4(56) 环境=apptest 服务器=") + server
        + QStringLiteral(" 平台=aa 开放平台=[aa,hh,wpk,ypk] 登录=需要 手动设置 翻倍倍率=×2→×3→×4(3个节点) "
                         "AA翻倍倍率表=未设置 AI档位=heron");
    QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(QStringLiteral("[keepalive]")).size() >= 1; }));
    // The open list of the overridden server is fetched from it.
    QVERIFY(gatewaySays(QStringLiteral("config "), from));
    QCOMPARE(app.state(), QProcess::Running);
    stopApp(app);
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    const QStringList lines = dayLog(folder);
    const qsizetype server_ = lines.indexOf(QStringLiteral("[settings] 启动参数设置服务器 = ") + server);
    const qsizetype platform = lines.indexOf(QStringLiteral("[settings] 启动参数设置平台 = aa"));
    const qsizetype start = lines.indexOf(startLine);
    qsizetype keepAlive = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("[keepalive] [keepalive] "))) {
            keepAlive = i;
            break;
        }
    }
    QVERIFY2(server_ >= 0 && platform >= 0, qPrintable(lines.join('\n')));
    QVERIFY2(start > server_ && start > platform, qPrintable(lines.join('\n')));
    QVERIFY2(keepAlive == start + 1, qPrintable(lines.join('\n')));
    QCOMPARE(lines.filter(QStringLiteral("[app] 启动 v")).size(), 1);
    // Logged out: the source view came on screen, but the overlay was not requested.
    QVERIFY2(overlayOnRequests(lines).isEmpty(), qPrintable(overlayOnRequests(lines).join('\n')));
}

void tst_App::notReadyBuildStaysOffline_data()
{
    QTest::addColumn<QString>("ready");
    QTest::addColumn<QString>("brand");
    QTest::newRow("lower case, default edition") << "yes" << "";
    QTest::newRow("trailing blank, Vex edition") << "YES " << "vex";
}

void tst_App::notReadyBuildStaysOffline()
{
    QFETCH(QString, ready);
    QFETCH(QString, brand);
    QHash<QString, QString> settings = readySettings();
    settings.insert(QStringLiteral("TavrinEnvironmentReady"), ready);
    settings.insert(QStringLiteral("TavrinBrand"), brand);
    settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
    QTemporaryDir folder;
    QVERIFY(prepare(folder, settings));
    const qsizetype requestsBefore = m_account.requests().size();
    const qsizetype gatewayBefore = m_gateway.allLines().size();

    QProcess app;
    QVERIFY(launch(app, folder, {QStringLiteral("--server-url"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port())},
                   Output::captured));
    // A second start, once the first holds the instance socket, is answered when the first has
    // loaded its screens and runs its event loop: by then a ready build listens, logs and
    // fetches, and SIGTERM ends it in order.
    const QString instanceSocket = runtimeFolder(folder) + QStringLiteral("/Tavrin.instance");
    QVERIFY(waitWhileRunning(app, [&] { return QFileInfo::exists(instanceSocket); }));
    QProcess second;
    QVERIFY(launch(second, folder, {}, Output::silent));
    QVERIFY(ended(second));
    QByteArray errors;
    QVERIFY(waitWhileRunning(app, [&] { return (errors += app.readAllStandardError()).contains("main window brought forward"); }));
    QCOMPARE(app.state(), QProcess::Running);

    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_loopbackPort);
    QVERIFY(!probe.waitForConnected(1000)); // nobody listens on the loopback port
    QCOMPARE(m_account.requests().size(), requestsBefore);
    QCOMPARE(m_gateway.allLines().size(), gatewayBefore);
    QVERIFY(dayLog(folder).filter(QStringLiteral("[app] 启动 v")).isEmpty());
    stopApp(app);
    QCOMPARE(app.exitCode(), 0);
}

// A token the account peer accepts, stored where the app's build looks for it.
bool tst_App::storeAccountToken()
{
    return AppProcess::storeAccountToken(m_account, readySettings(), QStringLiteral("sigterm@example.com"));
}

bool tst_App::startLoggedInAtADesktop(XDesktop &desktop, QTemporaryDir &folder)
{
    if (!desktop.start()) {
        qWarning("%s", qPrintable(desktop.error()));
        return false;
    }
    return storeAccountToken() && prepare(folder, readySettings());
}

// Logged in, the app against the gateway peer, streaming from the extension peer.
void tst_App::startStreaming(QTemporaryDir &folder, QProcess &app, ExtensionPeerProcess &extension,
                             const XDesktop *desktop)
{
    QVERIFY(storeAccountToken());
    QVERIFY(prepare(folder, streamingSettings()));
    QVERIFY(launch(app, folder, {}, Output::discarded, nullptr, desktop));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }));
    const qsizetype from = m_gateway.allLines().size();
    QVERIFY(extension.start(m_loopbackPort));
    QVERIFY(gatewaySays(QStringLiteral("hello ok"), from));
    QVERIFY(gatewaySays(QStringLiteral("frame seq="), from));
}

// SIGTERM while streaming ends the session as the platform's termination does: "broadcast"
// off, "bye" and close 1000 reach the gateway before the process exits.
void tst_App::sigtermEndsTheSessionGracefully()
{
    QVERIFY(storeAccountToken());
    QTemporaryDir folder;
    QVERIFY(prepare(folder, streamingSettings()));
    QProcess app;
    QVERIFY(launch(app, folder, {}));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }));

    // Logged in at launch: the root requests the overlay on by itself.
    QVERIFY(waitWhileRunning(app, [&] { return !overlayOnRequests(dayLog(folder)).isEmpty(); }));

    qsizetype from = m_gateway.allLines().size();
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(m_loopbackPort));
    QVERIFY(gatewaySays(QStringLiteral("hello ok"), from));
    QVERIFY(gatewaySays(QStringLiteral("frame seq="), from));

    from = m_gateway.allLines().size();
    app.terminate(); // SIGTERM
    QVERIFY(gatewaySays(QStringLiteral("broadcast on=false"), from));
    QVERIFY(gatewaySays(QStringLiteral("bye"), from));
    const QString close = m_gateway.waitForLine(QStringLiteral("close code="), from, -1).value_or(QString());
    QVERIFY2(close.startsWith(QStringLiteral("close code=1000")), qPrintable(close));
    QVERIFY(ended(app));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(!dayLog(folder).filter(QStringLiteral("原因=App 退出")).isEmpty());
    KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount);
}

// The balance in the app's defaults; -1 when there is none.
static qint64 storedBalance(const QTemporaryDir &folder)
{
    QFile defaults(defaultsFile(folder));
    if (!defaults.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(defaults.readAll()).object().value(QStringLiteral("tavrin.account.shared.gas")).toInteger(-1);
}

// While the gateway floods the session with 10,000-character HUD messages, garbage and
// balances, SIGTERM still ends the app gracefully, before its exit deadline: "broadcast" off,
// "bye" and close 1000 reach the gateway, and the last balance that arrived is the one stored
// (even when its write was still held back).
void tst_App::sigtermEndsTheAppUnderAFlood()
{
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    startStreaming(folder, app, extension);
    if (QTest::currentTestFailed())
        return;

    const qsizetype flood = m_gateway.allLines().size();
    m_gateway.command(QStringLiteral("flood hud 100000 20 10000"));
    m_gateway.command(QStringLiteral("flood garbage 100000 100 10000"));
    m_gateway.command(QStringLiteral("flood gas 20000 0 7000"));
    const QString gas = m_gateway.waitForLine(QStringLiteral("flood done gas"), flood, -1).value_or(QString());
    QVERIFY(!gas.isEmpty());
    // A status after the balances: once the overlay shows it, the model has the last balance.
    m_gateway.command(QStringLiteral(R"(send {"type":"status","worker":"failed","stage":"","message":"flood-end"})"));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("副=flood-end")).isEmpty(); }));

    // The gateway sends flat out when the signal comes: unread data never resets the connection
    // before the goodbye and the close frame are through.
    const qsizetype from = m_gateway.allLines().size();
    m_gateway.command(QStringLiteral("flood hud 100000000 0 10000"));
    m_gateway.command(QStringLiteral("flood garbage 100000000 0 1000"));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("flood sending hud"), from));
    app.terminate(); // SIGTERM
    QVERIFY(ended(app));
    m_gateway.command(QStringLiteral("flood stop"));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0); // the graceful end, not the deadline
    QVERIFY(m_gateway.waitForLine(QStringLiteral(R"(recv {"on":false,"type":"broadcast"})"), from));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("bye"), from));
    const std::optional<QString> close = m_gateway.waitForLine(QStringLiteral("close code="), from);
    QVERIFY2(close && close->startsWith(QStringLiteral("close code=1000")), qPrintable(close.value_or(QString())));

    QCOMPARE(storedBalance(folder), gas.section(QStringLiteral("last="), 1).toLongLong());
    KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount);
}

void tst_App::goodbyeToGatewaysThatReadLate_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<bool>("goodbyeArrives");

    // One thread that floods the session and reads only while its own writes wait: the
    // closed connection pauses its reads, so the gateway gets to read the goodbye.
    QTest::newRow("writer-first flood") << "writer-first" << true;
    // Far behind the video: the goodbye cannot get through within the close grace, and the
    // day log says so.
    QTest::newRow("slow reader") << "slow 20000" << false;
}

// SIGTERM while a gateway reads late: the app ends gracefully within the exit deadline, the
// goodbye ("broadcast" off, "bye", close 1000) reaches a gateway that reads at all in time, and
// the day log says plainly when it may not have.
void tst_App::goodbyeToGatewaysThatReadLate()
{
    QFETCH(QString, reading);
    QFETCH(bool, goodbyeArrives);
    m_gateway.command(QStringLiteral("read ") + reading);
    const auto normal = qScopeGuard([this] { m_gateway.command(QStringLiteral("read normal")); });
    QVERIFY(storeAccountToken());
    QTemporaryDir folder;
    QVERIFY(prepare(folder, streamingSettings()));
    QProcess app;
    QVERIFY(launch(app, folder, {}));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }));
    const qsizetype started = m_gateway.allLines().size();
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(m_loopbackPort));
    QVERIFY(gatewaySays(QStringLiteral("broadcast on=true"), started));
    if (goodbyeArrives) {
        QVERIFY(gatewaySays(QStringLiteral("frame seq="), started));
        const qsizetype flood = m_gateway.allLines().size();
        m_gateway.command(QStringLiteral("flood hud 100000000 0 8000"));
        m_gateway.command(QStringLiteral("flood gas 100000000 0"));
        QVERIFY(m_gateway.waitForLine(QStringLiteral("flood sending hud"), flood));
    } else {
        // The video fills what lies between the app and the gateway.
        QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("上行积压")).isEmpty(); }));
    }
    const qsizetype from = m_gateway.allLines().size();
    app.terminate(); // SIGTERM
    QVERIFY(ended(app));
    m_gateway.command(QStringLiteral("flood stop"));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    // The graceful end, not the exit deadline (which leaves out the time a loaded machine keeps
    // the app waiting for a core, as a clock on the wall cannot).
    QCOMPARE(app.exitCode(), 0);
    const QStringList lines = dayLog(folder);
    QVERIFY(!lines.filter(QStringLiteral("原因=App 退出 通知服务器=true")).isEmpty());
    if (goodbyeArrives) {
        QVERIFY(m_gateway.waitForLine(QStringLiteral(R"(recv {"on":false,"type":"broadcast"})"), from));
        QVERIFY(m_gateway.waitForLine(QStringLiteral("bye"), from));
        QCOMPARE(m_gateway.waitForLine(QStringLiteral("close code="), from).value_or(QString()),
                 QStringLiteral("close code=1000 reason="));
        QVERIFY(lines.filter(QStringLiteral("告别可能未送达网关")).isEmpty());
    } else {
        QVERIFY2(!lines.filter(QStringLiteral("[uplink/WRN] ⚠️ 告别可能未送达网关")).isEmpty(), qPrintable(lines.join('\n')));
    }
    KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount);
}

// Logging rules that turn Qt's warnings off, where a user or an environment sets them.
enum class WarningsOff { nowhere, inTheEnvironment, inTheUsersConfiguration };
Q_DECLARE_METATYPE(WarningsOff)

void tst_App::lostDisplayEndsTheAppInOrder_data()
{
    QTest::addColumn<bool>("sigtermFirst");
    QTest::addColumn<WarningsOff>("warningsOff");
    QTest::newRow("while streaming") << false << WarningsOff::nowhere;
    QTest::newRow("while streaming, QT_LOGGING_RULES without warnings") << false << WarningsOff::inTheEnvironment;
    QTest::newRow("while streaming, a qtlogging.ini without warnings") << false << WarningsOff::inTheUsersConfiguration;
    QTest::newRow("while it ends after SIGTERM") << true << WarningsOff::nowhere;
}

// The display goes away (its X server killed) while the app streams, or while it ends after
// SIGTERM: the app ends as on SIGTERM, never by a crash, whatever logging rules are in force:
// the session ends with "App 退出" and the goodbye reaches the gateway, and the day log says
// that the display was lost.
void tst_App::lostDisplayEndsTheAppInOrder()
{
    QFETCH(bool, sigtermFirst);
    QFETCH(WarningsOff, warningsOff);
    SKIP_WITHOUT_AN_X_DESKTOP();
    const QByteArray rules = qgetenv("QT_LOGGING_RULES");
    const auto restoreRules = qScopeGuard([rules] { qputenv("QT_LOGGING_RULES", rules); });
    if (warningsOff == WarningsOff::inTheEnvironment)
        qputenv("QT_LOGGING_RULES", "default.warning=false");
    XDesktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QTemporaryDir folder;
    if (warningsOff == WarningsOff::inTheUsersConfiguration) {
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("home/config/QtProject"))));
        QFile ini(folder.filePath(QStringLiteral("home/config/QtProject/qtlogging.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write("[Rules]\n*.warning=false\n") > 0);
    }
    QProcess app;
    ExtensionPeerProcess extension;
    startStreaming(folder, app, extension, &desktop);
    if (QTest::currentTestFailed())
        return;
    const qsizetype from = m_gateway.allLines().size();
    if (sigtermFirst)
        app.terminate();
    desktop.killServer();
    QVERIFY(ended(app));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY(m_gateway.waitForLine(QStringLiteral("bye"), from));
    QCOMPARE(m_gateway.waitForLine(QStringLiteral("close code="), from).value_or(QString()),
             QStringLiteral("close code=1000 reason="));
    const QStringList lines = dayLog(folder);
    QVERIFY(!lines.filter(QStringLiteral("原因=App 退出 通知服务器=true")).isEmpty());
    if (!sigtermFirst) {
        QCOMPARE(app.exitCode(), 1);
        QVERIFY2(lines.contains(QStringLiteral("[app/WRN] 显示连接已断开 → 按退出流程结束")), qPrintable(lines.join('\n')));
    }
    KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount);
}

// The balances the gateway sends are written at most once a second; the one held back when the
// app ends is written as it ends. A balance, a newer one right after it (held back), the
// broadcast stopped, SIGTERM within that second: the newer balance is the one stored.
void tst_App::sigtermStoresTheBalanceHeldBack()
{
    QTemporaryDir folder;
    QProcess app;
    ExtensionPeerProcess extension;
    startStreaming(folder, app, extension);
    if (QTest::currentTestFailed())
        return;

    // A round ends with the broadcast stopped. When the first balance of a round was not written
    // at once, or the newer one no longer held back (a round on a loaded machine may outlast the
    // second), the next broadcast tries again.
    qint64 newer = 0;
    for (int round = 0;; ++round) {
        QVERIFY2(round < 10, "no round ended with the newer balance held back");
        if (round > 0) {
            const qsizetype from = m_gateway.allLines().size();
            QVERIFY(extension.start(m_loopbackPort));
            QVERIFY(gatewaySays(QStringLiteral("hello ok"), from));
            QVERIFY(gatewaySays(QStringLiteral("frame seq="), from));
        }
        const qint64 first = 7000 + 10 * round;
        newer = first + 1;
        const QString marker = QStringLiteral("balance-round-%1").arg(round);
        m_gateway.command(QStringLiteral(R"(send {"type":"gas","gas":%1})").arg(first));
        m_gateway.command(QStringLiteral(R"(send {"type":"gas","gas":%1})").arg(newer));
        // A status after the balances: once the overlay shows it, the model has both.
        m_gateway.command(QStringLiteral(R"(send {"type":"status","worker":"failed","stage":"","message":"%1"})").arg(marker));
        QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("副=") + marker).isEmpty(); }));
        const qsizetype stopped = m_gateway.allLines().size();
        extension.stop();
        QVERIFY(gatewaySays(QStringLiteral("bye"), stopped));
        if (storedBalance(folder) == first)
            break;
    }

    app.terminate(); // SIGTERM
    QVERIFY(ended(app));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(storedBalance(folder), newer);
    KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount);
}

// A second start of the same user tells the running app to bring its window forward and
// leaves at once with a line saying so, before it opens the day log or anything else.
void tst_App::secondStartBringsTheFirstForward()
{
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    QProcess first;
    QVERIFY(launch(first, folder, {}, Output::captured));
    QVERIFY(waitWhileRunning(first, [&] { return !dayLog(folder).filter(QStringLiteral("[keepalive]")).isEmpty(); }));

    QProcess second;
    QVERIFY(launch(second, folder, {}, Output::captured));
    QVERIFY(ended(second));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()), QStringLiteral("Tavrin 已在运行：已把它的窗口调到前面\n"));

    QByteArray firstErrors;
    QVERIFY(waitWhileRunning(first, [&] { return (firstErrors += first.readAllStandardError()).contains("main window brought forward"); }));
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(dayLog(folder).filter(QStringLiteral("[app] 启动 v")).size(), 1);
    stopApp(first);
    QCOMPARE(first.exitCode(), 0);
}

// A killed instance leaves its socket behind; the next start finds nobody answering there, runs
// and takes the socket over, so the start after it finds it.
void tst_App::socketOfAKilledInstanceDoesNotStopAStart()
{
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    QProcess killed;
    QVERIFY(launch(killed, folder, {}));
    QVERIFY(waitWhileRunning(killed, [&] { return !dayLog(folder).filter(QStringLiteral("[keepalive]")).isEmpty(); }));
    killed.kill();
    QVERIFY(ended(killed));
    QVERIFY(QFileInfo::exists(runtimeFolder(folder) + QStringLiteral("/Tavrin.instance")));

    QProcess next;
    QVERIFY(launch(next, folder, {}));
    QVERIFY(waitWhileRunning(next, [&] { return dayLog(folder).filter(QStringLiteral("[app] 启动 v")).size() == 2; }));
    QCOMPARE(next.state(), QProcess::Running);
    QProcess third;
    QVERIFY(launch(third, folder, {}));
    QVERIFY(ended(third));
    QCOMPARE(third.exitCode(), 0);
    QCOMPARE(next.state(), QProcess::Running);
    stopApp(next);
    QCOMPARE(next.exitCode(), 0);
}

// The overlay's last frame as the day log has it ("[pip] 悬浮窗 idle 「等待开始录屏」(本机)").
static QString lastOverlayFrame(const QTemporaryDir &folder)
{
    const QStringList frames = dayLog(folder).filter(QStringLiteral("] 悬浮窗 "));
    return frames.isEmpty() ? QString() : frames.last();
}

static const QString loggedInFrame = QStringLiteral("「等待开始录屏」");
static const QString loggedOutFrame = QStringLiteral("「请先登录」");
static const QString loginGoesOnLine = QStringLiteral(",读到登录凭证 → 登录有效");
static const QString answeredLateLine = QStringLiteral("[app] 钥匙串恢复应答,读到登录凭证 → 登录有效");
static const QString anyUnlockLine = QStringLiteral("[app] 钥匙串已解锁");

static const QString keyringSilentLine = QStringLiteral("[app/WRN] 钥匙串 %1 ms 未应答").arg(Secrets::callTimeoutMs);

static const QString machineIDFallbackLine =
    QStringLiteral("[ws] machine_id 写 keychain 失败 → 退 UserDefaults(稳定性下降,但不会每次都变)");

// A first desktop login: the keyring must ask the user before it can store, and the prompt stays
// unanswered. The window comes up (the root starts the model) while the prompt is open, and
// SIGTERM still ends the app gracefully, dismissing the prompt; the machine id falls back to the
// defaults. When the keyring hangs, so that even the dismissal waits, the end lets go of the
// store in time.
void tst_App::unansweredKeyringPromptHoldsNothing_data()
{
    QTest::addColumn<bool>("keyringHangs");
    QTest::newRow("prompt open") << false;
    QTest::newRow("the keyring hangs") << true;
}

void tst_App::unansweredKeyringPromptHoldsNothing()
{
    QFETCH(bool, keyringHangs);
    PromptingKeyring keyring(PromptingKeyring::Answer::never);
    QVERIFY(keyring.start());
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::captured, &keyring));
    QCOMPARE(keyringLine(keyring, app, QStringLiteral("prompt ")), QStringLiteral("prompt password Choose password for new keyring"));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[app] 启动 v")).isEmpty(); }));
    QCOMPARE(keyring.waitFor(QStringLiteral("stopped"), 0), QString()); // the prompt is still open
    if (keyringHangs) {
        // Once the start is through (its window brought forward for a second start), the main
        // thread makes no keychain call before the end.
        QProcess second;
        QVERIFY(launch(second, folder, {}, Output::silent, &keyring));
        QVERIFY(ended(second));
        QByteArray errors;
        QVERIFY(waitWhileRunning(app, [&] { return (errors += app.readAllStandardError()).contains("main window brought forward"); }));
        keyring.freezeKeyring();
    }

    QVERIFY(endsGracefullyOnSigterm(app));
    if (keyringHangs)
        return; // the store never ended
    QCOMPARE(keyring.waitFor(QStringLiteral("stopped"), -1), QStringLiteral("stopped")); // once the keyring sees its caller gone
    QCOMPARE(dayLog(folder).filter(machineIDFallbackLine).size(), 1);
}

// The user cancels the prompt: asked once in the start, the machine id falls back to the user
// defaults; the next start reads it there and asks nothing.
void tst_App::cancelledKeyringPromptAsksOncePerStart()
{
    PromptingKeyring keyring(PromptingKeyring::Answer::cancel);
    QVERIFY(keyring.start());
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    for (int start = 1; start <= 2; ++start) {
        QProcess app;
        QVERIFY(launch(app, folder, {}, Output::discarded, &keyring));
        QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(QStringLiteral("[app] 启动 v")).size() == start; }));
        if (start == 1)
            QVERIFY(!keyringLine(keyring, app, QStringLiteral("cancelled")).isEmpty());
        QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(machineIDFallbackLine).size() == 1; }));
        QCOMPARE(app.state(), QProcess::Running);
        stopApp(app);
        QCOMPARE(app.exitCode(), 0);
        // The whole run has passed and the keyring has answered a later call: a prompt the app
        // asked for has been shown by now.
        (void)keyring.lookup(MachineID::service(), QStringLiteral("v1"));
        QCOMPARE(keyring.prompts().size(), 1);
    }
}

QHash<QString, QString> tst_App::streamingSettings() const
{
    QHash<QString, QString> settings = readySettings();
    settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
    return settings;
}

bool tst_App::storeAccountToken(PromptingKeyring &keyring, const QHash<QString, QString> &settings)
{
    const std::optional<QString> token = accountToken(m_account, settings, QStringLiteral("locked@example.com"));
    return token
        && keyring.store(BuildEnvironment::keychainService(QStringLiteral("wstoken")), DaxTokenStore::sharedAccount,
                         token->toUtf8());
}

// The desktop locks the login keyring after start-up (idle, screen lock): the token read at
// the start still opens the next session. A logout while it is locked leaves no login behind,
// also when the next start finds the keyring unlocked again.
void tst_App::lockedKeyringKeepsTheLoginOfTheStart()
{
    PromptingKeyring keyring(PromptingKeyring::Answer::cancel, PromptingKeyring::Start::unlockedLogin);
    QVERIFY(keyring.start());
    const QHash<QString, QString> settings = streamingSettings();
    QVERIFY(storeAccountToken(keyring, settings));
    const QString service = BuildEnvironment::keychainService(QStringLiteral("wstoken"));
    const std::optional<QByteArray> token = keyring.lookup(service, DaxTokenStore::sharedAccount);
    QVERIFY(token && !token->isEmpty());
    QTemporaryDir folder;
    QVERIFY(prepare(folder, settings));
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::discarded, &keyring));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("登录=有效")).isEmpty(); }));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }));

    QVERIFY(keyring.lockDefaultKeyring());
    const qsizetype from = m_gateway.allLines().size();
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(m_loopbackPort));
    const std::optional<QString> hello = m_gateway.waitForLine(QStringLiteral("recv {"), from);
    QVERIFY2(hello && hello->contains(QString::fromUtf8(*token)), qPrintable(hello.value_or(QString())));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("hello ok"), from));
    QCOMPARE(dayLog(folder).filter(QStringLiteral("需要重新登录")), QStringList());

    // Logged out while the keyring is locked: the gateway says the login is no longer valid.
    m_gateway.command(QStringLiteral(R"(send {"type":"auth_required","message":"locked-logout"})"));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("账号凭证及旧平台槽已清除")).isEmpty(); }));
    extension.stop();
    stopApp(app);
    QCOMPARE(app.exitCode(), 0);

    // The next desktop login unlocks the keyring: the next start is logged out and the token goes.
    QVERIFY(keyring.restartKeyring());
    QVERIFY(launch(app, folder, {}, Output::discarded, &keyring));
    QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(QStringLiteral("[app] 启动 v")).size() == 2; }));
    QVERIFY2(dayLog(folder).filter(QStringLiteral("[app] 启动 v")).last().contains(QStringLiteral("登录=需要")),
             qPrintable(dayLog(folder).filter(QStringLiteral("[app] 启动 v")).last()));
    QCOMPARE(keyring.lookup(service, DaxTokenStore::sharedAccount), std::nullopt);
    stopApp(app);
    QCOMPARE(app.exitCode(), 0);
}

// The login keyring is locked before the start: the app starts logged out and the keyring asks
// the user to unlock it, once. The user types the password: the app reads the token and goes on
// to the lobby and the profile by itself. The user cancels: the app stays at the login screen.
void tst_App::keyringLockedAtTheStartIsUnlockedThroughItsPrompt_data()
{
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("the user types the password") << true;
    QTest::newRow("the user cancels") << false;
}

void tst_App::keyringLockedAtTheStartIsUnlockedThroughItsPrompt()
{
    QFETCH(bool, unlocked);
    PromptingKeyring keyring(unlocked ? PromptingKeyring::Answer::password : PromptingKeyring::Answer::cancel,
                             PromptingKeyring::Start::unlockedLogin);
    QVERIFY(keyring.start());
    const QHash<QString, QString> settings = readySettings();
    QVERIFY(storeAccountToken(keyring, settings));
    QVERIFY(keyring.lockDefaultKeyring());
    QTemporaryDir folder;
    QVERIFY(prepare(folder, settings));
    const qsizetype from = m_account.lines().size();
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::discarded, &keyring));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[app] 启动 v")).isEmpty(); }));
    QVERIFY(dayLog(folder).filter(QStringLiteral("[app] 启动 v")).first().contains(QStringLiteral("登录=需要")));
    QCOMPARE(keyringLine(keyring, app, QStringLiteral("prompt ")).section(QLatin1Char(' '), 0, 1), QStringLiteral("prompt password"));
    const auto profileRequests = [&] {
        return m_account.lines().mid(from).filter(QStringLiteral("\"endpoint\":\"info\"")).size();
    };
    if (unlocked) {
        QVERIFY(!keyringLine(keyring, app, QStringLiteral("answered")).isEmpty());
        // However the login screen's refresh and the end of the unlock fall, the login goes on
        // once: the profile of the stored token is fetched and the overlay shows the logged-in frame.
        QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(loginGoesOnLine).size() == 1; }));
        QVERIFY(waitWhileRunning(app, [&] { return profileRequests() == 1; }));
        QVERIFY(waitWhileRunning(app, [&] { return lastOverlayFrame(folder).contains(loggedInFrame); }));
    } else {
        QVERIFY(!keyringLine(keyring, app, QStringLiteral("cancelled")).isEmpty());
        QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(machineIDFallbackLine).size() == 1; }));
        QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(QStringLiteral("[app] 钥匙串仍锁定")).size() == 1; }));
        QVERIFY2(lastOverlayFrame(folder).contains(loggedOutFrame), qPrintable(lastOverlayFrame(folder)));
    }
    stopApp(app);
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(keyring.prompts().size(), 1);
    // A cancelled prompt unlocked nothing: no line says it did. (A keyring too slow to answer the
    // start's read at once is told as answering late.)
    QCOMPARE(dayLog(folder).filter(loginGoesOnLine).size(), unlocked ? 1 : 0);
    if (!unlocked)
        QCOMPARE(dayLog(folder).filter(anyUnlockLine).size(), 0);
    QCOMPARE(profileRequests(), unlocked ? 1 : 0);
}

void tst_App::slowKeyringAtTheStartIsWaitedFor_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("unlocked") << false;
    QTest::newRow("locked, the user types the password") << true;
}

// The keyring daemon is stopped (SIGSTOP) from before the launch until the start has given up on
// it, then goes on (SIGCONT): its answers are not lost. The token it holds logs the user in, with
// the profile fetched and the logged-in frame on the overlay; the machine id the start kept in
// the user defaults goes into the keyring. A locked keyring asks once to be unlocked first.
void tst_App::slowKeyringAtTheStartIsWaitedFor()
{
    QFETCH(bool, locked);
    PromptingKeyring keyring(PromptingKeyring::Answer::password, PromptingKeyring::Start::unlockedLogin);
    QVERIFY(keyring.start());
    const QHash<QString, QString> settings = readySettings();
    QVERIFY(storeAccountToken(keyring, settings));
    if (locked)
        QVERIFY(keyring.lockDefaultKeyring());
    QTemporaryDir folder;
    QVERIFY(prepare(folder, settings));
    const qsizetype from = m_account.lines().size();
    keyring.freezeKeyring();
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::discarded, &keyring));
    // The start went on without the keyring: logged out, the machine id in the defaults.
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback] 已监听 127.0.0.1:%1").arg(m_loopbackPort)).isEmpty(); }));
    QVERIFY(dayLog(folder).filter(QStringLiteral("[app] 启动 v")).first().contains(QStringLiteral("登录=需要")));
    QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(machineIDFallbackLine).size() == 1; }));
    const std::optional<QString> keptID = UserDefaults(defaultsFile(folder)).string(MachineID::service());
    QVERIFY(keptID && keptID->size() == 64);

    keyring.thawKeyring();
    // An unlocked keyring was only silent: the line says it answered, and nothing of an unlock.
    const QString loginLine = locked ? loginGoesOnLine : answeredLateLine;
    QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(loginLine).size() == 1; }));
    if (!locked)
        QCOMPARE(dayLog(folder).filter(anyUnlockLine).size(), 0);
    QVERIFY(waitWhileRunning(app, [&] { return !m_account.lines().mid(from).filter(QStringLiteral("\"endpoint\":\"info\"")).isEmpty(); }));
    QVERIFY(waitWhileRunning(app, [&] { return lastOverlayFrame(folder).contains(loggedInFrame); }));
    QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(QStringLiteral("[ws] 钥匙串恢复应答 → machine_id 已写入 keychain")).size() == 1; }));
    QCOMPARE(keyring.lookup(MachineID::service(), QStringLiteral("v1")), std::optional(keptID->toUtf8()));
    stopApp(app);
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(keyring.prompts().size(), locked ? 1 : 0);
}

void tst_App::keyringThatNeverAnswersHoldsNeitherTheStartNorTheEnd_data()
{
    QTest::addColumn<PromptingKeyring::Start>("start");
    QTest::newRow("an owner that never answers") << PromptingKeyring::Start::silentService;
    QTest::newRow("a program the bus starts that never takes the name") << PromptingKeyring::Start::activatableService;
}

// The Secret Service never answers: its name belongs to a program that takes every call and
// answers none, or the bus starts a program for it that never takes it. The start waits for it
// once, for one call's bound, and then listens on its loopback port, logged out (no profile
// request, the logged-out frame on the overlay); SIGTERM ends it gracefully without waiting
// for it again. (bench_keyring measures how soon it listens.)
void tst_App::keyringThatNeverAnswersHoldsNeitherTheStartNorTheEnd()
{
    QFETCH(PromptingKeyring::Start, start);
    PromptingKeyring keyring(PromptingKeyring::Answer::never, start);
    QVERIFY(keyring.start());
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    const qsizetype from = m_account.lines().size();
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::captured, &keyring));
    const QString listening = QStringLiteral("[loopback] 已监听 127.0.0.1:%1").arg(m_loopbackPort);
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(listening).isEmpty(); }));
    // The start gave up on the keyring once, within one call's bound, before it listened.
    const QStringList started = dayLog(folder);
    QCOMPARE(started.filter(keyringSilentLine).size(), 1);
    const auto lineOf = [&started](const QString &prefix) {
        return std::find_if(started.begin(), started.end(), [&](const QString &line) { return line.startsWith(prefix); });
    };
    QVERIFY(lineOf(keyringSilentLine) < lineOf(listening));
    QVERIFY(start == PromptingKeyring::Start::silentService ? keyring.silentServiceCalls() > 0
                                                            : keyring.activatedServiceRuns());
    QVERIFY(waitWhileRunning(app, [&] { return dayLog(folder).filter(machineIDFallbackLine).size() == 1; }));
    QVERIFY(waitWhileRunning(app, [&] { return lastOverlayFrame(folder).contains(loggedOutFrame); }));
    QVERIFY(dayLog(folder).filter(QStringLiteral("[app] 启动 v")).first().contains(QStringLiteral("登录=需要")));

    QVERIFY(endsGracefullyOnSigterm(app));
    QCOMPARE(dayLog(folder).filter(keyringSilentLine).size(), 1); // the end waited for it no more
    QCOMPARE(m_account.lines().mid(from).filter(QStringLiteral("\"endpoint\":\"info\"")).size(), 0);
}

// The session bus stops answering (SIGSTOP) while the app runs logged in; then a broadcast
// starts: its session opens with the token read at the start (the one read of it that meets the
// silent bus waits once, bounded), and SIGTERM ends the app gracefully, the goodbye included.
void tst_App::frozenBusHoldsNeitherTheSessionNorTheEnd()
{
    PromptingKeyring keyring(PromptingKeyring::Answer::cancel, PromptingKeyring::Start::unlockedLogin);
    QVERIFY(keyring.start());
    const QHash<QString, QString> settings = streamingSettings();
    QVERIFY(storeAccountToken(keyring, settings));
    QTemporaryDir folder;
    QVERIFY(prepare(folder, settings));
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::captured, &keyring));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }));
    QVERIFY(waitWhileRunning(app, [&] { return lastOverlayFrame(folder).contains(loggedInFrame); }));

    QVERIFY(keyring.freezeBus());
    qsizetype from = m_gateway.allLines().size();
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(m_loopbackPort));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("hello ok"), from, -1));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("frame seq="), from, -1));

    from = m_gateway.allLines().size();
    QVERIFY(endsGracefullyOnSigterm(app));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("bye"), from));
}

void tst_App::sigtermInTimeWithTheDesktopGone_data()
{
    QTest::addColumn<bool>("bus");
    QTest::newRow("session bus killed") << true;
    QTest::newRow("window manager killed") << false;
}

// The desktop session's bus (the keyring's and the accessibility bus's way in) or its window
// manager dies while the app streams at its X display; SIGTERM then still ends the app
// gracefully: the goodbye reaches the gateway and the process ends with status 0, not at the
// exit deadline.
void tst_App::sigtermInTimeWithTheDesktopGone()
{
    QFETCH(bool, bus);
    SKIP_WITHOUT_AN_X_DESKTOP();
    PromptingKeyring keyring(PromptingKeyring::Answer::cancel, PromptingKeyring::Start::unlockedLogin);
    QVERIFY(keyring.start());
    XDesktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    const QHash<QString, QString> settings = streamingSettings();
    QVERIFY(storeAccountToken(keyring, settings));
    QTemporaryDir folder;
    QVERIFY(prepare(folder, settings));
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::captured, &keyring, &desktop));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }));
    qsizetype from = m_gateway.allLines().size();
    ExtensionPeerProcess extension;
    QVERIFY(extension.start(m_loopbackPort));
    QVERIFY(gatewaySays(QStringLiteral("hello ok"), from));
    QVERIFY(gatewaySays(QStringLiteral("frame seq="), from));

    from = m_gateway.allLines().size();
    if (bus)
        keyring.killBus();
    else
        desktop.killWindowManager();
    QVERIFY(endsGracefullyOnSigterm(app));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("bye"), from));
    QCOMPARE(m_gateway.waitForLine(QStringLiteral("close code="), from).value_or(QString()),
             QStringLiteral("close code=1000 reason="));
}

// Stops the main thread of process `pid` where it is, as a call that never returns would hold
// it; its other threads run on.
static bool holdMainThread(qint64 pid)
{
    const pid_t main = pid_t(pid); // the main thread's id is the process's
    int status = 0;
    return ::ptrace(PTRACE_SEIZE, main, nullptr, nullptr) == 0 && ::ptrace(PTRACE_INTERRUPT, main, nullptr, nullptr) == 0
        && ::waitpid(main, &status, __WALL) == main && WIFSTOPPED(status);
}

// Something holds the main thread when the app is told to end: the exit deadline ends the
// process, once the day log holds every line before it.
void tst_App::deadlineExitWritesTheDayLogFirst()
{
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::captured));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[keepalive]")).isEmpty(); }));
    QVERIFY(holdMainThread(app.processId()));
    const QStringList before = dayLog(folder);
    app.terminate(); // SIGTERM
    QVERIFY(ended(app));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    QVERIFY(app.readAllStandardError().contains("退出超时，强制结束"));
    const QStringList lines = dayLog(folder);
    QCOMPARE(lines.mid(0, before.size()), before);
    QCOMPARE(lines.last(), QStringLiteral("[app/WRN] 退出超时，强制结束"));
}

// The allocator held for good when the app is told to end (a preloaded library blocks every
// allocation from SIGUSR2 on, as a thread stuck inside malloc() holds its lock): the exit
// deadline still ends the process, with its line on stderr and last in the day log.
void tst_App::deadlineEndsTheAppWhateverTheAllocatorHolds()
{
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    const QByteArray preload = qgetenv("LD_PRELOAD");
    const auto restorePreload = qScopeGuard([preload] { qputenv("LD_PRELOAD", preload); });
    qputenv("LD_PRELOAD", TAVRIN_HEAP_FREEZE);
    QProcess app;
    const auto stop = qScopeGuard([&app] {
        app.kill();
        app.waitForFinished(5000);
    });
    QVERIFY(launch(app, folder, {}, Output::captured));
    qputenv("LD_PRELOAD", preload);
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }));
    ::kill(pid_t(app.processId()), SIGUSR2);
    QByteArray stderrText;
    QVERIFY(waitWhileRunning(app, [&] { return (stderrText += app.readAllStandardError()).contains("heap frozen"); }));
    app.terminate(); // SIGTERM
    QVERIFY(ended(app)); // an app that the held allocator keeps running fails here, named
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    QVERIFY((stderrText + app.readAllStandardError()).contains("退出超时，强制结束"));
    QCOMPARE(dayLog(folder).last(), QStringLiteral("[app/WRN] 退出超时，强制结束"));
}

// Programs that only spin, all on one core: a thread placed there with them gets a small share
// of it, as on a machine far busier than its cores.
class BusyCore
{
public:
    BusyCore(int core, int spinners) : m_core(core)
    {
        for (int i = 0; i < spinners; ++i) {
            auto spinner = std::make_unique<QProcess>();
            spinner->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (spinner->waitForStarted(-1))
                keepProcessOnCore(spinner->processId(), core);
            m_spinners.push_back(std::move(spinner));
        }
    }
    ~BusyCore()
    {
        for (const auto &spinner : m_spinners) {
            spinner->kill();
            spinner->waitForFinished(-1);
        }
    }
    int core() const { return m_core; }

private:
    int m_core;
    std::vector<std::unique_ptr<QProcess>> m_spinners;
};

// The machine is so busy that the app gets a small share of one core: an ordinary SIGTERM
// (logged out, no session) takes many times longer to end the app there, and it still ends
// gracefully (status 0), not at the exit deadline, which counts only the time the app is given.
void tst_App::sigtermOnAStarvedMachineEndsGracefully()
{
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::captured));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[loopback]")).isEmpty(); }));
    BusyCore busy(allowedCores().constFirst(), 48);
    QVERIFY(keepProcessOnCore(app.processId(), busy.core()));
    QVERIFY(endsGracefullyOnSigterm(app));
    QVERIFY(dayLog(folder).filter(QStringLiteral("退出超时")).isEmpty());
}

void tst_App::overlayKeepsThePlaceTheWindowManagerGaveIt_data()
{
    QTest::addColumn<bool>("closeMainWindow");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("main window closed") << true;
}

// The window manager resizes the overlay (to another aspect ratio than its content's, as a
// tiling rule may) and moves it, never through the app's own handlers; the app is ended right
// after the move, before that place has settled, by SIGTERM or by closing its main window at
// the window manager. The next start on the same HOME opens the overlay at that size and place.
void tst_App::overlayKeepsThePlaceTheWindowManagerGaveIt()
{
    QFETCH(bool, closeMainWindow);
    SKIP_WITHOUT_AN_X_DESKTOP();
    XDesktop desktop;
    QTemporaryDir folder;
    QVERIFY(startLoggedInAtADesktop(desktop, folder));
    const auto xdotool = [&](const QStringList &args) { return desktop.xdotool(args).has_value(); };
    const QString overlayTitle = QStringLiteral("Tavrin HUD");

    QProcess app;
    QVERIFY(launch(app, folder, {}, Output::discarded, nullptr, &desktop));
    QString overlay;
    QVERIFY(waitWhileRunning(app, [&] { return !(overlay = desktop.shownWindow(overlayTitle)).isEmpty(); }));
    QTRY_COMPARE(desktop.geometry(overlay).size(), QSize(400, 300));

    QVERIFY(xdotool({"windowsize", "--sync", overlay, "330", "200"}));
    QTRY_COMPARE(desktop.geometry(overlay).size(), QSize(330, 200));
    // The app has laid the overlay out at that size.
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[pip] 悬浮窗实际尺寸 330×200 pt")).isEmpty(); }));
    const QRect left(180, 140, 330, 200);
    QVERIFY(xdotool({"windowmove", "--sync", overlay, "180", "140"}));
    QTRY_COMPARE(desktop.geometry(overlay), left);
    // Ended at once, before that place has settled.
    if (closeMainWindow) {
        const QString main = desktop.shownWindow(QStringLiteral("Tavrin"));
        QVERIFY(!main.isEmpty());
        QVERIFY(xdotool({"windowactivate", "--sync", main}));
        QVERIFY(xdotool({"key", "alt+F4"}));
    } else {
        app.terminate();
    }
    QVERIFY(ended(app));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    QProcess again;
    QVERIFY(launch(again, folder, {}, Output::discarded, nullptr, &desktop));
    QVERIFY(waitWhileRunning(again, [&] { return !(overlay = desktop.shownWindow(overlayTitle)).isEmpty(); }));
    QTRY_COMPARE(desktop.geometry(overlay), left);
    stopApp(again);
    KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount);
}

void tst_App::overlayStaysReadableHoweverSmallItIsMade_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<bool>("keptByAnEarlierVersion");
    QTest::addColumn<QSize>("ends"); // 50 x 40 with each side within the layout's limits
    QTest::newRow("block, shrunk by the window manager") << "wpk" << QSize(400, 300) << false << QSize(120, 90);
    QTest::newRow("strip, shrunk by the window manager") << "ypk" << QSize(420, 35) << false << QSize(336, 40);
    QTest::newRow("block, kept at that size") << "wpk" << QSize(400, 300) << true << QSize(120, 90);
    QTest::newRow("strip, kept at that size") << "ypk" << QSize(420, 35) << true << QSize(336, 40);
}

// The window manager shrinks the overlay to 50 x 40, far below its layout's smallest size (as
// `xdotool windowsize` does, never through the app's own handlers), or an earlier version kept
// that size: the overlay ends at the layout's smallest size in either direction, the day log
// never reports the smaller one, and the next start opens there.
void tst_App::overlayStaysReadableHoweverSmallItIsMade()
{
    QFETCH(QString, platform);
    QFETCH(QSize, preferred);
    QFETCH(bool, keptByAnEarlierVersion);
    QFETCH(QSize, ends);
    SKIP_WITHOUT_AN_X_DESKTOP();
    XDesktop desktop;
    QTemporaryDir folder;
    QVERIFY(startLoggedInAtADesktop(desktop, folder));
    const QSize shrunk(50, 40);
    if (keptByAnEarlierVersion) {
        const QString placeFile = QFileInfo(defaultsFile(folder)).path() + QStringLiteral("/platform/pip-window.json");
        const QVariantMap place{{"x", 200}, {"y", 150},
                                {"scale", double(shrunk.width()) / preferred.width()},
                                {"heightScale", double(shrunk.height()) / preferred.height()}};
        QVERIFY(UserDefaults(placeFile).set(QStringLiteral("place"), place));
    }
    const QString overlayTitle = QStringLiteral("Tavrin HUD");
    const QStringList arguments{QStringLiteral("--platform"), platform};

    QProcess app;
    QVERIFY(launch(app, folder, arguments, Output::discarded, nullptr, &desktop));
    QString overlay;
    QVERIFY2(waitWhileRunning(app, [&] { return !(overlay = desktop.shownWindow(overlayTitle)).isEmpty(); }),
             dayLogText(folder));
    if (!keptByAnEarlierVersion) {
        QTRY_COMPARE(desktop.geometry(overlay).size(), preferred);
        QVERIFY(desktop.xdotool({QStringLiteral("windowsize"), overlay, QString::number(shrunk.width()),
                                 QString::number(shrunk.height())}));
    }
    QTRY_COMPARE(desktop.geometry(overlay).size(), ends);
    const QString endLine = QStringLiteral("[pip] 悬浮窗实际尺寸 %1×%2 pt").arg(ends.width()).arg(ends.height());
    QTRY_VERIFY(!dayLog(folder).filter(endLine).isEmpty());
    stopApp(app);
    const QString shrunkLine = QStringLiteral("悬浮窗实际尺寸 %1×%2").arg(shrunk.width()).arg(shrunk.height());
    QVERIFY2(dayLog(folder).filter(shrunkLine).isEmpty(), qPrintable(dayLog(folder).filter(shrunkLine).join('\n')));

    QProcess again;
    QVERIFY(launch(again, folder, arguments, Output::discarded, nullptr, &desktop));
    QVERIFY2(waitWhileRunning(again, [&] { return !(overlay = desktop.shownWindow(overlayTitle)).isEmpty(); }),
             dayLogText(folder));
    QTRY_COMPARE(desktop.geometry(overlay).size(), ends);
    stopApp(again);
    KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount);
}

void tst_App::settingsProblemsReachTheDayLog_data()
{
    QTest::addColumn<QByteArray>("content"); // of the settings file; empty: a folder in its place
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QStringList>("told");   // the day log's settings lines begin so; %1 is the file
    const QStringList movedAside{QStringLiteral("[settings/WRN] 设置文件 %1 已损坏,已移到 %1.corrupt-")};
    QTest::newRow("damaged") << QByteArray("{\"tavrin.platform\": \"aa\"") << false << movedAside;
    QTest::newRow("wrong type") << QByteArray("[\"aa\"]") << false << movedAside;
    QTest::newRow("read-only folder") << QByteArray("{\"tavrin.platform\": \"aa\"}") << true
                                      << QStringList{QStringLiteral("[settings/WRN] 无法保存设置文件 %1(")};
    QTest::newRow("folder in its place") << QByteArray() << false
                                         << QStringList{QStringLiteral("[settings/WRN] 无法读取设置文件 %1("),
                                                        QStringLiteral("[settings/WRN] 无法保存设置文件 %1(")};
}

// A damaged settings file moved aside, and settings that cannot be read or kept, are told in
// the day log once per start, the first reads' too; the app starts all the same.
void tst_App::settingsProblemsReachTheDayLog()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readOnlyFolder);
    QFETCH(QStringList, told);
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    const QString settingsFolder = folder.filePath(QStringLiteral("home/config/Tavrin"));
    const QString file = settingsFolder + QStringLiteral("/defaults.json");
    QVERIFY(QDir().mkpath(content.isEmpty() ? file : settingsFolder));
    if (!content.isEmpty()) {
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(content);
    }
    const QFileDevice::Permissions writable = QFile::permissions(settingsFolder);
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(settingsFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto restore = qScopeGuard([&] { QFile::setPermissions(settingsFolder, writable); });

    QProcess app;
    // Run by root, the app leaves root's power over file modes behind, so that a read-only
    // folder is read-only for it as well.
    app.setChildProcessModifier([] {
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    });
    // The override is stored at start: a write the folder must take.
    QVERIFY(launch(app, folder, {QStringLiteral("--server-url"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port())}));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[keepalive]")).isEmpty(); }));
    stopApp(app);
    QCOMPARE(app.exitCode(), 0);

    const QStringList lines = dayLog(folder).filter(QStringLiteral("[settings/WRN]"));
    QCOMPARE(lines.size(), told.size());
    for (qsizetype i = 0; i < told.size(); ++i)
        QVERIFY2(lines[i].startsWith(told[i].arg(file)), qPrintable(lines[i]));
    if (lines.first().contains(QStringLiteral("已移到"))) {
        const QStringList aside = QDir(settingsFolder).entryList({QStringLiteral("defaults.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(lines.first().contains(settingsFolder + QLatin1Char('/') + aside.first() + QLatin1Char(',')),
                 qPrintable(lines.first()));
        QFile kept(settingsFolder + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }
}

void tst_App::ownFilesAreTheUsersAlone_data()
{
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("first start") << false;
    QTest::newRow("files an earlier version left open") << true;
}

// The day logs and the user defaults (the account's address, the machine id's fallback) are
// for the user alone: the app's folders 0700, its files 0600; the folders above stay as they are.
void tst_App::ownFilesAreTheUsersAlone()
{
    QFETCH(bool, leftOpen);
    QTemporaryDir folder;
    QVERIFY(prepare(folder, readySettings()));
    const QString home = folder.filePath(QStringLiteral("home"));
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    if (leftOpen) {
        const QStringList made = {QStringLiteral("config/"), QStringLiteral("config/Tavrin/"),
                                  QStringLiteral("config/Tavrin/defaults.json"), QStringLiteral("data/"),
                                  QStringLiteral("data/Tavrin/"), QStringLiteral("data/Tavrin/diag-%1.log").arg(yesterday)};
        for (const QString &name : made) {
            const QString path = home + QLatin1Char('/') + name;
            const bool isFolder = name.endsWith(QLatin1Char('/'));
            QFile file(path);
            QVERIFY(isFolder ? QDir().mkpath(path) : file.open(QIODevice::WriteOnly));
            file.write(name.endsWith(QLatin1String(".json")) ? "{}\n" : "earlier\n");
            file.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), isFolder ? 0755 : 0644) == 0);
        }
    }

    QProcess app;
    QVERIFY(launch(app, folder, {}));
    QVERIFY(waitWhileRunning(app, [&] { return !dayLog(folder).filter(QStringLiteral("[keepalive]")).isEmpty(); }));
    stopApp(app);
    QCOMPARE(app.exitCode(), 0);

    QStringList entries;
    for (const QString &root : {QStringLiteral("config/Tavrin"), QStringLiteral("data/Tavrin")}) {
        entries << root;
        QDirIterator it(home + QLatin1Char('/') + root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next().mid(home.size() + 1);
    }
    QVERIFY2(entries.contains(QStringLiteral("data/Tavrin/diag.log")), qPrintable(entries.join(' ')));
    QVERIFY2(entries.contains(QStringLiteral("config/Tavrin/defaults.json")), qPrintable(entries.join(' ')));
    if (leftOpen)
        QVERIFY(entries.contains(QStringLiteral("data/Tavrin/diag-%1.log").arg(yesterday)));
    for (const QString &entry : entries) {
        const QString path = home + QLatin1Char('/') + entry;
        const uint expected = QFileInfo(path).isDir() ? 0700 : 0600;
        QVERIFY2(fileMode(path) == expected, qPrintable(QStringLiteral("%1: %2").arg(entry).arg(fileMode(path), 0, 8)));
    }
    // The folders above are not the app's.
    if (leftOpen) {
        QCOMPARE(fileMode(home + QStringLiteral("/config")), 0755u);
        QCOMPARE(fileMode(home + QStringLiteral("/data")), 0755u);
    }
}

QTEST_MAIN(tst_App)
#include "tst_app.moc"
