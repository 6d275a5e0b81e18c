// bench_readerevents: the real `tavrin` of each edition, logged in, at a desktop of its own with
// the accessibility bus, read by a screen reader that keeps its picture of the app as Orca does
// (libatspi with its cache on). Walks lobby -> game page -> node sheet -> back to the page ->
// back to the lobby by the reader's presses and prints, per page change, the events the app
// sent until it went quiet, by type (every type a reader listens to: object, focus and window
// events; a name change split by whether it carries the new name, which a reader speaks, or
// not); then the time from a Tab key (xdotool, at the X server) to the event that reports the
// new focus, on the lobby, the game page and the node sheet (median and worst of --keys each),
// with the focus events each Tab brought; last the caret and text events each character typed
// brings, into the log report's description and, logged out, into the login's e-mail field; and
// the name changes a second of the resend countdown once a code was sent.
//
//   dbus-run-session -- ./scripts/with-keyring build/bin/bench_readerevents [--app <tavrin>] [--keys <n>]
//
// --app runs another build of the app (another commit's) with this build's peers.

#include <AccessibleDesktop.h>
#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <AtspiReader.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>

#include <BuildEnvironment.h>
#include <DaxCredentials.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

const QString mainWindow = QStringLiteral("Tavrin");

class Bench
{
public:
    Bench(const QString &app, int keys) : m_appPath(app), m_keys(keys) {}

    bool start()
    {
        if (!m_desktop.start(QSize(1280, 2400)))
            return fail(m_desktop.error());
        m_desktop.useInThisProcess();
        return (m_account.start() && m_gateway.start()) || fail(QStringLiteral("the peers did not start"));
    }

    bool run(const QString &brand)
    {
        const bool vex = brand == QLatin1String("vex");
        const QString comma = vex ? QStringLiteral("，") : QStringLiteral(",");
        out << "edition " << (vex ? "vex" : "default") << "\n";
        if (!launch(brand))
            return false;
        const QString resume = QStringLiteral("继续上次 德州扑克 WePoker") + comma + QStringLiteral("进入平台页");
        const QString nodeRow = QStringLiteral("翻倍倍率") + comma + QStringLiteral("×2 → ×3 → ×4") + comma + QStringLiteral("修改");
        const QString back = vex ? QStringLiteral("游戏大厅") : QStringLiteral("返回");
        if (!waitFor(resume))
            return false;
        quiet();
        const bool walked = pageChange(QStringLiteral("lobby -> game page"), resume, nodeRow)
            && keyToFocus(QStringLiteral("game page"))
            && pageChange(QStringLiteral("game page -> node sheet"), nodeRow, QStringLiteral("完成"))
            && keyToFocus(QStringLiteral("node sheet"))
            && pageChange(QStringLiteral("node sheet -> game page"), QStringLiteral("取消"), nodeRow)
            && pageChange(QStringLiteral("game page -> lobby"), back, resume) && keyToFocus(QStringLiteral("lobby"))
            && typing(vex ? QStringLiteral("日志上报") : QString(),
                      vex ? QStringLiteral("问题描述") : QStringLiteral("请描述问题、出现过程和大概时间"));
        stop();
        if (!walked)
            return false;
        m_desktop.keyring().remove(BuildEnvironment::keychainService(QStringLiteral("wstoken")), DaxTokenStore::sharedAccount);
        const bool typed = launch(brand, false) && waitFor(QStringLiteral("邮箱")) && (quiet(), true)
            && typing(QString(), QStringLiteral("邮箱"), QStringLiteral("bench@example.com")) && countdown();
        stop();
        return typed;
    }

private:
    bool fail(const QString &why)
    {
        out << "failed: " << why << "\n";
        out.flush();
        return false;
    }

    bool launch(const QString &brand, bool loggedIn = true)
    {
        QHash<QString, QString> settings = AppProcess::readySettings(m_account.port(), freePort());
        settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
        settings.insert(QStringLiteral("TavrinBrand"), brand);
        if (loggedIn) {
            const std::optional<QString> token =
                AppProcess::accountToken(m_account, settings, QStringLiteral("bench@example.com"));
            if (!token || !m_desktop.keyring().store(BuildEnvironment::keychainService(QStringLiteral("wstoken")),
                                                     DaxTokenStore::sharedAccount, token->toUtf8()))
                return fail(QStringLiteral("no account token"));
        }
        m_folder = std::make_unique<QTemporaryDir>();
        if (!AppProcess::prepare(*m_folder, settings, m_appPath)
            || !AppProcess::launch(m_app, *m_folder, {QStringLiteral("--platform"), QStringLiteral("wpk")},
                                   AppProcess::Output::silent, &m_desktop.keyring(), &m_desktop.x()))
            return fail(QStringLiteral("the app did not start"));
        m_reader = std::make_unique<AtspiReader>(AtspiReader::Cache::kept);
        if (!m_reader->attach(m_app.processId()))
            return fail(QStringLiteral("the app did not reach the accessibility bus"));
        QString window;
        if (!QTest::qWaitFor([&] { return !(window = m_desktop.x().shownWindow(mainWindow)).isEmpty(); }, 60000))
            return fail(QStringLiteral("no window"));
        m_desktop.x().xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("390"),
                               QStringLiteral("2300")});
        m_desktop.x().xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        return true;
    }

    void stop()
    {
        m_reader.reset();
        m_app.terminate();
        if (!m_app.waitForFinished(15000))
            m_app.kill();
        m_app.waitForFinished(5000);
        m_folder.reset();
    }

    std::optional<AtspiReader::Element> find(const QString &name) const
    {
        for (const AtspiReader::Element &element : m_reader->read(mainWindow))
            if (element.name == name)
                return element;
        return std::nullopt;
    }

    bool waitFor(const QString &name)
    {
        return QTest::qWaitFor([&] { return find(name).has_value(); }, 60000)
            || fail(QStringLiteral("\"%1\" never read").arg(name));
    }

    // Lets the app's events come until none came for a second.
    void quiet()
    {
        qsizetype seen = -1;
        while (seen != m_reader->events().size()) {
            seen = m_reader->events().size();
            QTest::qWait(1000);
        }
    }

    // Presses `press` and prints the events until the app went quiet with `reached` read.
    bool pageChange(const QString &what, const QString &press, const QString &reached)
    {
        const std::optional<AtspiReader::Element> element = find(press);
        const qsizetype from = m_reader->events().size();
        if (!element || !AtspiReader::press(*element))
            return fail(QStringLiteral("cannot press \"%1\"").arg(press));
        if (!waitFor(reached))
            return false;
        quiet();
        QMap<QString, int> byType;
        const QList<AtspiReader::Event> events = m_reader->events().mid(from);
        out << "  " << what << ": " << events.size() << " events\n";
        printByType(events);
        return true;
    }

    static QString typeOf(const AtspiReader::Event &event)
    {
        if (event.type.startsWith(QLatin1String("object:state-changed")))
            return event.type + QStringLiteral(" %1").arg(event.detail);
        if (event.type == QLatin1String("object:property-change:accessible-name"))
            return event.type + (event.value.isNull() ? QStringLiteral(" (no name)") : QStringLiteral(" (with the name)"));
        return event.type;
    }

    static void printByType(const QList<AtspiReader::Event> &events)
    {
        QMap<QString, int> byType;
        for (const AtspiReader::Event &event : events)
            byType[typeOf(event)]++;
        for (auto type = byType.cbegin(); type != byType.cend(); ++type)
            out << "    " << type.value() << " " << type.key() << "\n";
        out.flush();
    }

    static bool isFocusEvent(const AtspiReader::Event &event)
    {
        return event.type == QLatin1String("object:state-changed:focused") || event.type.startsWith(QLatin1String("focus:"));
    }

    // Sends the code to the address typed and prints the name changes a second of the resend
    // button's countdown ("重发 60s"...), over five seconds.
    bool countdown()
    {
        const std::optional<AtspiReader::Element> send = find(QStringLiteral("发送验证码"));
        if (!send || !AtspiReader::press(*send))
            return fail(QStringLiteral("cannot press \"发送验证码\""));
        // The countdown's first second, then five more, the screen otherwise at rest (a reader
        // that keeps its copy reads the countdown only from the name changes themselves).
        QTest::qWait(1500);
        const qsizetype from = m_reader->events().size();
        QTest::qWait(5000);
        const QList<AtspiReader::Event> events = m_reader->events().mid(from);
        const qsizetype names = std::count_if(events.begin(), events.end(), [](const AtspiReader::Event &event) {
            return event.type == QLatin1String("object:property-change:accessible-name");
        });
        out << "  resend countdown: " << double(names) / 5 << " name changes a second, " << events.size() << " events in 5 s\n";
        printByType(events);
        return true;
    }

    // Types `typed` into the text field `field`, on the page that `page` opens where one is
    // given, and prints the events per character.
    bool typing(const QString &page, const QString &field, const QString &typed = QStringLiteral("abcdefghij"))
    {
        if (!page.isEmpty()) {
            const std::optional<AtspiReader::Element> opener = find(page);
            if (!opener || !AtspiReader::press(*opener))
                return fail(QStringLiteral("cannot press \"%1\"").arg(page));
            if (!waitFor(field))
                return false;
        }
        const std::optional<AtspiReader::Element> editor = find(field);
        if (!editor || !AtspiReader::focus(*editor))
            return fail(QStringLiteral("\"%1\" took no focus").arg(field));
        if (!QTest::qWaitFor([&] { return find(field).value_or(AtspiReader::Element()).focused; }, 30000))
            return fail(QStringLiteral("\"%1\" never focused").arg(field));
        quiet();
        const qsizetype from = m_reader->events().size();
        m_desktop.x().xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"), typed});
        if (!QTest::qWaitFor([&] { return find(field).value_or(AtspiReader::Element()).text == typed; }, 60000))
            return fail(QStringLiteral("\"%1\" never held what was typed").arg(field));
        quiet();
        const QList<AtspiReader::Event> events = m_reader->events().mid(from);
        const auto count = [&events](const QString &type) {
            return std::count_if(events.begin(), events.end(), [&](const AtspiReader::Event &e) { return e.type == type; });
        };
        out << "  typing " << typed.size() << " characters into \"" << field << "\": "
            << double(count(QStringLiteral("object:text-caret-moved"))) / typed.size() << " caret events and "
            << double(count(QStringLiteral("object:text-changed:insert"))) / typed.size() << " insertions a character, "
            << events.size() << " events in all\n";
        printByType(events);
        return true;
    }

    // Tabs `--keys` times and prints the time from each key to the event of the new focus.
    bool keyToFocus(const QString &where)
    {
        QList<qint64> times;
        QList<qsizetype> focusEvents;
        for (int i = 0; i < m_keys; ++i) {
            const qsizetype from = m_reader->events().size();
            const qint64 sent = QDeadlineTimer::current().deadline();
            m_desktop.x().xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            qint64 at = -1;
            const bool focused = QTest::qWaitFor([&] {
                const QList<AtspiReader::Event> events = m_reader->events().mid(from);
                for (const AtspiReader::Event &event : events) {
                    if (event.type == QLatin1String("object:state-changed:focused") && event.detail == 1) {
                        at = event.at;
                        return true;
                    }
                }
                return false;
            }, 30000);
            if (!focused)
                return fail(QStringLiteral("no focus event after Tab on the %1").arg(where));
            times << at - sent;
            quiet();
            const QList<AtspiReader::Event> events = m_reader->events().mid(from);
            focusEvents << std::count_if(events.begin(), events.end(), isFocusEvent);
        }
        std::sort(times.begin(), times.end());
        std::sort(focusEvents.begin(), focusEvents.end());
        out << "  Tab to the focus event on the " << where << ": median " << times.at(times.size() / 2) << " ms, worst "
            << times.last() << " ms (" << times.size() << " keys); focus events a Tab: fewest " << focusEvents.first()
            << ", most " << focusEvents.last() << "\n";
        out.flush();
        return true;
    }

    QString m_appPath;
    int m_keys;
    AccessibleDesktop m_desktop;
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_app;
    std::unique_ptr<AtspiReader> m_reader;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The accessibility events the real app sends per page change, read as Orca reads them, and the time from a Tab to the event of the new focus (run inside dbus-run-session with a keyring)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("app"), QStringLiteral("the tavrin executable to run"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("keys"), QStringLiteral("Tab keys per place"), QStringLiteral("n"), QStringLiteral("10")});
    parser.process(application);
    if (!AccessibleDesktop::missingPrograms().isEmpty()) {
        out << "missing: " << AccessibleDesktop::missingPrograms().join(QStringLiteral(", ")) << "\n";
        return 1;
    }
    Bench bench(parser.value(QStringLiteral("app")), std::max(1, parser.value(QStringLiteral("keys")).toInt()));
    if (!bench.start())
        return 1;
    for (const QString &brand : {QString(), QStringLiteral("vex")})
        if (!bench.run(brand))
            return 1;
    return 0;
}
