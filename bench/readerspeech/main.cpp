// bench_readerspeech: the time from a key to Debian's Orca's speech in the real `tavrin`, and
// how late a screen reader may answer about a key it takes for itself before the app acts on
// the key anyway. Each edition logged in at an X desktop of its own with Orca running:
// - Tab through the lobby and through the game page: per screen the median, 90th percentile
//   and worst time from the key to Orca's first word after it;
// - (default edition) a reader that takes Return and answers after 50 ms to 3.5 s: for each
//   delay, whether Return on the broadcast sheet still started the broadcast.
//
//   dbus-run-session -- ./scripts/with-keyring build/bin/bench_readerspeech [--app <tavrin>] [--tabs <n>]
//
// --app runs another build of the app (another commit's) with this build's peers.

#include <AccessibleDesktop.h>
#include <AccountPeerProcess.h>
#include <AppProcess.h>
#include <FreePort.h>
#include <GatewayPeerProcess.h>
#include <OrcaReader.h>
#include <PeerProcess.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

class Bench
{
public:
    Bench(QString app, int tabs) : m_app(std::move(app)), m_tabs(tabs) {}

    bool setUp()
    {
        if (!m_desktop.start(QSize(1280, 1000)))
            return fail(m_desktop.error());
        // Each Tab is one press, also when its release comes late on a loaded machine.
        if (!m_desktop.x().setKeyRepeat(false))
            return fail(QStringLiteral("the display's key repeat stayed on"));
        m_desktop.useInThisProcess();
        if (!m_orca.start(m_desktop.environment()))
            return fail(m_orca.error());
        if (!m_account.start() || !m_gateway.start())
            return fail(QStringLiteral("the peers did not start"));
        return true;
    }

    void edition(const QString &brand)
    {
        out << "edition " << (brand.isEmpty() ? QStringLiteral("default") : brand) << Qt::endl;
        if (!launch(brand))
            return;
        const bool vex = brand == QLatin1String("vex");
        const QString comma = vex ? QStringLiteral("，") : QStringLiteral(",");
        report(QStringLiteral("lobby"), tabTimes());
        // The sheet is the same window in both editions.
        if (!vex)
            lateAnswers();
        if (tabTo(QStringLiteral("继续上次 德州扑克 WePoker") + comma + QStringLiteral("进入平台页"))) {
            const qsizetype page = m_orca.mark();
            key(QStringLiteral("space"));
            m_orca.waitForSpeech(QString(), page, 30000);
            report(QStringLiteral("game page"), tabTimes());
        }
        stopApp();
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    bool launch(const QString &brand)
    {
        QHash<QString, QString> settings = AppProcess::readySettings(m_account.port(), freePort());
        settings.insert(QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(m_gateway.port()));
        settings.insert(QStringLiteral("TavrinBrand"), brand);
        m_folder = std::make_unique<QTemporaryDir>();
        if (!AppProcess::prepareAtDesktop(*m_folder, settings, m_account, m_desktop.keyring(),
                                          QStringLiteral("bench@example.com"), m_app))
            return false;
        const qsizetype from = m_orca.mark();
        if (!AppProcess::launch(m_process, *m_folder, {QStringLiteral("--platform"), QStringLiteral("wpk")},
                                AppProcess::Output::silent, &m_desktop.keyring(), &m_desktop.x()))
            return false;
        if (m_orca.waitForSpeech(QStringLiteral("Tavrin"), from) < 0) {
            out << "  Orca never presented the app" << Qt::endl;
            return false;
        }
        return true;
    }

    void stopApp()
    {
        PeerProcess::stopProcess(m_process);
        m_folder.reset();
    }

    void key(const QString &name) { m_desktop.x().xdotool({QStringLiteral("key"), name}); }

    // Milliseconds from each of the Tabs to Orca's first utterance after it.
    QList<int> tabTimes()
    {
        QList<int> times;
        for (int i = 0; i < m_tabs; ++i) {
            const qsizetype from = m_orca.mark();
            const QTime pressed = QTime::currentTime();
            key(QStringLiteral("Tab"));
            const qsizetype spoken = m_orca.waitForSpeech(QString(), from, 30000);
            if (spoken < 0) {
                out << "  a Tab without speech" << Qt::endl;
                continue;
            }
            times << pressed.msecsTo(m_orca.utterances().at(spoken).at);
        }
        return times;
    }

    bool tabTo(const QString &words)
    {
        for (int i = 0; i < 40; ++i) {
            const qsizetype from = m_orca.mark();
            key(QStringLiteral("Tab"));
            if (m_orca.waitForSpeech(QString(), from, 30000) < 0)
                return false;
            if (m_orca.waitForSpeech(words, from, 0) >= 0)
                return true;
        }
        out << "  never reached " << words << Qt::endl;
        return false;
    }

    static void report(const QString &screen, QList<int> times)
    {
        if (times.isEmpty())
            return;
        std::sort(times.begin(), times.end());
        out << "  " << screen << ": Tab to speech over " << times.size() << " keys: median " << times.at(times.size() / 2)
            << " ms, 90% " << times.at(times.size() * 9 / 10) << " ms, worst " << times.last() << " ms" << Qt::endl;
    }

    // Return on the broadcast sheet with a reader that takes Return and answers late.
    void lateAnswers()
    {
        for (const int delay : {50, 150, 400, 1000, 2500, 3500}) {
            QProcess listener;
            listener.setProcessEnvironment(m_desktop.environment());
            listener.start(QStringLiteral(TAVRIN_TEST_SUPPORT_DIR "/late-key-listener"),
                           {QStringLiteral("Return"), QString::number(delay)});
            const auto printed = [&listener](const QByteArray &text) {
                return QTest::qWaitFor([&] { return listener.peek(1 << 16).contains(text); }, 60000);
            };
            if (!printed("listening") || !tabTo(QStringLiteral("开始录屏"))) {
                out << "  late reader " << delay << " ms: no sheet" << Qt::endl;
                return;
            }
            key(QStringLiteral("space"));
            if (!QTest::qWaitFor([&] { return !m_desktop.x().shownWindow(QStringLiteral("屏幕直播")).isEmpty(); }, 60000)) {
                out << "  late reader " << delay << " ms: the sheet did not open" << Qt::endl;
                return;
            }
            const qsizetype from = m_gateway.allLines().size();
            const qsizetype pressed = m_orca.mark();
            key(QStringLiteral("Return"));
            printed("consumed Return\nconsumed Return");
            PeerProcess::stopProcess(listener);
            const bool started = m_gateway.waitForLine(QStringLiteral("hello ok"), from, 5000).has_value();
            out << "  late reader " << delay << " ms: the consumed Return "
                << (started ? "started the broadcast" : "did nothing") << Qt::endl;
            if (started) {
                // Stop it again from the sheet, once the focus is back on the record button.
                m_orca.waitForSpeech(QStringLiteral("停止录屏"), pressed, 30000);
                const qsizetype opened = m_orca.mark();
                key(QStringLiteral("space"));
                m_orca.waitForSpeech(QStringLiteral("停止直播 push button"), opened, 30000);
                key(QStringLiteral("space"));
                m_gateway.waitForLine(QStringLiteral("bye"), from, 30000);
            } else {
                // Back on the record button: its words, once spoken, are not taken for the next
                // round's first Tab.
                const qsizetype closed = m_orca.mark();
                key(QStringLiteral("Escape"));
                m_orca.waitForSpeech(QStringLiteral("开始录屏"), closed, 30000);
            }
        }
    }

    QString m_app;
    int m_tabs;
    AccessibleDesktop m_desktop;
    OrcaReader m_orca;
    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_process;
    QString m_error;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The time from a key to Orca's speech in the real app of each edition, and how late a reader may answer about a key it takes (run inside dbus-run-session with a keyring)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("app"), QStringLiteral("Another build of the app."), QStringLiteral("tavrin")});
    parser.addOption({QStringLiteral("tabs"), QStringLiteral("Tabs per screen."), QStringLiteral("n"), QStringLiteral("20")});
    parser.process(app);
    Bench bench(parser.value(QStringLiteral("app")), parser.value(QStringLiteral("tabs")).toInt());
    if (!bench.setUp()) {
        out << "bench_readerspeech: " << bench.error() << Qt::endl;
        return 1;
    }
    for (const QString &brand : {QString(), QStringLiteral("vex")})
        bench.edition(brand);
    return 0;
}
