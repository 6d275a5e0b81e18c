#include "TavrinApp.h"

#include "AppModel.h"
#include "DiagLog.h"
#include "ExitDeadline.h"
#include "QmlTypes.h"
#include "ScreenReaderTree.h"

#include <AppPaths.h>
#include <BuildEnvironment.h>
#include <Keychain.h>
#include <UserDefaults.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QUrl>
#include <QWindow>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcApp, "tavrin.app")

namespace {

int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the notifier picks the byte up on the main thread, and
    // the exit deadline runs even if the main thread never gets to it.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
    ExitDeadline::arm();
}

} // namespace

TavrinApp::TavrinApp(const QStringList &arguments, QObject *parent)
    : QObject(parent)
{
    // Folders and files that an earlier version left readable by others.
    AppPaths::keepOwnFilesPrivate();
    // A problem report shows why the settings changed: a damaged settings file moved aside, or
    // settings that cannot be read or kept, also when met before this.
    UserDefaults::setProblemReport([log = DiagLog::app(QStringLiteral("settings"))](const QString &message) {
        log.warning(message);
    });
    // A desktop's keyring that stops answering is why its calls fail at once until it answers.
    Keychain::setSilenceReport([log = DiagLog::app(QStringLiteral("app"))](bool silent) {
        if (silent)
            log.warning(QStringLiteral("钥匙串 %1 ms 未应答 → 钥匙串调用直接失败,直到它再应答").arg(Secrets::callTimeoutMs));
        else
            log.log(QStringLiteral("钥匙串恢复应答"));
    });
    // While the screens load: the start's first reads then find the keyring answering, or silent.
    Keychain::connectAhead();
    AppModel::setLaunchArguments(arguments);
    installSignalHandlers();
    m_termination.endInOrderOnDisplayLoss();
}

TavrinApp::~TavrinApp() = default;

QStringList TavrinApp::qtArguments(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i > 0 && arguments[i] == QLatin1String("--platform")) {
            ++i; // its value goes with it
            continue;
        }
        kept.append(arguments[i]);
    }
    return kept;
}

void TavrinApp::installSignalHandlers()
{
    ExitDeadline::enable();
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        m_termination.terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool TavrinApp::load()
{
    ScreenReaderTree::install();
    // The day log's start line comes before the first window, whose graphics set-up is where a
    // display lost during the start is met.
    if (BuildEnvironment::environmentReady())
        QmlTypes::appModel().bootstrap();
    AppTermination::endIfTheDisplayIsGone();
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/App/Main.qml")));
    if (m_engine.rootObjects().isEmpty())
        return false;
    m_termination.watch(mainWindow());
    return true;
}

QWindow *TavrinApp::mainWindow() const
{
    const QList<QObject *> roots = m_engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QWindow *>(roots.constFirst());
}

void TavrinApp::bringForward()
{
    QWindow *window = mainWindow();
    if (!window)
        return;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
    qCInfo(lcApp) << "main window brought forward for a later start";
}
