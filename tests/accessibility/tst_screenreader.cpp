// Both editions of the real app as a blind user's screen reader reads them: the app at an X
// display of its own with Qt's accessibility bridge on, its tree read over the desktop's
// accessibility bus (at-spi2-core, through libatspi) from this process, against the account,
// gateway and extension peers. Each screen: its texts readable, no control without a name,
// the labels, headings, combined groups and states the screens give, and a press through the
// accessibility action that does what Space does.

#include <AccessibleDesktop.h>
#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <AtspiReader.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>
#include <ReaderPeerProcess.h>

#include <SettingKeys.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace AppProcess;
using Element = AtspiReader::Element;
using Reading = QList<Element>;

namespace {

const QString mainWindow = QStringLiteral("Tavrin");
const QString overlayWindow = QStringLiteral("Tavrin HUD");
const QString sheetWindow = QStringLiteral("屏幕直播");

// What a screen must read, one element or text each.
struct Expect
{
    enum Kind {
        control,   // a control named exactly so, enabled
        disabled,  // a control named exactly so, reported disabled
        link,      // a link named exactly so
        field,     // an editable text named exactly so
        heading,   // a heading named exactly so
        text,      // words that some element reads
        once,      // words that exactly one element reads (a combined group)
        single,    // words that exactly one element reads as all it says (a field, not its label too)
        combined,  // words read only as part of a larger element (a child of a combined group)
        silent,    // words that no element reads (hidden, or behind a sheet)
    };
    Kind kind;
    QString words;
};

bool isControl(const Element &element)
{
    static const QStringList roles = {"push button", "toggle button", "check box", "radio button", "link",
                                      "combo box", "menu item", "spin button", "slider", "page tab"};
    return roles.contains(element.role);
}

qsizetype countReading(const Reading &reading, const QString &words)
{
    return std::count_if(reading.begin(), reading.end(),
                         [&](const Element &element) { return element.spoken().contains(words); });
}

// What the reading gets wrong against `expected` and the rules every screen keeps: no control,
// field or heading without a name. A line each; empty when all is well.
QStringList faults(const Reading &reading, const QList<Expect> &expected)
{
    QStringList found;
    for (const Element &element : reading) {
        if ((isControl(element) || element.editable || element.role == QLatin1String("heading"))
            && element.spoken().trimmed().isEmpty())
            found << QStringLiteral("nameless: ") + element.line();
    }
    for (const Expect &expect : expected) {
        const auto named = [&](auto &&also) {
            return std::any_of(reading.begin(), reading.end(), [&](const Element &element) {
                return element.name == expect.words && also(element);
            });
        };
        bool ok = false;
        QString what;
        switch (expect.kind) {
        case Expect::control:
            ok = named([](const Element &e) { return isControl(e) && e.enabled; });
            what = QStringLiteral("no enabled control");
            break;
        case Expect::disabled:
            ok = named([](const Element &e) { return isControl(e) && !e.enabled; });
            what = QStringLiteral("no disabled control");
            break;
        case Expect::link:
            ok = named([](const Element &e) { return e.role == QLatin1String("link"); });
            what = QStringLiteral("no link");
            break;
        case Expect::field:
            ok = named([](const Element &e) { return e.editable && e.focusable; });
            what = QStringLiteral("no focusable editable text");
            break;
        case Expect::heading:
            ok = named([](const Element &e) { return e.role == QLatin1String("heading"); });
            what = QStringLiteral("no heading");
            break;
        case Expect::text:
            ok = countReading(reading, expect.words) > 0;
            what = QStringLiteral("nothing reads");
            break;
        case Expect::once:
            ok = countReading(reading, expect.words) == 1;
            what = QStringLiteral("not read exactly once (%1 times):").arg(countReading(reading, expect.words));
            break;
        case Expect::single:
            ok = std::count_if(reading.begin(), reading.end(),
                               [&](const Element &e) { return e.spoken() == expect.words; }) == 1;
            what = QStringLiteral("not read alone exactly once:");
            break;
        case Expect::combined:
            ok = countReading(reading, expect.words) > 0
                && std::none_of(reading.begin(), reading.end(),
                                [&](const Element &e) { return e.spoken() == expect.words; });
            what = QStringLiteral("read on its own, not combined:");
            break;
        case Expect::silent:
            ok = countReading(reading, expect.words) == 0;
            what = QStringLiteral("read although hidden:");
            break;
        }
        if (!ok)
            found << what + QStringLiteral(" \"") + expect.words + QLatin1Char('"');
    }
    return found;
}

QString commaOf(bool vex)
{
    return vex ? QStringLiteral("，") : QStringLiteral(",");
}

// The lobby's row back to the last game and platform.
QString resumeRow(bool vex)
{
    return QStringLiteral("继续上次 德州扑克 WePoker") + commaOf(vex) + QStringLiteral("进入平台页");
}

QString backButton(bool vex)
{
    return vex ? QStringLiteral("游戏大厅") : QStringLiteral("返回");
}

// The AA game page's row of its table sheet, no table set.
QString tableRow(bool vex)
{
    return QStringLiteral("翻倍倍率表") + commaOf(vex) + QStringLiteral("未设置") + commaOf(vex) + QStringLiteral("修改");
}

std::optional<Element> findElement(const Reading &reading, const QString &name)
{
    for (const Element &element : reading) {
        if (element.name == name)
            return element;
    }
    return std::nullopt;
}

} // namespace

class tst_ScreenReader final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void loginScreen();
    void lobbyAndAccountPages();
    void gamePageAndItsSheets();
    void aaTableSheet();
    void heldSpaceActsWhereItWentDown_data();
    void heldSpaceActsWhereItWentDown();
    void broadcastSheetBannerAndOverlay();
    void runningReaderKeepsUp();

private:
    // Starts the app of `brand` (logged in when `address` is given) and attaches the reader.
    void start(const QString &brand, const QString &address, const QStringList &arguments = {});
    // Starts the app of `brand` logged in, on platform wpk.
    void startLoggedIn(const QString &brand);
    // The same, then on to the game page of platform aa.
    void startAtTheAaGamePage(const QString &brand);
    void stop();
    // Waits until the window reads an element named `name`: the reading then. The test fails
    // when it never does.
    Reading waitFor(const QString &name, const QString &window = mainWindow);
    // Waits until the running reader holds of the window what a fresh reader reads now; the
    // test fails, saying what it holds wrongly, when it never does.
    void checkRunningReader(const QString &step, const QString &window = mainWindow);
    // Waits until the window reads `expected` as it should: the reading then.
    Reading check(const QString &screen, const QList<Expect> &expected, const QString &window = mainWindow);
    // Presses the element named `name` through its accessibility action.
    void press(const QString &name, const QString &window = mainWindow);
    // Holds Space down on the element named `name`, the X server repeating it, until the app has
    // taken `repeats` more presses of it after the window reads `reached` (at once when empty);
    // then lets it go, and waits until a Tab after it has moved the focus, so the app has taken
    // the release too.
    void holdSpace(const QString &name, const QString &reached, int repeats);
    // The day log's lines about the AA table and the table stored in the user defaults.
    QStringList aaTableTraces() const;

    AccessibleDesktop m_desktop;
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_app;
    std::unique_ptr<AtspiReader> m_reader;
    ReaderPeerProcess m_runningReader;
    // Where in the running reader's output the step being checked began.
    qsizetype m_stepMark = 0;
};

void tst_ScreenReader::initTestCase()
{
    if (const QStringList missing = AccessibleDesktop::missingPrograms(); !missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no %1 (scripts/install-deps installs them)").arg(missing.join(", "))));
    QVERIFY2(m_desktop.start(QSize(1280, 2400)), qPrintable(m_desktop.error()));
    m_desktop.useInThisProcess();
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start());
    m_loopbackPort = freePort();
}

// Every case runs for both editions.
void tst_ScreenReader::initTestCase_data()
{
    QTest::addColumn<QString>("brand");
    QTest::newRow("default") << QString();
    QTest::newRow("vex") << QStringLiteral("vex");
}

void tst_ScreenReader::start(const QString &brand, const QString &address, const QStringList &arguments)
{
    stop();
    QHash<QString, QString> settings = readySettings(m_account.port(), m_loopbackPort);
    settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
    settings.insert(QStringLiteral("TavrinBrand"), brand);
    // The support sentence's link, as the build writes it by default.
    settings.insert(QStringLiteral("TavrinSupportHost"), QStringLiteral("127.0.0.1"));
    settings.insert(QStringLiteral("TavrinSupportURL"), QStringLiteral("http://127.0.0.1:%1/support").arg(m_account.port()));
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(prepareAtDesktop(*m_folder, settings, m_account, m_desktop.keyring(), address));
    m_app = std::make_unique<QProcess>();
    QVERIFY(launch(*m_app, *m_folder, arguments, Output::discarded, &m_desktop.keyring(), &m_desktop.x()));
    m_reader = std::make_unique<AtspiReader>();
    QVERIFY2(m_reader->attach(m_app->processId()), "the app did not reach the accessibility bus");
    // A window as tall as the screen allows, so that each page is read whole, none of it
    // scrolled out of view.
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = m_desktop.x().shownWindow(mainWindow)).isEmpty(), 60000);
    QVERIFY(m_desktop.x().xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("390"),
                                   QStringLiteral("2300")}));
}

void tst_ScreenReader::startLoggedIn(const QString &brand)
{
    start(brand, QStringLiteral("reader@example.com"), {QStringLiteral("--platform"), QStringLiteral("wpk")});
}

void tst_ScreenReader::stop()
{
    m_runningReader.stop();
    m_reader.reset();
    if (m_app)
        AppProcess::stop(*m_app);
    m_app.reset();
    m_folder.reset();
}

Reading tst_ScreenReader::waitFor(const QString &name, const QString &window)
{
    Reading reading;
    const auto found = [&] {
        reading = m_reader->read(window);
        return findElement(reading, name).has_value();
    };
    if (!QTest::qWaitFor(found, 60000))
        QTest::qFail(qPrintable(QStringLiteral("waited in vain for \"%1\" in %2, reading:\n%3")
                                    .arg(name, window, AtspiReader::describe(reading))),
                     __FILE__, __LINE__);
    return reading;
}

void tst_ScreenReader::checkRunningReader(const QString &step, const QString &window)
{
    QString fresh;
    QString held;
    const bool same = QTest::qWaitFor([&] {
        fresh = AtspiReader::describe(m_reader->read(window));
        held = m_runningReader.read(window);
        return fresh == held;
    }, 30000);
    const QStringList heard = m_runningReader.eventsSince(std::exchange(m_stepMark, m_runningReader.mark()));
    if (same)
        return;
    const QStringList freshLines = fresh.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList heldLines = held.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList wrong;
    for (const QString &line : freshLines)
        if (!heldLines.contains(line))
            wrong << QStringLiteral("missing: ") + line.trimmed();
    for (const QString &line : heldLines)
        if (!freshLines.contains(line))
            wrong << QStringLiteral("stale: ") + line.trimmed();
    if (wrong.isEmpty())
        wrong << QStringLiteral("the same elements in another order");
    QTest::qFail(qPrintable(step + QStringLiteral(", the running reader holds:\n  ") + wrong.join(QStringLiteral("\n  "))
                            + QStringLiteral("\nA fresh reader reads:\n") + fresh
                            + QStringLiteral("\nThe running reader heard in this step:\n  ") + heard.join(QStringLiteral("\n  "))),
                 __FILE__, __LINE__);
}

Reading tst_ScreenReader::check(const QString &screen, const QList<Expect> &expected, const QString &window)
{
    // The screen settles (texts bound late, a sheet's page hidden after it opened): the check
    // waits for the reading it expects, and says what it read when that never came.
    Reading reading;
    QStringList found;
    const bool asExpected = QTest::qWaitFor([&] {
        reading = m_reader->read(window);
        found = faults(reading, expected);
        return found.isEmpty();
    }, 20000);
    qInfo().noquote() << screen + QStringLiteral(" reads:\n") + AtspiReader::describe(reading);
    if (!asExpected)
        QTest::qFail(qPrintable(screen + QStringLiteral(":\n  ") + found.join(QStringLiteral("\n  "))), __FILE__, __LINE__);
    return reading;
}

void tst_ScreenReader::press(const QString &name, const QString &window)
{
    const std::optional<Element> element = findElement(waitFor(name, window), name);
    QVERIFY2(element, qPrintable(QStringLiteral("no element \"%1\" to press").arg(name)));
    QVERIFY2(AtspiReader::press(*element), qPrintable(QStringLiteral("\"%1\" has no press action").arg(name)));
}

#define CHECK(screen, expected, ...)                                                                                   \
    do {                                                                                                               \
        check(screen, expected, ##__VA_ARGS__);                                                                        \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

#define PRESS(name, ...)                                                                                               \
    do {                                                                                                               \
        press(name, ##__VA_ARGS__);                                                                                    \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

#define WAIT_FOR(name, ...)                                                                                            \
    do {                                                                                                               \
        waitFor(name, ##__VA_ARGS__);                                                                                  \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

#define CHECK_RUNNING_READER(step, ...)                                                                                \
    do {                                                                                                               \
        checkRunningReader(step, ##__VA_ARGS__);                                                                       \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// Logged out: the login screen's texts, its two fields named, the login button reported
// disabled before a code was sent; the e-mail typed into the field the reader focused, and
// "发送验证码" pressed through the accessibility action sends the code.
void tst_ScreenReader::loginScreen()
{
    QFETCH_GLOBAL(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    start(brand, {});
    if (QTest::currentTestFailed())
        return;
    QList<Expect> login = {
        {Expect::field, QStringLiteral("邮箱")},
        {Expect::field, QStringLiteral("验证码")},
        // Both wait for the e-mail address.
        {Expect::disabled, QStringLiteral("发送验证码")},
        {Expect::disabled, QStringLiteral("登录")},
        {Expect::text, QStringLiteral("Tavrin")},
    };
    if (vex) {
        login << Expect{Expect::text, QStringLiteral("请先点「发送验证码」，收到邮件后再填写登录")}
              << Expect{Expect::text, QStringLiteral("版本 2.3.4")}
              // The field labels are hidden: each field carries its own name.
              << Expect{Expect::single, QStringLiteral("邮箱")}
              << Expect{Expect::single, QStringLiteral("验证码")};
    } else {
        login << Expect{Expect::text, QStringLiteral("使用算力平台邮箱验证码登录")}
              << Expect{Expect::text, QStringLiteral("请先点「发送验证码」,收到邮件后再填写登录")}
              << Expect{Expect::text, QStringLiteral("v2.3.4")};
    }
    const Reading reading = check(QStringLiteral("login"), login);
    if (QTest::currentTestFailed())
        return;

    const QString address = QStringLiteral("login-%1@example.com").arg(vex ? "vex" : "default");
    const std::optional<Element> field = findElement(reading, QStringLiteral("邮箱"));
    QVERIFY(field && AtspiReader::focus(*field));
    const auto emailField = [this] {
        return findElement(m_reader->read(mainWindow), QStringLiteral("邮箱")).value_or(Element());
    };
    QTRY_VERIFY_WITH_TIMEOUT(emailField().focused, 20000);
    QVERIFY(m_desktop.x().xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), address}));
    // The reader reads what was typed.
    QTRY_COMPARE_WITH_TIMEOUT(emailField().text, address, 20000);

    CHECK(QStringLiteral("login with an address"), (QList<Expect>{{Expect::control, QStringLiteral("发送验证码")}}));
    const qsizetype from = m_account.lines().size();
    PRESS(QStringLiteral("发送验证码"));
    QVERIFY2(m_account.waitForCode(address, from), "the press sent no code");
    stop();
}

// Logged in: the lobby, and in Vex the account and feedback pages, each reached by presses
// through the accessibility action.
void tst_ScreenReader::lobbyAndAccountPages()
{
    QFETCH_GLOBAL(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    startLoggedIn(brand);
    if (QTest::currentTestFailed())
        return;
    const QString comma = commaOf(vex);
    QList<Expect> lobby = {
        {Expect::control, resumeRow(vex)},
        {Expect::control, QStringLiteral("开始录屏")},
        {Expect::control, QStringLiteral("游戏 德州扑克") + comma + QStringLiteral("WePoker、AaPoker") + comma + QStringLiteral("上次使用")},
        {Expect::control, QStringLiteral("游戏 大菠萝") + comma + QStringLiteral("鱼扑克、HH 菠萝")},
    };
    if (vex) {
        lobby << Expect{Expect::control, QStringLiteral("账号与算力，算力 1,000")}
              << Expect{Expect::text, QStringLiteral("Tavrin")}
              << Expect{Expect::heading, QStringLiteral("游戏")}
              << Expect{Expect::heading, QStringLiteral("更多")}
              << Expect{Expect::control, QStringLiteral("日志上报")}
              // Combined groups: the run-status tags, the last-used mark, the version row.
              << Expect{Expect::once, QStringLiteral("云识别未连接")}
              << Expect{Expect::combined, QStringLiteral("上次")}
              << Expect{Expect::combined, QStringLiteral("未录屏")}
              << Expect{Expect::once, QStringLiteral("2.3.4")};
    } else {
        lobby << Expect{Expect::text, QStringLiteral("reader@example.com")}
              << Expect{Expect::text, QStringLiteral("WePoker · 算力 1000")}
              << Expect{Expect::control, QStringLiteral("复制邮箱")}
              << Expect{Expect::control, QStringLiteral("退出登录")}
              << Expect{Expect::disabled, QStringLiteral("上报日志")}
              << Expect{Expect::heading, QStringLiteral("选择游戏")}
              << Expect{Expect::heading, QStringLiteral("日志上报")}
              << Expect{Expect::text, QStringLiteral("遇到识别不准、没有建议等问题时,写一句发生了什么,把本机日志发给我们。")}
              << Expect{Expect::field, QStringLiteral("请描述问题、出现过程和大概时间")}
              << Expect{Expect::link, QStringLiteral("127.0.0.1")}
              << Expect{Expect::text, QStringLiteral("日志日期")};
    }
    CHECK(QStringLiteral("lobby"), lobby);
    if (!vex)
        return stop();

    PRESS(QStringLiteral("账号与算力，算力 1,000"));
    CHECK(QStringLiteral("account page"),
          (QList<Expect>{{Expect::heading, QStringLiteral("账号")},
                         {Expect::text, QStringLiteral("reader@example.com")},
                         {Expect::control, QStringLiteral("复制邮箱")},
                         {Expect::text, QStringLiteral("算力余额 1000")},
                         {Expect::control, QStringLiteral("刷新算力余额")},
                         {Expect::silent, resumeRow(vex)}}));
    PRESS(QStringLiteral("游戏大厅"));
    PRESS(QStringLiteral("日志上报"));
    CHECK(QStringLiteral("feedback page"),
          (QList<Expect>{{Expect::heading, QStringLiteral("日志上报")},
                         {Expect::field, QStringLiteral("问题描述")},
                         {Expect::text, QStringLiteral("日志日期")},
                         {Expect::silent, resumeRow(vex)}}));
    stop();
}

// The game page of wpk with the node sheet and the example sheet, each sheet hiding its page.
void tst_ScreenReader::gamePageAndItsSheets()
{
    QFETCH_GLOBAL(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    startLoggedIn(brand);
    if (QTest::currentTestFailed())
        return;
    const QString comma = commaOf(vex);
    PRESS(resumeRow(vex));
    const QString nodeRow = vex ? QStringLiteral("翻倍倍率，×2 → ×3 → ×4，修改") : QStringLiteral("翻倍倍率,×2 → ×3 → ×4,修改");
    CHECK(QStringLiteral("game page wpk"),
          (QList<Expect>{{Expect::heading, QStringLiteral("德州扑克")},
                         {Expect::control, backButton(vex)},
                         // The default control card's record button reads its own "开始" under
                         // its step "开始录屏".
                         {Expect::control, vex ? QStringLiteral("开始录屏") : QStringLiteral("开始")},
                         {Expect::text, QStringLiteral("开始录屏")},
                         {Expect::heading, QStringLiteral("识别环境")},
                         {Expect::control, QStringLiteral("游戏平台 WePoker") + comma + QStringLiteral("使用中")},
                         {Expect::control, QStringLiteral("游戏平台 AaPoker")},
                         {Expect::control, QStringLiteral("AI 档位 普通，响应更快，适合日常对局，已选择")},
                         {Expect::control, nodeRow},
                         {vex ? Expect::combined : Expect::text, QStringLiteral("使用中")},
                         {Expect::silent, resumeRow(vex)}}));

    PRESS(nodeRow);
    CHECK(QStringLiteral("node sheet"),
          (QList<Expect>{{Expect::heading, QStringLiteral("翻倍倍率")},
                         {Expect::control, QStringLiteral("取消")},
                         {Expect::control, QStringLiteral("完成")},
                         {Expect::control, QStringLiteral("3 个节点") + comma + QStringLiteral("已选")},
                         {Expect::control, QStringLiteral("第 2 个节点 3 倍") + comma + QStringLiteral("已选")},
                         {Expect::silent, QStringLiteral("AI 档位 普通")}}));
    PRESS(QStringLiteral("取消"));
    WAIT_FOR(nodeRow);

    PRESS(QStringLiteral("查看示例"));
    CHECK(QStringLiteral("example sheet wpk"),
          (QList<Expect>{{Expect::heading, QStringLiteral("WePoker 牌桌设置示例")},
                         {Expect::control, QStringLiteral("完成")},
                         {Expect::text, QStringLiteral("WePoker 默认牌桌设置：经典绿桌面、双色牌面——两处都需要修改")},
                         {Expect::text, QStringLiteral("WePoker 牌桌设置示例：常规数字、简洁四色牌面、典雅黑桌面")},
                         {Expect::silent, nodeRow}}));
    stop();
}

void tst_ScreenReader::startAtTheAaGamePage(const QString &brand)
{
    const bool vex = brand == QLatin1String("vex");
    startLoggedIn(brand);
    if (QTest::currentTestFailed())
        return;
    PRESS(resumeRow(vex));
    PRESS(QStringLiteral("游戏平台 AaPoker"));
}

// The game page of aa and its AA sheet with two rows, which hides the page.
void tst_ScreenReader::aaTableSheet()
{
    QFETCH_GLOBAL(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    startAtTheAaGamePage(brand);
    if (QTest::currentTestFailed())
        return;
    CHECK(QStringLiteral("game page aa"),
          (QList<Expect>{{Expect::heading, QStringLiteral("德州扑克")},
                         {Expect::control, QStringLiteral("游戏平台 AaPoker") + commaOf(vex) + QStringLiteral("使用中")},
                         {Expect::control, tableRow(vex)}}));
    PRESS(tableRow(vex));
    PRESS(QStringLiteral("加一行"));
    CHECK(QStringLiteral("AA sheet with two rows"),
          (QList<Expect>{{Expect::heading, QStringLiteral("翻倍倍率表")},
                         {Expect::control, QStringLiteral("取消")},
                         {Expect::control, QStringLiteral("删除第 1 行")},
                         {Expect::control, QStringLiteral("删除第 2 行")},
                         {Expect::silent, tableRow(vex)}}));
    // The sheet is named by its title, as a reader announces it.
    const Reading sheet = m_reader->read(mainWindow);
    QVERIFY2(std::any_of(sheet.begin(), sheet.end(),
                         [](const Element &e) { return e.role == QLatin1String("dialog") && e.name == QStringLiteral("翻倍倍率表"); }),
             qPrintable(AtspiReader::describe(sheet)));
    stop();
}

void tst_ScreenReader::holdSpace(const QString &name, const QString &reached, int repeats)
{
    const std::optional<Element> element = findElement(waitFor(name), name);
    QVERIFY2(element && AtspiReader::focus(*element), qPrintable(QStringLiteral("\"%1\" took no focus").arg(name)));
    QTRY_VERIFY_WITH_TIMEOUT(findElement(m_reader->read(mainWindow), name).value_or(Element()).focused, 20000);
    m_reader->countKeyPresses();
    const int before = m_reader->keyPresses(QStringLiteral("space"));
    QVERIFY(m_desktop.x().xdotool({QStringLiteral("keydown"), QStringLiteral("space")}));
    int goal = -1;
    Reading reading;
    const bool held = QTest::qWaitFor([&] {
        reading = m_reader->read(mainWindow);
        if (goal < 0 && (reached.isEmpty() || countReading(reading, reached) > 0))
            goal = m_reader->keyPresses(QStringLiteral("space")) + repeats;
        return goal >= 0 && m_reader->keyPresses(QStringLiteral("space")) >= goal;
    }, 120000);
    QVERIFY(m_desktop.x().xdotool({QStringLiteral("keyup"), QStringLiteral("space")}));
    QVERIFY2(held, qPrintable(QStringLiteral("%1 presses of Space, the window reads:\n%2")
                                  .arg(m_reader->keyPresses(QStringLiteral("space")) - before)
                                  .arg(AtspiReader::describe(reading))));
    // The innermost element with the focus (the sheet around it reads as focused too).
    const auto focusedName = [this] {
        const Reading now = m_reader->read(mainWindow);
        const auto focused = std::find_if(now.rbegin(), now.rend(), [](const Element &e) { return e.focused; });
        return focused == now.rend() ? QString() : focused->name;
    };
    const QString released = focusedName();
    QVERIFY(m_desktop.x().xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    QTRY_VERIFY_WITH_TIMEOUT(focusedName() != released, 30000);
}

QStringList tst_ScreenReader::aaTableTraces() const
{
    QStringList traces = dayLog(*m_folder).filter(QStringLiteral("AA翻倍倍率表="));
    QFile defaults(defaultsFile(*m_folder));
    if (defaults.open(QIODevice::ReadOnly)) {
        const QJsonValue table = QJsonDocument::fromJson(defaults.readAll()).object().value(SettingKeys::aaMultiplierTable);
        traces << QString::fromUtf8(QJsonDocument(QJsonArray{table}).toJson(QJsonDocument::Compact));
    }
    return traces;
}

// Space held down on a control of the AA table sheet, the X server repeating it: the control acts
// as on one press (a stepper steps by itself to the end of its range); the repeats press nothing
// else, so the sheet stays open with what the control did, and nothing is stored.
void tst_ScreenReader::heldSpaceActsWhereItWentDown_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("reached"); // what the control shows once done, to hold on from
    QTest::addColumn<QString>("reads");
    QTest::addColumn<QString>("silent");
    QTest::newRow("持有 +") << QStringLiteral("增加 持有 2 条") << QStringLiteral("持有 15 条") << QStringLiteral("持有 15 条")
                          << QStringLiteral("持有 14 条");
    QTest::newRow("加一行") << QStringLiteral("加一行") << QString() << QStringLiteral("删除第 2 行")
                         << QStringLiteral("删除第 3 行");
}

void tst_ScreenReader::heldSpaceActsWhereItWentDown()
{
    QFETCH_GLOBAL(QString, brand);
    QFETCH(QString, held);
    QFETCH(QString, reached);
    QFETCH(QString, reads);
    QFETCH(QString, silent);
    startAtTheAaGamePage(brand);
    if (QTest::currentTestFailed())
        return;
    PRESS(tableRow(brand == QLatin1String("vex")));
    WAIT_FOR(held);
    const QStringList traces = aaTableTraces();
    holdSpace(held, reached, 20);
    if (QTest::currentTestFailed())
        return;
    CHECK(QStringLiteral("AA sheet after Space held on ") + held,
          (QList<Expect>{{Expect::heading, QStringLiteral("翻倍倍率表")},
                         {Expect::text, reads},
                         {Expect::silent, silent}}));
    QCOMPARE(aaTableTraces(), traces);
    stop();
}

// The record button opens the system broadcast sheet: its title, text and two buttons read,
// its start pressed through the accessibility action starts the broadcast. While broadcasting
// with the gateway's guidance up, the lobby reads the banner as one element and the other game
// as disabled; the overlay is one element that says what it shows, told as that changes.
void tst_ScreenReader::broadcastSheetBannerAndOverlay()
{
    QFETCH_GLOBAL(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    start(brand, QStringLiteral("broadcaster@example.com"), {QStringLiteral("--platform"), QStringLiteral("wpk")});
    if (QTest::currentTestFailed())
        return;

    // The overlay: the window and the one element in it, which says what it shows.
    QTRY_COMPARE_WITH_TIMEOUT(m_reader->read(overlayWindow).size(), 2, 60000);
    QVERIFY(!m_reader->read(overlayWindow).last().name.isEmpty());

    PRESS(QStringLiteral("开始录屏"));
    CHECK(QStringLiteral("broadcast sheet"),
          (QList<Expect>{{Expect::heading, QStringLiteral("屏幕直播")},
                         {Expect::text, QStringLiteral("Tavrin")},
                         {Expect::control, QStringLiteral("开始直播")},
                         {Expect::control, QStringLiteral("取消")}}),
          sheetWindow);
    const qsizetype from = m_gateway.allLines().size();
    PRESS(QStringLiteral("开始直播"), sheetWindow);
    QVERIFY2(m_gateway.waitForLine(QStringLiteral("hello ok"), from, 60000), "the sheet's start broadcast nothing");

    m_gateway.command(QStringLiteral(R"(send {"type":"guidance","title":"请调整牌桌","detail":"把桌布换成浅绿"})"));
    const QString comma = vex ? QStringLiteral("，") : QStringLiteral(",");
    QList<Expect> lobby = {
        {Expect::control, QStringLiteral("停止录屏")},
        // The default banner is one element; the Vex banner a container whose texts stay
        // reachable inside it.
        {vex ? Expect::text : Expect::once, QStringLiteral("请调整牌桌")},
        {vex ? Expect::text : Expect::once, QStringLiteral("把桌布换成浅绿")},
        {Expect::disabled, QStringLiteral("游戏 大菠萝") + comma + QStringLiteral("鱼扑克、HH 菠萝")
                               + (vex ? QStringLiteral("，录屏中不能切换") : QString())},
    };
    if (vex)
        lobby << Expect{Expect::text, QStringLiteral("录屏识别进行中，暂不能切换游戏。请先停止系统录屏。")};
    else
        lobby << Expect{Expect::text, QStringLiteral("录屏识别进行中,暂不能切换游戏。请先停止系统录屏。")};
    CHECK(QStringLiteral("lobby broadcasting, banner up"), lobby);

    // The overlay says what it shows now, and tells the change.
    m_gateway.command(QStringLiteral(R"(send {"type":"status","worker":"failed","stage":"","message":"reader-check"})"));
    const auto toldTheChange = [this] {
        const QList<AtspiReader::Event> events = m_reader->events();
        return std::any_of(events.begin(), events.end(), [](const AtspiReader::Event &event) {
            return event.type == QLatin1String("object:property-change:accessible-name")
                && event.name.contains(QStringLiteral("reader-check"));
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(toldTheChange(), 30000);
    const Reading changed = m_reader->read(overlayWindow);
    QCOMPARE(changed.size(), 2);
    QVERIFY2(changed.last().name.contains(QStringLiteral("reader-check")), qPrintable(AtspiReader::describe(changed)));

    // The sheet again, now offering to stop.
    PRESS(QStringLiteral("停止录屏"));
    CHECK(QStringLiteral("broadcast sheet, broadcasting"),
          (QList<Expect>{{Expect::control, QStringLiteral("停止直播")}, {Expect::control, QStringLiteral("取消")}}),
          sheetWindow);
    PRESS(QStringLiteral("停止直播"), sheetWindow);
    QVERIFY(m_gateway.waitForLine(QStringLiteral("bye"), from, 60000));
    stop();
}

// A screen reader that keeps running from the login on, its picture of the app fed only by the
// app's events, holds what a reader started afresh reads after every step of the walk: the code
// sent, the login, the lobby's pages, a game page, its sheets opened, changed and closed, the
// other platform, the way back, the broadcast with its banner and the overlay's advice.
void tst_ScreenReader::runningReaderKeepsUp()
{
    QFETCH_GLOBAL(QString, brand);
    const bool vex = brand == QLatin1String("vex");
    start(brand, {}, {QStringLiteral("--platform"), QStringLiteral("wpk")});
    if (QTest::currentTestFailed())
        return;
    waitFor(QStringLiteral("邮箱"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_runningReader.start(m_app->processId()));
    m_stepMark = m_runningReader.mark();
    CHECK_RUNNING_READER(QStringLiteral("login"));

    const QString address = QStringLiteral("running-%1@example.com").arg(vex ? "vex" : "default");
    const auto typeInto = [&](const QString &field, const QString &text) {
        const std::optional<Element> found = findElement(m_reader->read(mainWindow), field);
        QVERIFY(found && AtspiReader::focus(*found));
        QTRY_VERIFY_WITH_TIMEOUT(findElement(m_reader->read(mainWindow), field).value_or(Element()).focused, 20000);
        QVERIFY(m_desktop.x().xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}));
        QTRY_COMPARE_WITH_TIMEOUT(findElement(m_reader->read(mainWindow), field).value_or(Element()).text, text, 20000);
    };
    typeInto(QStringLiteral("邮箱"), address);
    if (QTest::currentTestFailed())
        return;
    CHECK_RUNNING_READER(QStringLiteral("login with an address"));
    const qsizetype from = m_account.lines().size();
    PRESS(QStringLiteral("发送验证码"));
    const std::optional<QString> code = m_account.waitForCode(address, from);
    QVERIFY2(code, "the press sent no code");
    CHECK(QStringLiteral("code sent"), (QList<Expect>{{Expect::text, QStringLiteral("验证码已发送至邮箱")}}));
    CHECK_RUNNING_READER(QStringLiteral("code sent"));
    typeInto(QStringLiteral("验证码"), *code);
    if (QTest::currentTestFailed())
        return;
    PRESS(QStringLiteral("登录"));
    const QString otherGame = QStringLiteral("游戏 大菠萝") + commaOf(vex) + QStringLiteral("鱼扑克、HH 菠萝");
    WAIT_FOR(otherGame);
    CHECK_RUNNING_READER(QStringLiteral("lobby"));

    if (vex) {
        PRESS(QStringLiteral("日志上报"));
        WAIT_FOR(QStringLiteral("问题描述"));
        CHECK_RUNNING_READER(QStringLiteral("feedback page"));
        PRESS(backButton(vex));
        // The feedback page is headed "日志上报" too: the lobby is back once its games are.
        WAIT_FOR(otherGame);
        CHECK_RUNNING_READER(QStringLiteral("lobby again"));
    }

    // The game's tile, which says "上次使用" once the account played it.
    const Reading lobby = m_reader->read(mainWindow);
    const auto holdem = std::find_if(lobby.begin(), lobby.end(), [](const Element &element) {
        return element.name.startsWith(QStringLiteral("游戏 德州扑克"));
    });
    QVERIFY(holdem != lobby.end() && AtspiReader::press(*holdem));
    WAIT_FOR(QStringLiteral("识别环境"));
    CHECK_RUNNING_READER(QStringLiteral("game page wpk"));
    const QString nodeRow = vex ? QStringLiteral("翻倍倍率，×2 → ×3 → ×4，修改") : QStringLiteral("翻倍倍率,×2 → ×3 → ×4,修改");
    PRESS(nodeRow);
    WAIT_FOR(QStringLiteral("完成"));
    CHECK_RUNNING_READER(QStringLiteral("node sheet"));
    PRESS(QStringLiteral("第 2 个节点 4 倍"));
    WAIT_FOR(QStringLiteral("第 2 个节点 4 倍") + commaOf(vex) + QStringLiteral("已选"));
    CHECK_RUNNING_READER(QStringLiteral("node sheet, a node changed"));
    PRESS(QStringLiteral("取消"));
    WAIT_FOR(nodeRow);
    CHECK_RUNNING_READER(QStringLiteral("game page after the node sheet"));
    PRESS(QStringLiteral("查看示例"));
    WAIT_FOR(QStringLiteral("WePoker 牌桌设置示例"));
    CHECK_RUNNING_READER(QStringLiteral("example sheet"));
    PRESS(QStringLiteral("完成"));
    WAIT_FOR(nodeRow);

    PRESS(QStringLiteral("游戏平台 AaPoker"));
    WAIT_FOR(tableRow(vex));
    CHECK_RUNNING_READER(QStringLiteral("game page aa"));
    PRESS(tableRow(vex));
    WAIT_FOR(QStringLiteral("加一行"));
    CHECK_RUNNING_READER(QStringLiteral("AA sheet"));
    PRESS(QStringLiteral("加一行"));
    WAIT_FOR(QStringLiteral("删除第 2 行"));
    CHECK_RUNNING_READER(QStringLiteral("AA sheet with two rows"));
    PRESS(QStringLiteral("取消"));
    WAIT_FOR(tableRow(vex));
    PRESS(QStringLiteral("游戏平台 WePoker"));
    WAIT_FOR(nodeRow);
    PRESS(backButton(vex));
    WAIT_FOR(QStringLiteral("开始录屏"));
    CHECK_RUNNING_READER(QStringLiteral("back in the lobby"));

    PRESS(QStringLiteral("开始录屏"));
    PRESS(QStringLiteral("开始直播"), sheetWindow);
    WAIT_FOR(QStringLiteral("停止录屏"));
    m_gateway.command(QStringLiteral(R"(send {"type":"guidance","title":"请调整牌桌","detail":"把桌布换成浅绿"})"));
    CHECK(QStringLiteral("lobby broadcasting, banner up"), (QList<Expect>{{Expect::text, QStringLiteral("把桌布换成浅绿")}}));
    CHECK_RUNNING_READER(QStringLiteral("lobby broadcasting, banner up"));
    m_gateway.command(QStringLiteral(R"(send {"type":"status","worker":"failed","stage":"","message":"reader-check"})"));
    const auto overlayTells = [this] {
        const Reading overlay = m_reader->read(overlayWindow);
        return !overlay.isEmpty() && overlay.last().name.contains(QStringLiteral("reader-check"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(overlayTells(), 30000);
    CHECK_RUNNING_READER(QStringLiteral("the overlay's advice"), overlayWindow);
    stop();
}

QTEST_GUILESS_MAIN(tst_ScreenReader)
#include "tst_screenreader.moc"
