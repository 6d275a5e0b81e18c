// Both editions of the real app walked by keys with Debian's Orca running, as a blind desktop
// user walks them: the app at an X display of its own, Orca at the same desktop, and what Orca
// says at each step read from its log, against the account, gateway and extension peers.

#include <AccessibleDesktop.h>
#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>
#include <OrcaReader.h>
#include <PeerProcess.h>
#include <TestStep.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace AppProcess;


namespace {
// Tabs a walk may take to reach a control before the step fails.
constexpr int tabsToReach = 40;
} // namespace

class tst_Orca final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loginByKeys_data();
    void loginByKeys();
    void lobbyGamePageAndSheet_data();
    void lobbyGamePageAndSheet();
    void logoutSaysWhy_data();
    void logoutSaysWhy();
    void gamePagePresses_data();
    void gamePagePresses();
    void nodeSheetPresses_data();
    void nodeSheetPresses();
    void exampleSheetFirstOpening_data();
    void exampleSheetFirstOpening();
    void logReportResult();
    void lobbyReviewWhileBroadcasting_data();
    void lobbyReviewWhileBroadcasting();
    void broadcastBannerAndOverlay_data();
    void broadcastBannerAndOverlay();
    void lateReaderKeepsItsKey();

private:
    void addEditions();
    // Starts the app of `brand` (logged in when `address` is given) and waits until Orca is in
    // its window and has said where the app's focus is.
    void start(const QString &brand, const QString &address);
    void stop();
    // Presses `keys` (xdotool's names, apart by blanks) at the focused window.
    void press(const QString &keys);
    // Presses `keys` and waits until Orca says `words`.
    void pressAndHear(const QString &keys, const QString &words);
    // Tabs until Orca says `words` on the element a Tab put the focus on, each Tab waited for
    // until the app told Orca where its focus went and Orca said that element's name.
    void tabTo(const QString &words);
    // Waits until the app told Orca of a focus from focus mark `focusFrom` on and Orca said that
    // element's name from mark `from` on: the mark of what Orca said on it.
    qsizetype hearFocus(qsizetype focusFrom, qsizetype from);
    // Fails unless Orca says `words` from mark `from` on; the failure lists what it said.
    void hear(const QString &words, qsizetype from);
    // How many utterances from mark `from` on hold `words`.
    qsizetype timesSaid(const QString &words, qsizetype from);
    // What Orca said from `from` on, one utterance a line.
    QString said(qsizetype from);

    AccessibleDesktop m_desktop;
    OrcaReader m_orca;
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_app;
};

void tst_Orca::initTestCase()
{
    QStringList missing = AccessibleDesktop::missingPrograms() + OrcaReader::missingPrograms();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no %1 (scripts/install-deps installs them)").arg(missing.join(", "))));
    QVERIFY2(m_desktop.start(QSize(1280, 1000)), qPrintable(m_desktop.error()));
    // Each key of the walk is one press: a Tab repeated by the server while its release is late
    // runs the focus on past the step's control (at a load of 100 it reached 退出登录, and the
    // next Space logged out).
    QVERIFY(m_desktop.x().setKeyRepeat(false));
    m_desktop.useInThisProcess();
    QVERIFY2(m_orca.start(m_desktop.environment()), qPrintable(m_orca.error()));
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start());
    m_loopbackPort = freePort();
}

void tst_Orca::cleanup()
{
    stop();
    if (QTest::currentTestFailed())
        qInfo().noquote() << "Orca's log is kept:" << m_orca.keepLog();
}

void tst_Orca::addEditions()
{
    QTest::addColumn<QString>("brand");
    QTest::newRow("default") << QString();
    QTest::newRow("vex") << QStringLiteral("vex");
}

void tst_Orca::start(const QString &brand, const QString &address)
{
    stop();
    QHash<QString, QString> settings = readySettings(m_account.port(), m_loopbackPort);
    settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
    settings.insert(QStringLiteral("TavrinBrand"), brand);
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(prepareAtDesktop(*m_folder, settings, m_account, m_desktop.keyring(), address));
    const qsizetype from = m_orca.mark();
    const qsizetype focusFrom = m_orca.focusMark();
    m_app = std::make_unique<QProcess>();
    QVERIFY(launch(*m_app, *m_folder, {QStringLiteral("--platform"), QStringLiteral("wpk")}, Output::discarded,
                   &m_desktop.keyring(), &m_desktop.x()));
    // Orca presents the app's window once it is active, and its focused element (before or
    // after the window's name): the first key is pressed once Orca caught up with the app.
    STEP(hearFocus(focusFrom, from));
}

void tst_Orca::stop()
{
    if (m_app)
        AppProcess::stop(*m_app);
    m_app.reset();
    m_folder.reset();
}

void tst_Orca::press(const QString &keys)
{
    QVERIFY(m_desktop.x().xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")}
                                  + keys.split(QLatin1Char(' '))));
}

void tst_Orca::pressAndHear(const QString &keys, const QString &words)
{
    const qsizetype from = m_orca.mark();
    press(keys);
    hear(words, from);
}

void tst_Orca::tabTo(const QString &words)
{
    const qsizetype start = m_orca.mark();
    for (int tab = 0; tab < tabsToReach; ++tab) {
        const qsizetype from = m_orca.mark();
        const qsizetype focusFrom = m_orca.focusMark();
        press(QStringLiteral("Tab"));
        // Orca's words on an earlier focus, late on a loaded machine, are not taken for this
        // one's: the next key goes once Orca said where this one put the focus.
        const qsizetype focused = hearFocus(focusFrom, from);
        if (QTest::currentTestFailed() || m_orca.waitForSpeech(words, focused, 0) >= 0)
            return;
    }
    QFAIL(qPrintable(QStringLiteral("%1 Tabs without \"%2\"; Orca said:\n%3").arg(tabsToReach).arg(words, said(start))));
}

qsizetype tst_Orca::hearFocus(qsizetype focusFrom, qsizetype from)
{
    QString focused;
    qsizetype spoken = -1;
    const bool heard = QTest::qWaitFor([&] {
        focused = m_orca.focusedSince(focusFrom);
        spoken = focused.isNull() ? -1 : m_orca.waitForSpeech(focused, from, 0);
        return spoken >= 0;
    }, OrcaReader::answerGuardMs);
    if (!heard) {
        QTest::qFail(qPrintable(QStringLiteral("Orca never said the focused \"%1\"; it said:\n%2").arg(focused, said(from))),
                     __FILE__, __LINE__);
        return -1;
    }
    qInfo().noquote() << "Orca:" << said(from).replace(QLatin1Char('\n'), QStringLiteral(" | "));
    return spoken;
}

void tst_Orca::hear(const QString &words, qsizetype from)
{
    if (m_orca.waitForSpeech(words, from) < 0)
        QFAIL(qPrintable(QStringLiteral("Orca never said \"%1\"; it said:\n%2").arg(words, said(from))));
    qInfo().noquote() << "Orca:" << said(from).replace(QLatin1Char('\n'), QStringLiteral(" | "));
}

qsizetype tst_Orca::timesSaid(const QString &words, qsizetype from)
{
    const QStringList spoken = m_orca.spokenSince(from);
    return std::count_if(spoken.cbegin(), spoken.cend(), [&](const QString &said) { return said.contains(words); });
}

QString tst_Orca::said(qsizetype from)
{
    return m_orca.spokenSince(from).join(QLatin1Char('\n'));
}

void tst_Orca::loginByKeys_data()
{
    addEditions();
}

// Logged out: the e-mail field, the code sent by Space on 发送验证码, its result announced and
// the focus on the code field, 登录 reached by Tab, and the lobby's games after it.
void tst_Orca::loginByKeys()
{
    QFETCH(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    STEP(start(brand, {}));
    STEP(tabTo(QStringLiteral("邮箱 text")));
    const QString address = QStringLiteral("orca-%1@example.com").arg(vex ? "vex" : "default");
    QVERIFY(m_desktop.x().xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), address}));
    STEP(tabTo(QStringLiteral("发送验证码 push button")));
    const qsizetype mailed = m_account.lines().size();
    const qsizetype sent = m_orca.mark();
    STEP(press(QStringLiteral("space")));
    const std::optional<QString> code = m_account.waitForCode(address, mailed);
    QVERIFY2(code, "Space on 发送验证码 sent no code");
    STEP(hear(QStringLiteral("验证码 text"), sent));
    const QString result = QStringLiteral("notification 验证码已发送至邮箱");
    STEP(hear(result, sent));
    QVERIFY(m_desktop.x().xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), *code}));
    STEP(tabTo(QStringLiteral("登录 push button")));
    QCOMPARE(timesSaid(result, sent), 1);
    STEP(press(QStringLiteral("space")));
    // The lobby of a first login: the games to choose from.
    STEP(tabTo(QStringLiteral("游戏 德州扑克")));
}

void tst_Orca::lobbyGamePageAndSheet_data()
{
    addEditions();
}

// Logged in: the lobby's resume row, its game page, the node sheet opened and closed.
void tst_Orca::lobbyGamePageAndSheet()
{
    QFETCH(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    const QString comma = vex ? QStringLiteral("，") : QStringLiteral(",");
    STEP(start(brand, QStringLiteral("orca@example.com")));
    STEP(tabTo(QStringLiteral("继续上次 德州扑克 WePoker") + comma + QStringLiteral("进入平台页")));
    STEP(press(QStringLiteral("space")));
    const QString nodeRow = QStringLiteral("翻倍倍率") + comma + QStringLiteral("×2 → ×3 → ×4") + comma + QStringLiteral("修改");
    STEP(tabTo(nodeRow));
    STEP(press(QStringLiteral("space")));
    STEP(tabTo(QStringLiteral("完成 push button")));
    STEP(press(QStringLiteral("Escape")));
    STEP(tabTo(nodeRow));
}

void tst_Orca::logoutSaysWhy_data()
{
    addEditions();
}

// 退出登录 by keys: the login screen that comes announces the message the user was sent back
// with, once, as it is shown.
void tst_Orca::logoutSaysWhy()
{
    QFETCH(QString, brand);
    STEP(start(brand, QStringLiteral("leaving@example.com")));
    if (brand == QLatin1String("vex")) {
        STEP(tabTo(QStringLiteral("账号与算力")));
        STEP(press(QStringLiteral("space")));
    }
    STEP(tabTo(QStringLiteral("退出登录 push button")));
    const qsizetype left = m_orca.mark();
    STEP(press(QStringLiteral("space")));
    const QString message = QStringLiteral("notification 已退出登录");
    STEP(hear(message, left));
    QCOMPARE(timesSaid(message, left), 1);
}

void tst_Orca::gamePagePresses_data()
{
    addEditions();
}

// Each press on the game page and its AA sheet says what it did: the platform row and the
// stepper their new labels, 加一行 where the focus is after it.
void tst_Orca::gamePagePresses()
{
    QFETCH(QString, brand);
    const QString comma = brand == QLatin1String("vex") ? QStringLiteral("，") : QStringLiteral(",");
    STEP(start(brand, QStringLiteral("presses@example.com")));
    STEP(tabTo(QStringLiteral("继续上次 德州扑克 WePoker") + comma + QStringLiteral("进入平台页")));
    STEP(press(QStringLiteral("space")));
    STEP(tabTo(QStringLiteral("游戏平台 AaPoker push button")));
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("游戏平台 AaPoker") + comma + QStringLiteral("使用中")));
    STEP(tabTo(QStringLiteral("翻倍倍率表") + comma + QStringLiteral("未设置") + comma + QStringLiteral("修改")));
    STEP(press(QStringLiteral("space")));
    STEP(tabTo(QStringLiteral("增加 持有 2 条")));
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("增加 持有 3 条")));
    // 加一行 hands the focus to the new row, which is then spoken (the default edition; Vex keeps
    // the focus on 加一行 until its page scrolls to a row that takes it).
    if (brand != QLatin1String("vex")) {
        STEP(tabTo(QStringLiteral("加一行")));
        STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("减少 持有 4 条 push button")));
    }
    STEP(press(QStringLiteral("Escape")));
}

void tst_Orca::nodeSheetPresses_data()
{
    addEditions();
}

// A node button says it is chosen, and the error it causes on the next node, which keeps 完成
// from saving, is spoken as it appears.
void tst_Orca::nodeSheetPresses()
{
    QFETCH(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    const QString comma = vex ? QStringLiteral("，") : QStringLiteral(",");
    STEP(start(brand, QStringLiteral("nodes@example.com")));
    STEP(tabTo(QStringLiteral("继续上次 德州扑克 WePoker") + comma + QStringLiteral("进入平台页")));
    STEP(press(QStringLiteral("space")));
    STEP(tabTo(QStringLiteral("翻倍倍率") + comma + QStringLiteral("×2 → ×3 → ×4") + comma + QStringLiteral("修改")));
    STEP(press(QStringLiteral("space")));
    STEP(tabTo(QStringLiteral("第 1 个节点 4 倍 push button")));
    const qsizetype chosen = m_orca.mark();
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("第 1 个节点 4 倍") + comma + QStringLiteral("已选")));
    const QString error = vex ? QStringLiteral("要比第 1 个节点（×4）大，请重选") : QStringLiteral("要比第 1 个节点(×4)大,请重选");
    STEP(hear(error, chosen));
    STEP(press(QStringLiteral("Escape")));
}

void tst_Orca::exampleSheetFirstOpening_data()
{
    addEditions();
}

// The example sheet opened for the first time is spoken, its focus with it, as later openings are.
void tst_Orca::exampleSheetFirstOpening()
{
    QFETCH(QString, brand);
    const QString comma = brand == QLatin1String("vex") ? QStringLiteral("，") : QStringLiteral(",");
    STEP(start(brand, QStringLiteral("example@example.com")));
    STEP(tabTo(QStringLiteral("继续上次 德州扑克 WePoker") + comma + QStringLiteral("进入平台页")));
    STEP(press(QStringLiteral("space")));
    STEP(tabTo(QStringLiteral("查看示例")));
    const qsizetype opened = m_orca.mark();
    const qsizetype focusFrom = m_orca.focusMark();
    STEP(press(QStringLiteral("space")));
    STEP(hear(QStringLiteral("WePoker 牌桌设置示例"), opened));
    STEP(hearFocus(focusFrom, opened));
    QVERIFY2(m_orca.focusedSince(focusFrom) != QStringLiteral("查看示例"), qPrintable(said(opened)));
    STEP(press(QStringLiteral("Escape")));
}

// The default lobby's log report: its result is announced, once, as it comes.
void tst_Orca::logReportResult()
{
    STEP(start(QString(), QStringLiteral("report@example.com")));
    STEP(tabTo(QStringLiteral("请描述问题、出现过程和大概时间")));
    QVERIFY(m_desktop.x().xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("orca")}));
    STEP(tabTo(QStringLiteral("上报日志 push button")));
    const qsizetype sent = m_orca.mark();
    STEP(press(QStringLiteral("space")));
    const QString result = QStringLiteral("已上报,感谢反馈");
    STEP(hear(QStringLiteral("notification ") + result, sent));
    // Once: a Tab after it hears no second announcement.
    STEP(tabTo(QStringLiteral("push button")));
    QCOMPARE(timesSaid(result, sent), 1);
}

void tst_Orca::lobbyReviewWhileBroadcasting_data()
{
    addEditions();
}

// Back on the lobby from the game page where the broadcast began on another platform, Orca's
// flat review of the window (the keypad's plus twice: every line) holds the record row and its
// stop button, as a fresh reader's reading does.
void tst_Orca::lobbyReviewWhileBroadcasting()
{
    QFETCH(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    const QString comma = vex ? QStringLiteral("，") : QStringLiteral(",");
    STEP(start(brand, QStringLiteral("reviewer@example.com")));
    STEP(tabTo(QStringLiteral("继续上次 德州扑克 WePoker") + comma + QStringLiteral("进入平台页")));
    STEP(press(QStringLiteral("space")));
    STEP(tabTo(QStringLiteral("游戏平台 AaPoker push button")));
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("游戏平台 AaPoker") + comma + QStringLiteral("使用中")));
    STEP(tabTo(vex ? QStringLiteral("开始录屏 push button") : QStringLiteral("开始 push button")));
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("开始直播 push button")));
    const qsizetype from = m_gateway.allLines().size();
    STEP(press(QStringLiteral("space")));
    QVERIFY2(m_gateway.waitForLine(QStringLiteral("hello ok"), from, 60000), "the sheet's Space broadcast nothing");
    STEP(tabTo((vex ? QStringLiteral("游戏大厅") : QStringLiteral("返回")) + QStringLiteral(" push button")));
    STEP(press(QStringLiteral("space")));
    const QString recordRow = QStringLiteral("正在录屏 德州扑克 AaPoker") + comma + QStringLiteral("进入平台页");
    STEP(tabTo(QStringLiteral("push button")));
    const qsizetype reviewed = m_orca.mark();
    STEP(press(QStringLiteral("KP_Add KP_Add")));
    // The review's last line: the log report's day; Vex's version under its 日志上报.
    STEP(hear(vex ? QStringLiteral("版本 2.3.4") : QStringLiteral("日志日期"), reviewed));
    const QString review = said(reviewed);
    QVERIFY2(review.contains(recordRow), qPrintable(review));
    QVERIFY2(review.contains(QStringLiteral("停止录屏")), qPrintable(review));
    STEP(tabTo(QStringLiteral("停止录屏")));
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("停止直播 push button")));
    STEP(press(QStringLiteral("space")));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("bye"), from, 60000));
}

void tst_Orca::broadcastBannerAndOverlay_data()
{
    addEditions();
}

// The record button opens the broadcast sheet, announced as a dialog with its text and its
// focused button; the reader's "where am I" (the keypad's Enter) on it starts nothing; Tab and
// Space start the broadcast and the focus returns to the record button; the lock note and the
// gateway's guidance are announced, once each, as they appear, and the focus stays; the
// overlay, entered with F6, speaks each new advice; the sheet again stops the broadcast.
void tst_Orca::broadcastBannerAndOverlay()
{
    QFETCH(QString, brand);
    const QString lockNote = brand == QLatin1String("vex") ? QStringLiteral("录屏识别进行中，暂不能切换游戏。请先停止系统录屏。")
                                                           : QStringLiteral("录屏识别进行中,暂不能切换游戏。请先停止系统录屏。");
    STEP(start(brand, QStringLiteral("broadcaster@example.com")));
    STEP(tabTo(QStringLiteral("开始录屏")));
    const qsizetype opened = m_orca.mark();
    // A dialog with its title and text, then its focused default button.
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("开始直播 push button")));
    STEP(hear(QStringLiteral("屏幕直播 dialog Tavrin"), opened));
    // Orca's "where am I" names the focused button; the sheet stays, nothing started.
    STEP(pressAndHear(QStringLiteral("KP_Enter"), QStringLiteral("开始直播 push button")));
    STEP(pressAndHear(QStringLiteral("Tab"), QStringLiteral("取消 push button")));
    STEP(pressAndHear(QStringLiteral("Tab"), QStringLiteral("开始直播 push button")));
    const qsizetype from = m_gateway.allLines().size();
    const qsizetype back = m_orca.mark();
    STEP(press(QStringLiteral("space")));
    QVERIFY2(m_gateway.waitForLine(QStringLiteral("hello ok"), from, 60000), "the sheet's Space broadcast nothing");
    // Back on the record button, which says what it does now.
    STEP(hear(QStringLiteral("停止录屏 push button"), back));
    STEP(hear(QStringLiteral("notification ") + lockNote, back));
    const qsizetype guided = m_orca.mark();
    m_gateway.command(QStringLiteral(R"(send {"type":"guidance","title":"请调整牌桌","detail":"把桌布换成浅绿"})"));
    STEP(hear(QStringLiteral("notification 请调整牌桌\n把桌布换成浅绿"), guided));

    // The overlay: F6 in, the advice it shows, each new one spoken, F6 back.
    STEP(pressAndHear(QStringLiteral("F6"), QStringLiteral("Tavrin HUD frame")));
    for (const QString &message : {QStringLiteral("orca-check"), QStringLiteral("orca-again")}) {
        const qsizetype advice = m_orca.mark();
        m_gateway.command(QStringLiteral(R"(send {"type":"status","worker":"failed","stage":"","message":"%1"})").arg(message));
        STEP(hear(message, advice));
    }
    STEP(pressAndHear(QStringLiteral("F6"), QStringLiteral("停止录屏 push button")));
    QCOMPARE(timesSaid(lockNote, back), 1);
    QCOMPARE(timesSaid(QStringLiteral("请调整牌桌"), guided), 1);

    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("停止直播 push button")));
    const qsizetype stopped = m_orca.mark();
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("开始录屏 push button")));
    QVERIFY(m_gateway.waitForLine(QStringLiteral("bye"), from, 60000));
    // The closed sheet's button, now offering to start again, is not spoken.
    STEP(tabTo(QStringLiteral("push button")));
    QCOMPARE(timesSaid(QStringLiteral("开始直播"), stopped), 0);
}

// A reader that takes Return for itself and answers 400 ms late, later than Qt's bridge waits:
// Return on the broadcast sheet starts nothing, the sheet stays with its focus.
void tst_Orca::lateReaderKeepsItsKey()
{
    STEP(start(QString(), QStringLiteral("late@example.com")));
    QProcess listener;
    listener.setProcessEnvironment(m_desktop.environment());
    listener.start(QStringLiteral(TAVRIN_TEST_SUPPORT_DIR "/late-key-listener"), {QStringLiteral("Return"), QStringLiteral("400")});
    const auto printed = [&listener](const QByteArray &line) {
        return QTest::qWaitFor([&] { return listener.peek(1 << 16).contains(line); }, 60000);
    };
    QVERIFY2(printed("listening"), "the listener did not register");
    STEP(tabTo(QStringLiteral("开始录屏")));
    STEP(pressAndHear(QStringLiteral("space"), QStringLiteral("开始直播 push button")));
    const qsizetype from = m_gateway.allLines().size();
    STEP(press(QStringLiteral("Return")));
    QVERIFY(printed("consumed Return\nconsumed Return"));
    STEP(pressAndHear(QStringLiteral("Tab"), QStringLiteral("取消 push button")));
    QVERIFY2(!m_gateway.waitForLine(QStringLiteral("hello"), from, 0), "the consumed Return started the broadcast");
    STEP(press(QStringLiteral("Escape")));
    PeerProcess::stopProcess(listener);
}

QTEST_GUILESS_MAIN(tst_Orca)
#include "tst_orca.moc"
