// The app's key gate against a stand-in for the accessibility registry on an accessibility bus
// of its own, at an X display of its own: keys typed at a window behind the gate reach it once
// and in the order typed, shortcuts included, however the registry answers (late, out of
// order, never), and a key the reader takes never acts; a registry that comes back is told of
// the app again; and the real app holds a key typed while the session bus is frozen and still
// ends gracefully on SIGTERM.

#include <AppProcess.h>
#include <FreePort.h>
#include <PeerProcess.h>
#include <PromptingKeyring.h>
#include <RegistryStandIn.h>
#include <TestStep.h>
#include <XDesktop.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>


namespace {

// Letters, and the Escape whose Shortcut puts "|" in the field, as xdotool names the keys.
const QStringList letters = QStringLiteral("a b c d e f g h i j k l").split(QLatin1Char(' '));
const QStringList withShortcut = QStringLiteral("a b c d e f g h Escape i j k").split(QLatin1Char(' '));
// Each key is asked about twice, its press (call 2 × its place) and its release.
constexpr int callsPerKey = 2;

} // namespace

class tst_ReaderKeyGate final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void keysArriveOnceInOrder_data();
    void keysArriveOnceInOrder();
    void registryThatComesBackKnowsTheApp();
    void frozenSessionBusHoldsNoKeyAndEndsGracefully();

private:
    // Starts the probe window at the display and waits until it is shown, focused, and known to
    // the registry.
    void startProbe();
    // Types `keys` (xdotool's names) at the focused window.
    void type(const QStringList &keys);
    // Waits until the probe's field reads `text`; the failure names what it read last.
    void waitForField(const QString &text);
    // Waits until the registry was asked about the release of the key named `name`.
    void waitForRelease(const QString &name);

    XDesktop m_desktop;
    PromptingKeyring m_session{PromptingKeyring::Answer::cancel, PromptingKeyring::Start::unlockedLogin};
    RegistryStandIn m_registry;
    QTemporaryDir m_runtime;
    PeerProcess m_probe;
};

void tst_ReaderKeyGate::initTestCase()
{
    if (!XDesktop::missingPrograms().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no %1 (scripts/install-deps installs them)").arg(XDesktop::missingPrograms().join(", "))));
    QVERIFY2(m_desktop.start(QSize(640, 480)), qPrintable(m_desktop.error()));
    // One press a key, however late xdotool's release comes on a loaded machine.
    QVERIFY(m_desktop.setKeyRepeat(false));
    QVERIFY(m_session.start());
    QVERIFY(m_registry.start(m_session.busAddress()));
    // The apps started here serve a reader from the start, on the bus the session bus names.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qunsetenv("AT_SPI_BUS_ADDRESS");
}

void tst_ReaderKeyGate::cleanup()
{
    m_probe.stop();
    m_registry.reset();
}

void tst_ReaderKeyGate::startProbe()
{
    QProcessEnvironment env = m_session.environment();
    env.insert(QStringLiteral("DISPLAY"), m_desktop.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_probe.setEnvironment(env);
    const int embeds = m_registry.embeds();
    QVERIFY(m_probe.start(QStringLiteral("reader_key_gate_probe"), {}));
    QVERIFY2(!m_probe.waitFor(QStringLiteral("shown"), 60000).isEmpty(), "the probe's window did not show");
    QVERIFY2(QTest::qWaitFor([&] { return m_registry.embeds() > embeds; }, 60000),
             "the probe did not make itself known to the registry");
    QString window;
    QVERIFY2(QTest::qWaitFor([&] { return !(window = m_desktop.shownWindow(QStringLiteral("key gate probe"))).isEmpty(); }, 60000),
             "the window system does not show the probe's window");
    QVERIFY(m_desktop.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
}

void tst_ReaderKeyGate::type(const QStringList &keys)
{
    QVERIFY(m_desktop.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys));
}

void tst_ReaderKeyGate::waitForField(const QString &text)
{
    QString last;
    const bool read = QTest::qWaitFor(
        [&] {
            for (QString line; !(line = m_probe.waitFor(QStringLiteral("typed "), 0)).isEmpty();)
                last = line.mid(6);
            return last == text;
        },
        60000);
    QVERIFY2(read, qPrintable(QStringLiteral("the field never read \"%1\"; last \"%2\"").arg(text, last)));
}

void tst_ReaderKeyGate::waitForRelease(const QString &name)
{
    const auto asked = [&] {
        const QList<RegistryStandIn::KeyCall> calls = m_registry.keyCalls();
        return std::any_of(calls.begin(), calls.end(),
                           [&](const RegistryStandIn::KeyCall &call) { return call.name == name && !call.pressed; });
    };
    QVERIFY2(QTest::qWaitFor(asked, 60000), qPrintable(QStringLiteral("the registry was never asked about %1's release").arg(name)));
}

void tst_ReaderKeyGate::keysArriveOnceInOrder_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<int>>("heldBack");
    QTest::addColumn<QList<int>>("unanswered");
    QTest::addColumn<QString>("consumed");
    QTest::addColumn<QString>("field");

    const QString all = QStringLiteral("abcdefgh|ijk");
    QTest::newRow("answered at once") << withShortcut << QList<int>() << QList<int>() << QString() << all;
    // Every later key is answered while the first waits: each answer goes to its own key.
    QTest::newRow("letters, the first answered after all the others")
        << letters << QList<int>{0} << QList<int>() << QString() << QStringLiteral("abcdefghijkl");
    QTest::newRow("letters, every third press answered last, latest first")
        << letters << QList<int>{0, 6, 12, 18} << QList<int>() << QString() << QStringLiteral("abcdefghijkl");
    QTest::newRow("the first answered after all the others") << withShortcut << QList<int>{0} << QList<int>() << QString() << all;
    // The Shortcut's key is typed while a letter before it waits.
    QTest::newRow("a letter before the shortcut answered last")
        << withShortcut << QList<int>{14} << QList<int>() << QString() << all;
    QTest::newRow("the shortcut's key answered last") << withShortcut << QList<int>{16} << QList<int>() << QString() << all;
    // The gate gives up on the call and lets the key go, in its place.
    QTest::newRow("one press never answered") << withShortcut << QList<int>() << QList<int>{4} << QString() << all;
    QTest::newRow("the reader takes a letter, late")
        << withShortcut << QList<int>{4, 5} << QList<int>() << QStringLiteral("c") << QStringLiteral("abdefgh|ijk");
    QTest::newRow("the reader takes the shortcut's key")
        << withShortcut << QList<int>() << QList<int>() << QStringLiteral("Escape") << QStringLiteral("abcdefghijk");
}

void tst_ReaderKeyGate::keysArriveOnceInOrder()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, heldBack);
    QFETCH(QList<int>, unanswered);
    QFETCH(QString, consumed);
    QFETCH(QString, field);
    STEP(startProbe());
    m_registry.reset();
    m_registry.holdBack(heldBack);
    m_registry.neverAnswer(unanswered);
    if (!consumed.isEmpty())
        m_registry.consume(consumed);
    STEP(type(typed));
    STEP(waitForRelease(typed.constLast()));
    m_registry.answerHeldBack();
    STEP(waitForField(field));
    // Nothing more comes for those keys: the next key comes right after them.
    STEP(type({QStringLiteral("period")}));
    STEP(waitForField(field + QLatin1Char('.')));
}

// The registry dies and the bus starts a new one: the app tells the new one of itself, as a
// fresh reader that asks the new registry for the desktop's apps then finds it.
void tst_ReaderKeyGate::registryThatComesBackKnowsTheApp()
{
    STEP(startProbe());
    QVERIFY(m_registry.restart());
    QVERIFY2(QTest::qWaitFor([&] { return m_registry.embeds() == 1; }, 60000),
             "the app did not make itself known to the new registry");
    // And its keys go on.
    STEP(type({QStringLiteral("a")}));
    STEP(waitForField(QStringLiteral("a")));
}

// The real app at the display, logged out, with a reader on: the session bus stops (SIGSTOP) and
// a key is typed. The app holds the key and asks the registry about it, and SIGTERM then ends it
// gracefully (status 0), before the exit deadline.
void tst_ReaderKeyGate::frozenSessionBusHoldsNoKeyAndEndsGracefully()
{
    PromptingKeyring session(PromptingKeyring::Answer::cancel, PromptingKeyring::Start::unlockedLogin);
    QVERIFY(session.start());
    RegistryStandIn registry;
    QVERIFY(registry.start(session.busAddress()));
    QTemporaryDir folder;
    QVERIFY(AppProcess::prepare(folder, AppProcess::readySettings(freePort(), freePort())));
    QProcess app;
    QVERIFY(AppProcess::launch(app, folder, {}, AppProcess::Output::captured, &session, &m_desktop));
    QVERIFY2(AppProcess::waitWhileRunning(app, [&] { return registry.embeds() > 0; }),
             "the app did not make itself known to the registry");
    QString window;
    QVERIFY2(AppProcess::waitWhileRunning(app, [&] { return !(window = m_desktop.shownWindow(QStringLiteral("Tavrin"))).isEmpty(); }),
             "the window system does not show the app's window");
    QVERIFY(m_desktop.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));

    QVERIFY(session.freezeBus());
    QVERIFY(m_desktop.xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    QVERIFY2(QTest::qWaitFor([&] { return registry.keyCalls().size() >= callsPerKey; }, 60000),
             "the app never asked the registry about the key typed");
    app.terminate();
    QVERIFY(app.waitForFinished(-1));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(app.exitCode() == 0, app.readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(tst_ReaderKeyGate)
#include "tst_readerkeygate.moc"
