// bench_readerevents: the real `tavrin` of each edition, logged in, at a desktop of its own with
// the accessibility bus, read by a screen reader that keeps its picture of the app as Orca does
// (libatspi with its cache on). Walks lobby -> game page -> node sheet -> back to the page ->
// back to the lobby by the reader's presses and prints, per page change, the events the app
// sent until it went quiet (by type); then the time from a Tab key (xdotool, at the X server)
// to the event that reports the new focus, on the lobby, the game page and the node sheet
// (median and worst of --keys each).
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
            && pageChange(QStringLiteral("game page -> lobby"), back, resume) && keyToFocus(QStringLiteral("lobby"));
        stop();
        return walked;
    }

private:
    bool fail(const QString &why)
    {
        out << "failed: " << why << "\n";
        out.flush();
        return false;
    }

    bool launch(const QString &brand)
    {
        QHash<QString, QString> settings = AppProcess::readySettings(m_account.port(), freePort());
        settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
        settings.insert(QStringLiteral("TavrinBrand"), brand);
        const std::optional<QString> token = AppProcess::accountToken(m_account, settings, QStringLiteral("bench@example.com"));
        if (!token || !m_desktop.keyring().store(BuildEnvironment::keychainService(QStringLiteral("wstoken")),
                                                 DaxTokenStore::sharedAccount, token->toUtf8()))
            return fail(QStringLiteral("no account token"));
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
        for (const AtspiReader::Event &event : events)
            byType[event.type + (event.type.startsWith(QLatin1String("object:state-changed")) ? QStringLiteral(" %1").arg(event.detail) : QString())]++;
        out << "  " << what << ": " << events.size() << " events\n";
        for (auto type = byType.cbegin(); type != byType.cend(); ++type)
            out << "    " << type.value() << " " << type.key() << "\n";
        out.flush();
        return true;
    }

    // Tabs `--keys` times and prints the time from each key to the event of the new focus.
    bool keyToFocus(const QString &where)
    {
        QList<qint64> times;
        for (int i = 0; i < m_keys; ++i) {
            const qsizetype from = m_reader->events().size();
            const qint64 sent = QDeadlineTimer::current().deadline();
            m_desktop.x().xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            qint64 at = -1;
            QTest::qWaitFor([&] {
                const QList<AtspiReader::Event> events = m_reader->events().mid(from);
                for (const AtspiReader::Event &event : events) {
                    if (event.type == QLatin1String("object:state-changed:focused") && event.detail == 1) {
                        at = event.at;
                        return true;
                    }
                }
                return false;
            }, 30000);
            if (at < 0)
                return fail(QStringLiteral("no focus event after Tab on the %1").arg(where));
            times << at - sent;
            quiet();
        }
        std::sort(times.begin(), times.end());
        out << "  Tab to the focus event on the " << where << ": median " << times.at(times.size() / 2) << " ms, worst "
            << times.last() << " ms (" << times.size() << " keys)\n";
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
