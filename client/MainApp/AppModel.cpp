/*
 * Holds the app's central state and connects the loopback FrameReceiver, the StreamUplink, the
 * remote HUD, the cached account and the account session. The constructor reads settings, the
 * account cache and the stored token, and bootstrap, run once, wires the callbacks and timers and
 * starts the receiver. Video samples go from the receiver's thread straight to the uplink under
 * the CallbackGate. Uplink events either go back to the receiver at once or are queued and handled
 * in batches on the main thread, where they change properties and the overlay. Account requests
 * carry m_authGeneration, so answers from before a logout or a new login are dropped.
 * Open-platform changes wait while canChangePlatform is false, and settleOpenPlatforms applies
 * them later.
 */
#include "AppModel.h"

#include "AaSquidSettings.h"
#include "AccountStore.h"
#include "AdviceModelSetting.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "DiagLog.h"
#include "EventLog.h"
#include "ExtensionHeartbeat.h"
#include "FrameReceiver.h"
#include "GameCatalog.h"
#include "GatewayMessage.h"
#include "HUDFrame.h"
#include "KeepAlive.h"
#include "MachineID.h"
#include "OpenPlatformSync.h"
#include "RemoteHUD.h"
#include "SquidManualSettings.h"
#include "StoredNumber.h"
#include "StreamUplink.h"
#include "UplinkEventQueue.h"

#include <DaxCredentials.h>
#include <DaxLogin.h>
#include <LogReport.h>

#include <BuildEnvironment.h>
#include <Clock.h>
#include <DeviceInfo.h>
#include <PipPlatform.h>
#include <UserDefaults.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLocale>
#include <QMutex>
#include <QPointer>

#include <algorithm>

namespace {

// Seconds passed as the margin to daxShouldRefresh and daxExpiryNotice wherever the login's
// validity or its expiry notice is judged.
constexpr int expiryMarginSec = 600;
// The resend countdown starts here after a code is sent and drops by one each second, 60, 59, … 1,
// then 0.
constexpr int verifyCodeCooldownStart = 60;
// Uplink events handled in one turn of the main thread's event loop.
constexpr qsizetype uplinkEventBatch = 16;

const QString loginNeededText = QStringLiteral("登录你的账号");
const QString loginValidText = QStringLiteral("登录凭证有效");
const QString loginExpiredText = QStringLiteral("登录已过期，请重新登录");
const QString noAccountEndpointText = QStringLiteral("登录服务地址未配置,请安装最新版本");

// A QSet has no order. Sorting gives stable text for the log lines and for openPlatformList; for
// example, {"wpk","aa"} becomes ["aa","wpk"].
QStringList sortedKeys(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

QString uplinkKindName(UplinkState::Kind kind)
{
    switch (kind) {
    case UplinkState::Kind::connecting: return QStringLiteral("connecting");
    case UplinkState::Kind::retrying: return QStringLiteral("retrying");
    case UplinkState::Kind::failed: return QStringLiteral("failed");
    case UplinkState::Kind::idle: return QStringLiteral("idle");
    case UplinkState::Kind::handshaking: return QStringLiteral("handshaking");
    case UplinkState::Kind::streaming: return QStringLiteral("streaming");
    }
    // Reached only for a value outside the enum's cases, which is then reported as "idle".
    return QStringLiteral("idle");
}

UplinkStateInfo stateInfo(const UplinkState &state)
{
    return {uplinkKindName(state.kind), int(state.attempt), state.delay, state.reason};
}

WelcomeInfo welcomeInfo(const Welcome &w)
{
    WelcomeInfo info;
    info.sessionID = w.sessionID;
    info.serverVersion = w.serverVersion;
    info.pipelineFingerprint = w.pipelineFingerprint;
    info.requestKeyframe = w.requestKeyframe;
    // An absent optional becomes an invalid QVariant instead of a number, so the view can tell
    // "not sent" apart from 0 or false.
    info.gen = w.gen ? QVariant(*w.gen) : QVariant();
    info.resumed = w.resumed ? QVariant(*w.resumed) : QVariant();
    info.hasCapture = w.capture.has_value();
    return info;
}

ExtensionHeartbeatInfo heartbeatInfo(const ExtensionHeartbeat &h)
{
    return {h.ageSec, h.event, h.connected, h.encoding, h.summary};
}

// Every numeric counter is widened to qint64. For std::optional<qint64> fields, the overload below
// is the exact match and wins, giving an invalid QVariant when the field is empty.
template<typename Number>
QVariant statsValue(Number value)
{
    return QVariant::fromValue(qint64(value));
}

QVariant statsValue(const std::optional<qint64> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

LoopbackCountersInfo countersInfo(const FrameReceiver::Counters &c)
{
    // lastPtsMs is cast to qint64 to match the other counter fields of the view type.
    return {c.connections, c.samples, c.bytes, c.keyframes, c.lastSeq, qint64(c.lastPtsMs), c.ignoredPackets,
            c.controlsSent};
}

QVariantList intList(const QList<int> &values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

// The gateway's "squid_multipliers" setting: the node multipliers of "wpk", or the rows of
// [held count, multiplier] of the "aa" table.
QJsonObject squidMultipliersSetting(const QVariantList &multipliers)
{
    return {{QStringLiteral("squid_multipliers"), QJsonArray::fromVariantList(multipliers)}};
}

// The application state in the platform's numbering: 0 active, 1 inactive, 2 background.
int appStateRawValue()
{
    // Without a QGuiApplication there is no application state to ask, so the code reports
    // background.
    if (!qGuiApp)
        return int(AppState::background);
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive: return int(AppState::active);
    case Qt::ApplicationInactive: return int(AppState::inactive);
    default: return int(AppState::background);
    }
}

PipLayout layoutFor(const QString &platform)
{
    // Pineapple platforms get the strip layout of the overlay, and every other platform gets the
    // block layout.
    return AppSettings::pineapplePlatforms().contains(platform) ? PipLayout::strip : PipLayout::block;
}

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Wraps `task` as a callback that runs it with the model on the main thread one event-loop turn
// after the call, also when it is called at once or already on the main thread, and not at all
// once the model is gone. So an answer never changes the model inside the call that asked for it.
template<typename Task>
auto onMainThreadLater(AppModel *model, Task task)
{
    // The QPointer is checked inside the queued lambda, so it is checked when the task runs on the
    // main thread and not when the callback is called. The arguments are captured by copy, so
    // references the caller passed need not outlive its call.
    return [self = QPointer<AppModel>(model), task = std::move(task)](const auto &...args) {
        QMetaObject::invokeMethod(qApp, [self, task, args...] {
            if (self)
                task(self.data(), args...);
        }, Qt::QueuedConnection);
    };
}

} // namespace

// Lets the receiver's and the uplink's threads reach each other and the model only while
// the model exists: the destructor closes it before either component goes away.
struct CallbackGate
{
    // The sample and event callbacks hold this lock while they use the uplink or the model, and
    // the destructor holds it while it clears open. So once open is false, no callback is part-way
    // through its work.
    QMutex mutex;
    bool open = true;
};

// The model's parts: the callback gate, its log, the stream pipeline with the queue of its
// events to the main thread, the account's cached values, the keep-alive, the open-platform
// client, the account session and the application lifecycle it observes.
struct AppModel::Components
{
    // The model is the account store's context, so its throttled writes belong to the model's
    // thread.
    Components(UserDefaults &defaults, QObject *model)
        : account(defaults, model)
        , openPlatformSync(defaults, OpenPlatformSync::sessionTransport())
    {
    }

    // Shared so that the lambdas handed to the receiver and the uplink keep the gate alive on
    // their own threads, whatever order the parts are destroyed in.
    std::shared_ptr<CallbackGate> gate = std::make_shared<CallbackGate>();
    DiagLog log = DiagLog::app(QStringLiteral("app"));
    FrameReceiver receiver;
    StreamUplink uplink;
    UplinkEventQueue uplinkEvents;
    AccountStore account;
    KeepAlive keepAlive;
    OpenPlatformSync openPlatformSync;
    std::unique_ptr<DaxCredentials> credentials;
    std::unique_ptr<AppLifecycle> lifecycle;
    // The last application state seen. The lifecycle handler compares it with the new state to
    // detect a return from the background.
    AppState lastAppState = AppState::active;
};

AppModelServices AppModelServices::processDefaults()
{
    return {UserDefaults::standard(), AppSettings::shared(), RemoteHUD::shared(), EventLog::shared(),
            std::make_shared<KeychainDaxTokenStorage>(), [] { return MachineID::current(); }};
}

namespace {
// Once setLaunchArguments has run, its list is used instead of QCoreApplication::arguments(), even
// when that list is empty.
QStringList g_launchArguments;
bool g_launchArgumentsSet = false;
} // namespace

void AppModel::setLaunchArguments(const QStringList &arguments)
{
    g_launchArguments = arguments;
    g_launchArgumentsSet = true;
}

QStringList AppModel::launchArguments()
{
    return g_launchArgumentsSet ? g_launchArguments : QCoreApplication::arguments();
}

// --- construction and start-up ---------------------------------------------------------

AppModel::AppModel()
    : AppModel(AppModelServices::processDefaults())
{
}

AppModel::AppModel(AppModelServices services)
    : m_hud(HUDFrame::initial(double(Clock::shared().wallMs())))
    , m_services(std::move(services))
    , m_c(std::make_unique<Components>(m_services.defaults, this))
{
    // Every step below reads stored values only; nothing is started until bootstrap.
    UserDefaults &defaults = m_services.defaults;

    // The guide flags and the squid settings from the defaults; every other property starts
    // at its fixed initial value.
    m_pipGuideDone = m_services.settings.pipGuideDone();
    m_pipStripGuideDone = m_services.settings.pipStripGuideDone();
    m_squidManual = SquidManualStore::load(defaults);
    m_aaSquid = AaSquidStore::load(defaults);

    // The advice model, read once for each property.
    m_selectedAdviceModel = AdviceModel::load(defaults);
    m_activeAdviceModel = AdviceModel::load(defaults);

    // The open platforms of the raw server address (not the active one).
    const QString base = m_services.settings.serverBase();
    // The build's supported platforms intersected with the server list cached for the raw base.
    // When no list is cached, the build's default open list is used instead.
    const QSet<QString> open = effectiveOpenPlatforms(base);
    GameCatalog::setOpenPlatformKeys(open);
    // The gate starts with this set applied and nothing pending, so a later identical answer
    // changes nothing.
    m_openPlatformGate = OpenPlatformGate{open, std::nullopt};
    m_openPlatformBase = base;
    m_openPlatforms = open;

    // The active server address, the stored platform among the open ones, the account endpoint.
    m_serverBase = m_services.settings.activeServerBase();
    m_platform = m_services.settings.platform();
    GameCatalog::setCurrentPlatform(m_platform);
    m_daxEndpoint = m_services.settings.daxEndpoint();

    // The account session.
    m_c->credentials = std::make_unique<DaxCredentials>(QString(), m_services.machineID(), m_platform,
                                                        m_services.tokenStorage);

    // Logged in while the stored token is valid for the expiry margin; the last game is adopted
    // once, when logged in.
    const bool required = daxShouldRefresh(m_c->credentials->currentToken(), Clock::shared().wallTime(),
                                           expiryMarginSec);
    // The last game is adopted only when the stored token is still valid for the margin, that is,
    // when required is false.
    m_services.settings.adoptLastGameOnce(!required);
    m_lastGameID = m_services.settings.lastGameID();
    m_loginRequired = required;
    m_loginMessage = required ? loginNeededText : loginValidText;

    // The cached account display and the login expiry.
    restoreAccountDisplay();
    refreshExpiryState();

    // A token the keyring could not give yet (kept locked, or it did not answer in time): once
    // it can (the desktop asks the user to unlock it, or it answers late), the login goes on.
    if (required)
        m_services.tokenStorage->retryUnreadAsync(onMainThreadLater(this, [](AppModel *self, DaxTokenRetry retry) {
            // The keyring's later answer reaches loginWithTheRetriedToken one event-loop turn
            // later on the main thread, and never reaches it once the model is gone.
            self->loginWithTheRetriedToken(retry);
        }));
}

void AppModel::loginWithTheRetriedToken(DaxTokenRetry retry)
{
    // Only the readable case goes on to re-check the login; the other two cases end here, and only
    // refused is logged.
    switch (retry) {
    case DaxTokenRetry::nothingUnread:
        return;
    case DaxTokenRetry::refused:
        m_c->log.log(QStringLiteral("钥匙串仍锁定,未读到登录凭证 → 需要登录"));
        return;
    case DaxTokenRetry::readable:
        break;
    }
    // A login made while the keyring was slow has already set things up, so only a log line is
    // written.
    if (!m_loginRequired) {
        m_c->log.log(whatTheKeyringDid() + QStringLiteral(",登录已有效"));
        return;
    }
    // Re-reads the token. If the login turns from required to valid, refreshLoginState calls
    // continueWithTheStoredLogin, which writes its own log line; otherwise the line below is
    // logged.
    refreshLoginState();
    if (m_loginRequired)
        m_c->log.log(whatTheKeyringDid() + QStringLiteral(",未读到有效登录凭证 → 需要登录"));
}

QString AppModel::whatTheKeyringDid() const
{
    return m_services.tokenStorage->foundLocked() ? QStringLiteral("钥匙串已解锁") : QStringLiteral("钥匙串恢复应答");
}

void AppModel::continueWithTheStoredLogin()
{
    m_c->log.log(whatTheKeyringDid() + QStringLiteral(",读到登录凭证 → 登录有效"));
    if (!m_bootstrapped)
        return; // the start-up fetches the profile and shows the frame itself
    // After bootstrap nothing else would fetch the profile or start a session for a login that
    // became valid late, so both are done here.
    fetchProfile();
    startSessionIfPossible();
    updateLocalHUD();
}

AppModel::~AppModel()
{
    {
        // Clearing the flag under the lock waits for any sample or event callback that is running.
        // After it, the callbacks drop what they are given.
        QMutexLocker lock(&m_c->gate->mutex);
        m_c->gate->open = false;
    }
    // Writes the throttled balance and hand cost that are still waiting before Components is
    // destroyed.
    flushSettings();
}

void AppModel::flushSettings()
{
    m_c->account.flush();
}

void AppModel::whenUplinkClosed(std::function<void()> done)
{
    m_c->uplink.whenClosed(std::move(done));
}

void AppModel::endSessionAtTheUplink(const QString &reason)
{
    // Goes straight to the uplink with the server notified; unlike endSession, no model property
    // is changed.
    m_c->uplink.endSession(reason, true);
}

void AppModel::bootstrap()
{
    // Returns before m_bootstrapped is set, so a later call made once the environment is ready
    // still runs the start-up.
    if (!BuildEnvironment::environmentReady())
        return;
    if (m_bootstrapped)
        return;
    m_bootstrapped = true;

    // Launch overrides are imported with a check that accepts an account endpoint only when
    // daxHTTPBase can form an HTTP base from it.
    m_services.settings.importLaunchOverrides(launchArguments(), AppSettings::launchEnvironment(),
                                        [](const QString &endpoint) { return daxHTTPBase(endpoint).has_value(); });
    // Reloading after the import lets the overrides change the server base, the endpoint and the
    // platform before the start line logs them.
    reloadSettings();

    const QString startLine = QStringLiteral("启动 v") + AppInfo::version() + QLatin1Char('(') + AppInfo::build()
        + QStringLiteral(") 环境=") + BuildEnvironment::string(QStringLiteral("TavrinEnvironment")) + QLatin1Char(' ')
        + QStringLiteral("服务器=") + (m_serverBase.isEmpty() ? QStringLiteral("未设置") : m_serverBase)
        + QLatin1Char(' ') + QStringLiteral("平台=") + m_platform + QStringLiteral(" 开放平台=[")
        + sortedKeys(m_openPlatforms).join(QLatin1Char(',')) + QStringLiteral("] ") + QStringLiteral("登录=")
        + (m_loginRequired ? QStringLiteral("需要") : QStringLiteral("有效")) + QStringLiteral(" 手动设置 ")
        + m_squidManual.logText() + QLatin1Char(' ') + m_aaSquid.logText() + QLatin1Char(' ')
        + QStringLiteral("AI档位=") + AdviceModel::rawValue(m_selectedAdviceModel);
    m_c->log.log(startLine);

    const DiagLog keepAliveLog = DiagLog::app(QStringLiteral("keepalive"));
    m_c->keepAlive.start([keepAliveLog](const QString &message) { keepAliveLog.log(message); });

    RemoteHUD &hud = m_services.hud;
    // The HUD's callbacks are moved to the main thread one turn later and are dropped once the
    // model is gone.
    hud.onActiveChange = onMainThreadLater(this, [](AppModel *self, bool active) { self->setPipActive(active); });
    hud.onSizeChange = onMainThreadLater(this, [](AppModel *self, const QSizeF &size) {
        self->setPipContentSize(size.width(), size.height());
    });
    hud.setLayout(layoutFor(m_platform));

    QPointer<AppModel> self(this);
    m_c->receiver.onBroadcastChange = [self](bool on) {
        if (self)
            self->handleBroadcastChange(on);
    };
    // A listener that failed and could not be rebuilt leaves broadcasts dead: say so as a failed start does.
    m_c->receiver.onListenerError = [self](const QString &description) {
        if (self)
            self->showListenerFailure(description);
    };
    m_c->receiver.onListening = [self] {
        if (self)
            self->setReceiverError(QString());
    };
    StreamUplink *uplink = &m_c->uplink;
    const std::shared_ptr<CallbackGate> gate = m_c->gate;
    // Samples go directly to the uplink without a main-thread hop. Taking the gate lock for each
    // sample keeps the destructor from closing the gate while a submit is running.
    m_c->receiver.onVideoSample = [gate, uplink](const LoopbackVideoSample &sample) {
        QMutexLocker lock(&gate->mutex);
        if (gate->open)
            uplink->submit(sample);
    };
    FrameReceiver *receiver = &m_c->receiver;
    // The queue's wake posts handleUplinkEvents to the main thread. It is set before onEvent is
    // installed, so the queue can always wake the model for a pushed event.
    m_c->uplinkEvents.setWake([this] {
        QMetaObject::invokeMethod(this, [this] { handleUplinkEvents(); }, Qt::QueuedConnection);
    });
    // route runs here, on the uplink's side and under the gate lock. Only events that touch the
    // model's properties are queued for the main thread.
    m_c->uplink.onEvent = [gate, this, receiver](const UplinkEvent &event) {
        QMutexLocker lock(&gate->mutex);
        if (gate->open)
            route(event, *receiver);
    };

    // start gives an error only on failure. A successful start clears any earlier listener error
    // text.
    if (const auto error = m_c->receiver.start())
        showListenerFailure(error->description);
    else
        setReceiverError(QString());

    startExpiryWatch();
    // A required login skips the profile fetch. The login's success handler fetches the profile
    // later.
    if (!m_loginRequired)
        fetchProfile();

    // Once a second this timer updates the stats and also retries any open-platform set that is
    // waiting, through settleOpenPlatforms.
    m_statsTimer = Clock::shared().every(this, 1.0, [self] {
        if (self)
            self->refreshStats();
    });

    // Created once, and only in a GUI application, since the lifecycle follows QGuiApplication's
    // state.
    if (qGuiApp && !m_c->lifecycle) {
        m_c->lifecycle = std::make_unique<QtAppLifecycle>();
        m_c->lastAppState = m_c->lifecycle->state();
        connect(m_c->lifecycle.get(), &AppLifecycle::stateChanged, this, [this](AppState state) {
            // Only a move from background to any other state counts. A move from inactive to
            // active does not refresh. For example, background then inactive triggers one fetch.
            const bool enteringForeground = m_c->lastAppState == AppState::background && state != AppState::background;
            m_c->lastAppState = state;
            if (enteringForeground)
                refreshOpenPlatforms(QStringLiteral("回到前台"));
        });
    }

    // The start-up fetch of the open platforms runs whatever the login state, and its answer may
    // change the platform.
    refreshOpenPlatforms(QStringLiteral("启动"));
    updateLocalHUD();
}

void AppModel::showListenerFailure(const QString &description)
{
    const QString text = QStringLiteral("回环监听启动失败:") + description;
    setReceiverError(text);
    m_c->log.error(text);
}

// --- getters -----------------------------------------------------------------------------

QStringList AppModel::openPlatformList() const
{
    return sortedKeys(m_openPlatforms);
}

QVariant AppModel::loginExpiryValue() const
{
    return m_loginExpiry ? QVariant(*m_loginExpiry) : QVariant();
}

QVariant AppModel::welcomeValue() const
{
    return m_welcome ? QVariant::fromValue(*m_welcome) : QVariant();
}

CaptureInfo AppModel::captureInfo() const
{
    const CaptureSettings &c = m_capture;
    return {c.fps, c.bitrateKbps, c.keyframeInterval, c.burstQuietMs};
}

QVariant AppModel::workerStatusValue() const
{
    return m_workerStatus ? QVariant::fromValue(*m_workerStatus) : QVariant();
}

HudFrameInfo AppModel::hudInfo() const
{
    const HUDFrame &f = m_hud;
    HudFrameInfo info;
    info.text = f.text;
    info.state = pipStateRawValue(f.state);
    info.detail = f.detail;
    info.main = f.main;
    info.mode = f.mode;
    info.atMs = f.atMs;
    // -1 marks a frame built locally; a server frame carries its generation.
    info.serverGen = f.source.isServer() ? f.source.generation : -1;
    info.platform = f.platform;
    info.headline = f.headline;
    info.rows = f.rows;
    return info;
}

QVariantMap AppModel::uplinkStatsView() const
{
    QVariantMap view;
// For each field listed by TAVRIN_UPLINK_STATS, inserts an entry keyed by the field's name, with
// statsValue choosing the conversion by the field's type.
#define TAVRIN_STATS_VIEW_ENTRY(type, name) view.insert(QStringLiteral(#name), statsValue(m_uplinkStats.name));
    TAVRIN_UPLINK_STATS(TAVRIN_STATS_VIEW_ENTRY)
#undef TAVRIN_STATS_VIEW_ENTRY
    return view;
}

QVariant AppModel::guidanceValue() const
{
    return m_guidance ? QVariant::fromValue(*m_guidance) : QVariant();
}

QVariant AppModel::gatewayErrorValue() const
{
    return m_gatewayError ? QVariant::fromValue(*m_gatewayError) : QVariant();
}

QVariant AppModel::extensionHeartbeatValue() const
{
    return m_extensionHeartbeat ? QVariant::fromValue(*m_extensionHeartbeat) : QVariant();
}

SquidManualInfo AppModel::squidManualInfo() const
{
    return {intList(m_squidManual.multipliers), m_squidManual.logText()};
}

AaSquidInfo AppModel::aaSquidInfo() const
{
    const auto &table = m_aaSquid.multiplierTable;
    return {table.has_value(), table ? AaSquidSettings::tableVariant(*table) : QVariantList(), m_aaSquid.logText()};
}

QString AppModel::selectedAdviceModelRaw() const
{
    return AdviceModel::rawValue(m_selectedAdviceModel);
}

QString AppModel::activeAdviceModelRaw() const
{
    return AdviceModel::rawValue(m_activeAdviceModel);
}

// --- computed properties -----------------------------------------------------------------

bool AppModel::canChangePlatform() const
{
    // Also gates when open-platform changes are applied (receiveOpenPlatforms,
    // settleOpenPlatforms). Each setter of the four values it reads announces
    // canChangePlatformChanged.
    return !m_broadcasting && !m_sessionID && !m_loginBusy && !m_bindingPlatform;
}

bool AppModel::adviceModelPending() const
{
    return m_selectedAdviceModel != m_activeAdviceModel;
}

QString AppModel::remainingHandsText() const
{
    // A hand cost below 1, including the 0 used when none is known, shows "--" and avoids dividing
    // by zero. Otherwise integer division is used: for example, gas 1050 with cost 100 shows "10".
    if (m_handCost < 1)
        return QStringLiteral("--");
    return QString::number(m_gas / m_handCost);
}

QString AppModel::loginExpiryText() const
{
    if (!m_loginExpiry)
        return QStringLiteral("--");
    // Shown in local time with the zh_CN locale and a month-day hour:minute pattern, for example
    // 3月7日 09:05.
    return QLocale(QStringLiteral("zh_CN")).toString(m_loginExpiry->toLocalTime(), QStringLiteral("M月d日 HH:mm"));
}

QString AppModel::expiryNoticeText() const
{
    // Before the margin the notice is None. Inside the margin it is Soon with minutes left, and
    // after the expiry it is Expired; the logged-in flag is passed as !m_loginRequired.
    const DaxExpiryNotice notice =
        daxExpiryNotice(m_loginExpiry, Clock::shared().wallTime(), !m_loginRequired, expiryMarginSec);
    switch (notice.kind) {
    case DaxExpiryNotice::Kind::Expired: return loginExpiredText;
    case DaxExpiryNotice::Kind::None: return QString();
    case DaxExpiryNotice::Kind::Soon:
        return QStringLiteral("登录还有 ") + QString::number(notice.minutes) + QStringLiteral(" 分钟到期，建议现在重新登录");
    }
    return QString();
}

// --- setters: every assignment is announced, also of an equal value ------------------------

void AppModel::setServerBase(const QString &v) { m_serverBase = v; emit serverBaseChanged(); }
// Only stores and announces the set. The catalog's open keys are set by applyOpenPlatformKeys.
void AppModel::setOpenPlatforms(const QSet<QString> &v) { m_openPlatforms = v; emit openPlatformsChanged(); }
// The catalog's current platform is set along with the property, so catalog lookups follow the
// same platform.
void AppModel::setPlatform(const QString &v) { m_platform = v; GameCatalog::setCurrentPlatform(v); emit platformChanged(); }
void AppModel::setLastGameID(const std::optional<QString> &v) { m_lastGameID = v; emit lastGameIDChanged(); }
void AppModel::setDaxEndpoint(const QString &v) { m_daxEndpoint = v; emit daxEndpointChanged(); }

// expiryNoticeText reads m_loginRequired, so its text is announced as changed too.
void AppModel::setLoginRequired(bool v)
{
    m_loginRequired = v;
    emit loginRequiredChanged();
    emit expiryNoticeTextChanged();
}

void AppModel::setLoginBusy(bool v)
{
    m_loginBusy = v;
    emit loginBusyChanged();
    emit canChangePlatformChanged();
}

void AppModel::setLoginMessage(const QString &v) { m_loginMessage = v; emit loginMessageChanged(); }
void AppModel::setVerifyCodeSent(bool v) { m_verifyCodeSent = v; emit verifyCodeSentChanged(); }
void AppModel::setVerifyCodeCooldown(int v) { m_verifyCodeCooldown = v; emit verifyCodeCooldownChanged(); }
void AppModel::setAccountName(const QString &v) { m_accountName = v; emit accountNameChanged(); }

// remainingHandsText divides gas by the hand cost, so it is announced along with each of them.
void AppModel::setGas(qint64 v)
{
    m_gas = v;
    emit gasChanged();
    emit remainingHandsTextChanged();
}

void AppModel::setGasKnown(bool v) { m_gasKnown = v; emit gasKnownChanged(); }
void AppModel::setProfileRefreshing(bool v) { m_profileRefreshing = v; emit profileRefreshingChanged(); }
void AppModel::setProfileRefreshFailed(bool v) { m_profileRefreshFailed = v; emit profileRefreshFailedChanged(); }

void AppModel::setHandCost(qint64 v)
{
    m_handCost = v;
    emit handCostChanged();
    emit remainingHandsTextChanged();
}

// Both expiry texts read m_loginExpiry.
void AppModel::setLoginExpiry(const std::optional<QDateTime> &v)
{
    m_loginExpiry = v;
    emit loginExpiryChanged();
    announceExpiryTexts();
}

void AppModel::setExpiringSoon(bool v) { m_expiringSoon = v; emit expiringSoonChanged(); }

void AppModel::announceExpiryTexts()
{
    emit loginExpiryTextChanged();
    emit expiryNoticeTextChanged();
}

void AppModel::setBroadcasting(bool v)
{
    m_broadcasting = v;
    emit broadcastingChanged();
    emit canChangePlatformChanged();
}

void AppModel::setReceiverError(const QString &v) { m_receiverError = v; emit receiverErrorChanged(); }
void AppModel::setUplinkState(const UplinkStateInfo &v) { m_uplinkState = v; emit uplinkStateChanged(); }

void AppModel::setSessionID(const std::optional<QString> &v)
{
    m_sessionID = v;
    emit sessionIDChanged();
    emit canChangePlatformChanged();
}

void AppModel::setWelcome(const std::optional<WelcomeInfo> &v) { m_welcome = v; emit welcomeChanged(); }
void AppModel::setWorkerStatus(const std::optional<WorkerStatusInfo> &v) { m_workerStatus = v; emit workerStatusChanged(); }

void AppModel::setAdvice(const QString &text, const QString &transport)
{
    m_advice = text;
    emit adviceChanged();
    m_adviceTransport = transport;
    emit adviceTransportChanged();
}

void AppModel::setGuidance(const std::optional<GuidanceInfo> &v) { m_guidance = v; emit guidanceChanged(); }
void AppModel::setGatewayError(const std::optional<GatewayErrorInfo> &v) { m_gatewayError = v; emit gatewayErrorChanged(); }

void AppModel::setSelectedAdviceModel(AdviceModelSetting v)
{
    m_selectedAdviceModel = v;
    emit selectedAdviceModelChanged();
    emit adviceModelPendingChanged();
}

void AppModel::setActiveAdviceModel(AdviceModelSetting v)
{
    m_activeAdviceModel = v;
    emit activeAdviceModelChanged();
    emit adviceModelPendingChanged();
}

void AppModel::setBindingPlatform(const std::optional<QString> &v)
{
    m_bindingPlatform = v;
    emit bindingPlatformChanged();
    emit canChangePlatformChanged();
}

void AppModel::setBindingError(const QString &v) { m_bindingError = v; emit bindingErrorChanged(); }

void AppModel::setLogReport(bool busy, const QString &message, bool ok)
{
    m_logReportBusy = busy;
    emit logReportBusyChanged();
    m_logReportMessage = message;
    emit logReportMessageChanged();
    m_logReportOK = ok;
    emit logReportOKChanged();
}

void AppModel::setPipActive(bool active)
{
    m_pipActive = active;
    emit pipActiveChanged();
}

void AppModel::setPipContentSize(double width, double height)
{
    // The minimized flag is derived from the reported content size by PipContentSize::smallest.
    m_pipMinimized = PipContentSize::smallest(QSizeF(width, height));
    emit pipMinimizedChanged();
}

// Each frame, local or from the server, is also pushed to the remote HUD.
void AppModel::setHud(const HUDFrame &frame)
{
    m_hud = frame;
    emit hudChanged();
    m_services.hud.show(frame);
}

// --- session lifecycle ---------------------------------------------------------------------

void AppModel::handleBroadcastChange(bool on)
{
    setBroadcasting(on);
    m_services.eventLog.log(QStringLiteral("broadcast"), {{QStringLiteral("on"), on},
                                                         {QStringLiteral("platform"), m_platform},
                                                         {QStringLiteral("app_state"), appStateRawValue()}});
    // When a broadcast stops, the session ends with the server notified. Platform changes may now
    // be allowed again, so a waiting open-platform set is applied at once.
    if (!on) {
        endSession(QStringLiteral("停止录屏"), true);
        settleOpenPlatforms();
    } else {
        // When a broadcast starts, the current game is remembered before a session is tried.
        rememberCurrentGame();
        startSessionIfPossible();
    }
    updateLocalHUD();
}

QJsonObject AppModel::sessionSettings() const
{
    QJsonObject settings;
    // "wpk" sends its node multipliers. "aa" sends its table only when one is set. Other platforms
    // send no squid setting, while advice_model is always included.
    if (m_platform == PlatformKey::wpk)
        settings = squidMultipliersSetting(intList(m_squidManual.multipliers));
    else if (m_platform == PlatformKey::aa && m_aaSquid.multiplierTable)
        settings = squidMultipliersSetting(AaSquidSettings::tableVariant(*m_aaSquid.multiplierTable));
    settings.insert(QStringLiteral("advice_model"), AdviceModel::rawValue(m_selectedAdviceModel));
    return settings;
}

DeviceDescriptor AppModel::deviceDescriptor()
{
    return {DeviceInfo::machineName(), DeviceInfo::systemName() + QLatin1Char(' ') + DeviceInfo::systemVersion(),
            DeviceInfo::deviceName(), AppInfo::version(), AppInfo::build()};
}

void AppModel::startSessionIfPossible()
{
    // Each unmet condition only refreshes the overlay. This method is called again when a
    // broadcast starts, a login succeeds or a binding succeeds.
    if (!BuildEnvironment::environmentReady() || !m_broadcasting || m_sessionID || m_loginRequired) {
        updateLocalHUD();
        return;
    }
    const std::optional<QUrl> streamURL = m_services.settings.streamURL();
    if (!streamURL) {
        updateLocalHUD();
        return;
    }
    const QString token = m_c->credentials->currentToken();
    if (token.isEmpty()) {
        requireLogin(QStringLiteral("请先登录算力平台"));
        return;
    }
    const std::optional<QString> base = daxHTTPBase(m_services.settings.daxEndpoint());
    if (!base) {
        setBindingError(QStringLiteral("登录服务地址未配置"));
        updateLocalHUD();
        return;
    }
    // Bindings are keyed as the HTTP base, a bar and the login platform name; for example, for
    // base B and platform ypk the key is "B|fish-poker".
    if (!m_c->credentials->boundPlatforms().contains(*base + QLatin1Char('|') + loginPlatformName())) {
        // While a binding runs, no second one starts; its answer calls startSessionIfPossible
        // again.
        if (!m_bindingPlatform)
            startBinding(*base);
        return;
    }

    setBindingError(QString());
    HelloContext hello;
    hello.streamURL = *streamURL;
    hello.platform = m_platform;
    hello.wsToken = token;
    hello.machineID = m_c->credentials->machineID();
    hello.device = deviceDescriptor();
    hello.capture = m_capture;
    hello.settings = sessionSettings();

    // The hello carries the selected model, so the active one becomes that model from the
    // session's start.
    setActiveAdviceModel(m_selectedAdviceModel);
    // Server frames are refused until the welcome, and the generation starts over for the new
    // session.
    m_hudGen = 0;
    m_acceptServerHUD = false;
    setWelcome(std::nullopt);
    setWorkerStatus(std::nullopt);
    setGuidance(std::nullopt);
    setGatewayError(std::nullopt);
    // The encoder stays stopped until the welcome turns it on through sendRunControl.
    sendStopControl();
    const QString id = m_c->uplink.startSession(hello);
    m_lastSessionID = id;
    setSessionID(id);
    // Shown as the first connecting attempt until the uplink's own state event for this session
    // arrives.
    setUplinkState(stateInfo(UplinkState::connecting(1)));
    m_c->log.log(QStringLiteral("开播 → 新会话 ") + id);
    updateLocalHUD();
}

void AppModel::startBinding(const QString &base)
{
    const QString platform = m_platform;
    // The platform and the generation are captured, so an answer for another platform or from
    // before a logout is not acted on.
    const quint32 generation = m_authGeneration;
    setBindingPlatform(platform);
    setBindingError(QString());

    // The answer is taken as it comes, on the main thread, with no hop: the only one that can come
    // at once (no token) sends the user to login, and the overlay refresh below shows that state.
    QPointer<AppModel> self(this);
    m_c->credentials->bindPlatform(
        base, loginPlatformName(), DeviceInfo::deviceName(),
        [self, platform, generation](const std::optional<DaxLoginError> &error) {
            // The answer is dropped once the model is gone or the generation has changed through a
            // logout or a new login.
            if (!self || self->m_authGeneration != generation)
                return;
            // The marker is cleared even when the platform has changed since the request, so a
            // binding for the new platform can start.
            self->setBindingPlatform(std::nullopt);
            if (self->m_platform != platform)
                return;
            if (!error) {
                self->startSessionIfPossible();
            } else if (error->kind == DaxLoginError::Kind::OtherBusiness && error->code == 401) {
                self->requireLogin(loginExpiredText);
            } else {
                const QString hint = error->hint();
                self->setBindingError(hint);
                const QString text = QStringLiteral("设备绑定失败：") + hint;
                self->setUplinkState(stateInfo(UplinkState::failed(text)));
                self->setLoginMessage(text);
                self->m_c->log.warning(text);
                self->updateLocalHUD();
            }
        });
    updateLocalHUD();
}

void AppModel::endSession(const QString &reason, bool notifyServer)
{
    // Without a session nothing happens, so repeated calls, such as one from requireLogin after a
    // stop, do nothing more.
    if (!m_sessionID)
        return;
    m_c->uplink.endSession(reason, notifyServer);
    sendStopControl();
    setSessionID(std::nullopt);
    setUplinkState(stateInfo(UplinkState::idle()));
    // With no session, no other model can be active, so the active model follows the selected one
    // again.
    setActiveAdviceModel(m_selectedAdviceModel);
    m_acceptServerHUD = false;
    setWelcome(std::nullopt);
    setGuidance(std::nullopt);
    updateLocalHUD();
}

void AppModel::sendStopControl()
{
    m_c->receiver.setEncoderControl(EncoderControl::stopControl());
}

void AppModel::sendRunControl()
{
    const CaptureSettings &c = m_capture;
    EncoderControl control;
    control.fps = c.fps;
    control.bitrateKbps = c.bitrateKbps;
    // Asks for a keyframe at once and turns the encoder on with the capture settings, which a
    // welcome may just have replaced.
    control.keyframeNow = true;
    control.enabled = true;
    control.stop = false;
    control.keyframeInterval = c.keyframeInterval;
    control.boost = c.boost;
    control.boostHeadroom = false;
    control.rate = c.rate;
    m_c->receiver.setEncoderControl(control);
}

void AppModel::route(const UplinkEvent &event, FrameReceiver &receiver)
{
    // Runs on the uplink's side under the gate lock. Keyframe requests and boost headroom go
    // straight to the receiver with no main-thread hop.
    if (event.as<UplinkEvent::NeedKeyframe>()) {
        receiver.requestKeyframe();
        return;
    }
    if (const auto *headroom = event.as<UplinkEvent::BoostHeadroom>()) {
        receiver.setBoostHeadroom(headroom->headroom);
        return;
    }
    // When push answers staleHUD, the uplink is told through noteStaleHUD, the same call
    // applyServerHUD makes for a frame of an older generation.
    if (m_c->uplinkEvents.push(event) == UplinkEventQueue::Pushed::staleHUD)
        m_c->uplink.noteStaleHUD();
}

void AppModel::handleUplinkEvents()
{
    // Handles at most uplinkEventBatch events per call, so one wake does not hold the main thread
    // through a long backlog.
    for (const UplinkEvent &event : m_c->uplinkEvents.take(uplinkEventBatch))
        handle(event);
}

void AppModel::handle(const UplinkEvent &event)
{
    if (const auto *state = event.as<UplinkEvent::State>()) {
        // State events of an ended session, of another session or with no session are ignored.
        if (!state->sessionID || m_sessionID != state->sessionID)
            return;
        setUplinkState(stateInfo(state->state));
        // Any state other than streaming stops the encoder and refuses server frames until the
        // next welcome, so the local overlay takes over.
        if (state->state.kind != UplinkState::Kind::streaming) {
            m_acceptServerHUD = false;
            sendStopControl();
        }
        updateLocalHUD();
    } else if (const auto *welcome = event.as<UplinkEvent::WelcomeReceived>()) {
        if (m_sessionID != welcome->sessionID)
            return;
        setWelcome(welcomeInfo(welcome->welcome));
        // The welcome's capture settings replace the current ones before sendRunControl reads
        // them.
        if (welcome->welcome.capture) {
            m_capture = *welcome->welcome.capture;
            emit captureChanged();
        }
        // The welcome's generation is used when it has one. A fresh welcome without one starts at
        // 0, while a resumed one keeps the last generation, so older frames still count as stale.
        if (welcome->welcome.gen)
            m_hudGen = *welcome->welcome.gen;
        else if (!welcome->resumed)
            m_hudGen = 0;
        m_acceptServerHUD = true;
        sendRunControl();
        showLocal(welcome->resumed ? QStringLiteral("云识别已重连·等待画面") : QStringLiteral("云识别已连接·等待画面"),
                  PipState::idle, QString());
    } else if (const auto *message = event.as<UplinkEvent::Message>()) {
        if (m_sessionID != message->sessionID)
            return;
        handle(message->message);
    }
}

void AppModel::handle(const GatewayMessage &message)
{
    std::visit(
        GatewayMessage::Visitor{
            [this](const HUDEvent &hud) { applyServerHUD(hud); },
            [this](const GatewayMessage::Advice &advice) { setAdvice(advice.text, advice.transport); },
            [this](const GatewayMessage::Gas &gas) {
                // While logged out, a balance is ignored, so a late message cannot bring back a
                // cleared display or cache.
                if (m_loginRequired)
                    return;
                setGas(gas.gas);
                setGasKnown(true);
                m_c->account.setGas(gas.gas);
            },
            [this](const GatewayMessage::HandCost &cost) {
                setHandCost(cost.cost);
                // Cached under the current platform, which updatePlatform and reloadSettings read
                // back when the platform changes.
                m_c->account.setHandCost(m_platform, cost.cost);
            },
            [this](const GatewayMessage::AdviceModel &model) {
                // An unknown raw name leaves the active model as it is.
                if (const auto active = AdviceModel::fromRawValue(model.active))
                    setActiveAdviceModel(*active);
            },
            [this](const GatewayMessage::AuthRequired &auth) {
                m_c->log.log(QStringLiteral("网关报鉴权失效 → 结束会话、回登录页"));
                requireLogin(auth.message.isEmpty() ? loginExpiredText : auth.message);
            },
            [this](const GatewayMessage::GuidanceUpdate &update) {
                if (update.guidance)
                    setGuidance(GuidanceInfo{update.guidance->title, update.guidance->detail});
                else
                    setGuidance(std::nullopt);
            },
            [this](const WorkerStatus &status) {
                setWorkerStatus(WorkerStatusInfo{status.worker, status.stage, status.message});
                const QString detail = status.message.isEmpty() ? status.stage : status.message;
                // Only the "failed" and "stopped" statuses change the overlay; other values update
                // only the workerStatus property.
                if (status.worker == QLatin1String("failed"))
                    showLocal(QStringLiteral("云识别服务异常"), PipState::out, detail);
                else if (status.worker == QLatin1String("stopped"))
                    showLocal(QStringLiteral("云识别服务已停止"), PipState::out, detail);
            },
            [this](const GatewayError &error) { setGatewayError(GatewayErrorInfo{error.code, error.message, error.fatal}); },
            // The uplink keeps these to itself: the welcome comes as its own event, a keyframe
            // request goes straight to the receiver, pongs and unknown types end there.
            [](const Welcome &) {},
            [](const GatewayMessage::RequestKeyframe &) {},
            [](const GatewayMessage::Pong &) {},
            [](const GatewayMessage::Unknown &) {},
        },
        message.payload);
}

void AppModel::refreshStats()
{
    // takeOverflow gives the count dropped since the last call; 0 writes no log.
    if (const qint64 dropped = m_c->uplinkEvents.takeOverflow())
        m_c->log.warning(QStringLiteral("下行消息积压 → 丢弃 ") + QString::number(dropped) + QStringLiteral(" 条"));
    settleOpenPlatforms();
    m_uplinkStats = m_c->uplink.statsSnapshot();
    emit uplinkStatsChanged();
    m_loopback = countersInfo(m_c->receiver.countersSnapshot());
    emit loopbackChanged();
    m_extensionHeartbeat = readExtensionHeartbeat();
    emit extensionHeartbeatChanged();
}

std::optional<ExtensionHeartbeatInfo> AppModel::readExtensionHeartbeat()
{
    const std::optional<ExtensionHeartbeat> record = ExtensionHeartbeat::read();
    if (!record)
        return std::nullopt;
    return heartbeatInfo(*record);
}

// --- login and account -------------------------------------------------------------------

void AppModel::restoreAccountDisplay()
{
    const AccountStore &account = m_c->account;
    setAccountName(account.accountName());
    const std::optional<qint64> gas = account.gas();
    // An unknown balance shows as 0 with gasKnown false, so the view can tell it apart from a real
    // zero.
    setGas(gas.value_or(0));
    setGasKnown(gas.has_value());
    setHandCost(account.handCost(m_platform));
}

void AppModel::refreshExpiryState()
{
    const double cached = m_c->account.expires();
    const std::optional<QDateTime> tokenExpiry = daxJWTExpiry(m_c->credentials->currentToken());
    std::optional<QDateTime> expiry;
    // The token's own expiry wins. The cached seconds are used only without it, and only when they
    // are positive and their milliseconds fit in int64; for example, 1.7e9 s becomes 1.7e12 ms.
    if (tokenExpiry)
        expiry = tokenExpiry;
    else if (cached > 0 && StoredNumber::fitsInt64(cached * 1000.0))
        expiry = QDateTime::fromMSecsSinceEpoch(qint64(cached * 1000.0));
    setLoginExpiry(expiry);
    const DaxExpiryNotice notice =
        daxExpiryNotice(m_loginExpiry, Clock::shared().wallTime(), !m_loginRequired, expiryMarginSec);
    // Both Soon and Expired set expiringSoon.
    setExpiringSoon(notice.kind != DaxExpiryNotice::Kind::None);
}

void AppModel::startExpiryWatch()
{
    // Only one timer is ever made; it re-reads the expiry every 60 seconds.
    if (m_expiryTimer)
        return;
    QPointer<AppModel> self(this);
    m_expiryTimer = Clock::shared().every(this, 60.0, [self] {
        if (self)
            self->refreshExpiryState();
    });
}

void AppModel::fetchProfile()
{
    const std::optional<QString> base = daxHTTPBase(m_services.settings.daxEndpoint());
    // Without an account endpoint no fetch is made, and the refreshing flags stay as they were.
    if (!base)
        return;
    const quint32 generation = m_authGeneration;
    setProfileRefreshing(true);
    setProfileRefreshFailed(false);
    m_c->credentials->fetchAccount(*base, onMainThreadLater(this, [generation](
                                              AppModel *self, const DaxResult<DaxAccountInfo> &result) {
        if (self->m_authGeneration != generation)
            return;
        self->setProfileRefreshing(false);
        // refreshLoginState can mark the login required without changing the generation, so this
        // check drops such an answer too.
        if (self->m_loginRequired)
            return;
        if (!result.ok()) {
            const DaxLoginError error = result.error();
            if (error.kind == DaxLoginError::Kind::OtherBusiness && error.code == 401)
                self->requireLogin(loginExpiredText);
            else
                self->setProfileRefreshFailed(true);
            return;
        }
        const DaxAccountInfo &info = result.value();
        // The display name is the email, else the uid, else the user ID.
        const QString name = !info.email.isEmpty() ? info.email : !info.uid.isEmpty() ? info.uid : info.userID;
        self->setAccountName(name);
        self->setGas(info.gas);
        self->setGasKnown(true);
        // The profile's balance is written at once and replaces a gateway balance that is still
        // waiting. An expiry of 0 or less keeps the cached one.
        self->m_c->account.storeProfile(name, info.gas, info.expires);
        self->refreshExpiryState();
    }));
}

void AppModel::invalidateAuthenticationCallbacks()
{
    ++m_authGeneration; // unsigned: wraps on overflow
    setProfileRefreshing(false);
    setProfileRefreshFailed(false);
    setBindingPlatform(std::nullopt);
    setBindingError(QString());
    setLoginBusy(false);
    setVerifyCodeSent(false);
    m_cooldownTimer.reset();
    setVerifyCodeCooldown(0);
    startResultsAfresh();
}

void AppModel::startResultsAfresh()
{
    setLogReport(false, QString(), false);
}

void AppModel::requireLogin(const QString &message)
{
    // The generation is raised first, so every answer in flight is dropped before the session ends
    // and the cache is cleared.
    invalidateAuthenticationCallbacks();
    endSession(QStringLiteral("需要登录"), true);
    m_c->credentials->invalidate();
    setLoginRequired(true);
    setLoginMessage(message);
    // Keeps this message through refreshLoginState until the user's next action; sendVerifyCode
    // and login clear the flag.
    m_loginMessageSentBack = true;
    setAccountName(QString());
    setGas(0);
    setGasKnown(false);
    setHandCost(0);
    // The shared values and the "wpk" and "aa" hand costs are removed; other platforms' hand costs
    // stay.
    m_c->account.removeForLogout();
    setLoginExpiry(std::nullopt);
    setExpiringSoon(false);
    updateLocalHUD();
}

void AppModel::sendVerifyCode(const QString &email)
{
    // Any attempt ends the sent-back message, so the next refresh may replace it.
    m_loginMessageSentBack = false;
    if (!daxIsValidEmail(email)) {
        setLoginMessage(QStringLiteral("请输入有效邮箱"));
        return;
    }
    const std::optional<QString> base = daxHTTPBase(m_services.settings.daxEndpoint());
    if (!base) {
        setLoginMessage(noAccountEndpointText);
        return;
    }
    const quint32 generation = m_authGeneration;
    setLoginBusy(true);
    m_c->credentials->sendCode(*base, email.trimmed(), onMainThreadLater(this, [generation](
                                                           AppModel *self, const std::optional<DaxLoginError> &error) {
        if (self->m_authGeneration != generation)
            return;
        self->setLoginBusy(false);
        if (error) {
            self->setLoginMessage(error->hint());
            return;
        }
        self->setLoginMessage(QStringLiteral("验证码已发送至邮箱"));
        self->setVerifyCodeSent(true);
        self->startVerifyCodeCountdown();
    }));
}

void AppModel::startVerifyCodeCountdown()
{
    // Resetting first replaces a countdown that is still running instead of running two.
    m_cooldownTimer.reset();
    setVerifyCodeCooldown(verifyCodeCooldownStart);
    QPointer<AppModel> self(this);
    m_cooldownTimer = Clock::shared().every(this, 1.0, [self] {
        if (!self)
            return;
        // From 60 the ticks run 59 … 1 and then 0, when the timer stops: sixty ticks in all.
        if (self->m_verifyCodeCooldown > 1) {
            self->setVerifyCodeCooldown(self->m_verifyCodeCooldown - 1);
        } else {
            self->setVerifyCodeCooldown(0);
            self->m_cooldownTimer->stop();
        }
    });
}

void AppModel::login(const QString &email, const QString &code)
{
    m_loginMessageSentBack = false;
    // A code must have been sent since the last reset; invalidateAuthenticationCallbacks clears
    // verifyCodeSent.
    if (!m_verifyCodeSent) {
        setLoginMessage(QStringLiteral("请先点「发送验证码」并填写收到的验证码"));
        return;
    }
    const QString trimmedEmail = email.trimmed();
    const QString trimmedCode = code.trimmed();
    if (!daxIsValidEmail(trimmedEmail) || trimmedCode.isEmpty()) {
        setLoginMessage(QStringLiteral("请填写邮箱和验证码"));
        return;
    }
    const std::optional<QString> base = daxHTTPBase(m_services.settings.daxEndpoint());
    if (!base) {
        setLoginMessage(noAccountEndpointText);
        return;
    }
    // A new generation drops every account answer in flight, the device binding's too: its
    // marker goes with it, or no binding (and so no session) would start under the new login.
    const quint32 generation = ++m_authGeneration;
    setBindingPlatform(std::nullopt);
    setBindingError(QString());
    startResultsAfresh();
    setLoginBusy(true);
    m_c->credentials->login(*base, trimmedEmail, trimmedCode, onMainThreadLater(this, [generation, trimmedEmail](
                                                                  AppModel *self, const std::optional<DaxLoginError> &error) {
        if (self->m_authGeneration != generation)
            return;
        self->setLoginBusy(false);
        if (error) {
            // A failed login keeps the login required and shows the error's hint.
            self->setLoginRequired(true);
            self->setLoginMessage(error->hint());
            return;
        }
        // The name first: the lobby that comes with the login picks its first control as it
        // comes, and the copy button shows only with a name.
        self->setAccountName(trimmedEmail);
        self->setLoginRequired(false);
        self->m_c->account.setAccountName(trimmedEmail);
        self->refreshExpiryState();
        self->setLoginMessage(QStringLiteral("登录成功"));
        self->m_c->log.log(QStringLiteral("共用账号登录成功"));
        self->fetchProfile();
        // The open platforms are fetched again after a login, and the answer may change the
        // platform before a session starts.
        self->refreshOpenPlatforms(QStringLiteral("登录成功"));
        self->startSessionIfPossible();
        self->updateLocalHUD();
    }));
}

void AppModel::reloginForExpiry()
{
    const DaxExpiryNotice notice =
        daxExpiryNotice(m_loginExpiry, Clock::shared().wallTime(), !m_loginRequired, expiryMarginSec);
    // Either way requireLogin ends the session and clears the account; only the message tells an
    // expired login from one that is about to expire.
    requireLogin(notice.kind == DaxExpiryNotice::Kind::Expired ? loginExpiredText
                                                                : QStringLiteral("登录即将到期，请重新登录"));
}

void AppModel::refreshLoginState()
{
    const bool wasRequired = m_loginRequired;
    const bool required = daxShouldRefresh(m_c->credentials->currentToken(), Clock::shared().wallTime(),
                                           expiryMarginSec);
    setLoginRequired(required);
    // The message a logout or an expiry sent the user back with stays until their next action.
    if (!required || !m_loginMessageSentBack)
        setLoginMessage(required ? loginNeededText : loginValidText);
    if (!required)
        m_loginMessageSentBack = false;
    refreshExpiryState();
    // Only a change from required to valid goes on to the stored login; a login that was already
    // valid is left alone.
    if (wasRequired && !required)
        continueWithTheStoredLogin();
}

// --- platform and open platforms -----------------------------------------------------------

QString AppModel::loginPlatformName() const
{
    // "aa" maps to itself, ypk to "fish-poker", hh to "hh-poker", and every other platform, "wpk"
    // included, to "wpk".
    if (m_platform == PlatformKey::aa)
        return PlatformKey::aa;
    if (m_platform == PlatformKey::ypk)
        return QStringLiteral("fish-poker");
    if (m_platform == PlatformKey::hh)
        return QStringLiteral("hh-poker");
    return PlatformKey::wpk;
}

void AppModel::updatePlatform(const QString &key)
{
    // The key must name an open game in the catalog; a closed or unknown platform is ignored.
    if (!GameCatalog::openGame(key, GameCatalog::openPlatformKeys()))
        return;
    // The same platform, or a change while broadcasting, in a session, busy logging in or binding,
    // is ignored.
    if (key == m_platform || !canChangePlatform())
        return;
    m_services.settings.setPlatform(key);
    setPlatform(key);
    m_services.hud.setLayout(layoutFor(key));
    // The active server base depends on the platform, so it is read again after setPlatform.
    setServerBase(m_services.settings.activeServerBase());
    setBindingError(QString());
    // The cached hand cost of the new platform, or 0 when none is stored.
    setHandCost(m_c->account.handCost(m_platform));
    m_c->log.log(QStringLiteral("平台 → ") + key);
    updateLocalHUD();
}

bool AppModel::enterGame(const QString &gameID)
{
    const auto currentGame = [this] { return GameCatalog::openGame(m_platform, GameCatalog::openPlatformKeys()); };
    // Already on the requested game: only the game is remembered.
    if (const auto game = currentGame(); game && game->id == gameID) {
        rememberCurrentGame();
        return true;
    }
    if (!canChangePlatform())
        return false;
    // Otherwise the code switches to the platform last used for this game. It succeeds only when
    // that platform's open game really is gameID; an ignored switch returns false.
    const std::optional<QString> target = m_services.settings.lastPlatform(gameID);
    if (!target)
        return false;
    updatePlatform(*target);
    if (const auto game = currentGame(); game && game->id == gameID) {
        rememberCurrentGame();
        return true;
    }
    return false;
}

void AppModel::rememberCurrentGame()
{
    const auto game = GameCatalog::openGame(m_platform, GameCatalog::openPlatformKeys());
    // No open game, or the one already remembered, writes nothing.
    if (!game || (m_lastGameID && *m_lastGameID == game->id))
        return;
    m_services.settings.setLastGameID(game->id);
    setLastGameID(game->id);
}

void AppModel::reloadSettings()
{
    setServerBase(m_services.settings.activeServerBase());
    setDaxEndpoint(m_services.settings.daxEndpoint());
    const QString resolved = m_services.settings.platform();
    // An unchanged platform keeps its hand cost and HUD layout as they are.
    if (resolved == m_platform)
        return;
    setPlatform(resolved);
    setHandCost(m_c->account.handCost(m_platform));
    m_services.hud.setLayout(layoutFor(resolved));
}

QSet<QString> AppModel::effectiveOpenPlatforms(const QString &serverBase) const
{
    const QSet<QString> supported = GameCatalog::parse(BuildEnvironment::string(QStringLiteral("TavrinSupportedPlatforms")));
    if (const auto cached = m_c->openPlatformSync.cached(serverBase))
        return supported & toSet(*cached);
    return supported & GameCatalog::parse(BuildEnvironment::string(QStringLiteral("TavrinOpenPlatforms")));
}

void AppModel::refreshOpenPlatforms(const QString &reason)
{
    if (!BuildEnvironment::environmentReady())
        return;
    const QString base = m_services.settings.serverBase();
    // A changed base applies its cached or default set at once, before the server answers.
    if (base != m_openPlatformBase) {
        m_openPlatformBase = base;
        receiveOpenPlatforms(effectiveOpenPlatforms(base));
    }
    QPointer<AppModel> self(this);
    m_c->openPlatformSync.refresh(base, [self, base, reason](const OpenPlatformSync::Outcome &outcome) {
        if (!self)
            return;
        using Kind = OpenPlatformSync::Outcome::Kind;
        // Busy and Unconfigured outcomes are dropped without a log line.
        if (outcome.kind == Kind::Busy || outcome.kind == Kind::Unconfigured)
            return;
        // The base changed while the request ran, so this answer is discarded and a fetch for the
        // new base starts.
        if (self->m_services.settings.serverBase() != base) {
            self->refreshOpenPlatforms(QStringLiteral("服务器地址已变"));
            return;
        }
        if (outcome.kind == Kind::Failed) {
            self->m_c->log.log(QStringLiteral("开放平台(") + reason + QStringLiteral(")拉取失败:") + outcome.text
                               + QStringLiteral(",沿用 [") + sortedKeys(self->m_openPlatforms).join(QLatin1Char(','))
                               + QStringLiteral("]"));
            return;
        }
        // The effective set is rebuilt through effectiveOpenPlatforms for the base rather than
        // taken from outcome.list, so it is still intersected with the supported platforms.
        const QSet<QString> effective = self->effectiveOpenPlatforms(base);
        self->m_c->log.log(QStringLiteral("开放平台(") + reason + QStringLiteral(") ← 服务器 [")
                           + outcome.list.join(QLatin1Char(',')) + QStringLiteral("] 生效 [")
                           + sortedKeys(effective).join(QLatin1Char(',')) + QStringLiteral("]"));
        self->receiveOpenPlatforms(effective);
    });
}

void AppModel::receiveOpenPlatforms(const QSet<QString> &set)
{
    // When platform changes are allowed, the set applies now and any waiting set is discarded.
    if (canChangePlatform()) {
        m_openPlatformGate.pending.reset();
        if (set != m_openPlatformGate.applied) {
            m_openPlatformGate.applied = set;
            applyOpenPlatformKeys(set);
        }
        return;
    }
    // Otherwise the newest set waits. A set equal to the applied one cancels what waits, since
    // nothing would change.
    if (set == m_openPlatformGate.applied)
        m_openPlatformGate.pending.reset();
    else
        m_openPlatformGate.pending = set;
    if (m_openPlatformGate.pending)
        m_c->log.log(QStringLiteral("开放平台有变化,录屏或会话进行中,停止后再应用"));
}

void AppModel::settleOpenPlatforms()
{
    if (!canChangePlatform() || !m_openPlatformGate.pending)
        return;
    const QSet<QString> set = *m_openPlatformGate.pending;
    m_openPlatformGate.pending.reset();
    if (set != m_openPlatformGate.applied) {
        m_openPlatformGate.applied = set;
        applyOpenPlatformKeys(set);
    }
}

void AppModel::applyOpenPlatformKeys(const QSet<QString> &set)
{
    const QString oldPlatform = m_platform;
    const QSet<QString> supported = GameCatalog::parse(BuildEnvironment::string(QStringLiteral("TavrinSupportedPlatforms")));
    // The catalog gets only the supported platforms of the set, while the property holds the set
    // as received.
    GameCatalog::setOpenPlatformKeys(supported & set);
    setOpenPlatforms(set);
    // reloadSettings resolves the stored platform against the new catalog, so m_platform may
    // change here.
    reloadSettings();
    setLastGameID(m_services.settings.lastGameID());
    if (m_platform != oldPlatform) {
        setBindingError(QString());
        m_c->log.log(QStringLiteral("开放平台变化,平台 ") + oldPlatform + QStringLiteral(" → ") + m_platform);
    }
    updateLocalHUD();
}

// --- advice model and squid settings ---------------------------------------------------------

void AppModel::selectAdviceModel(const QString &raw)
{
    const std::optional<AdviceModelSetting> model = AdviceModel::fromRawValue(raw);
    // An unknown raw value or the current choice does nothing, not even a store.
    if (!model || *model == m_selectedAdviceModel)
        return;
    setSelectedAdviceModel(*model);
    AdviceModel::store(m_services.defaults, *model);
    // During a session the active model stays until the gateway reports it; the new choice is only
    // sent through updateSettings.
    if (!m_sessionID)
        setActiveAdviceModel(*model);
    m_c->log.log(QStringLiteral("AI档位 → ") + AdviceModel::rawValue(*model) + QLatin1Char('(') + AdviceModel::title(*model)
                 + QLatin1Char(')'));
    m_c->uplink.updateSettings(QJsonObject{{QStringLiteral("advice_model"), AdviceModel::rawValue(*model)}});
}

void AppModel::setSquidManual(const SquidManualSettings &settings)
{
    // The settings are sanitized before the comparison, so inputs that sanitize to the current
    // value change nothing.
    const SquidManualSettings value = settings.sanitized();
    if (value == m_squidManual)
        return;
    m_squidManual = value;
    emit squidManualChanged();
    SquidManualStore::store(m_services.defaults, value);
    m_c->log.log(QStringLiteral("手动设置 → ") + value.logText());
    // Only "wpk" sends multipliers to a running session; on other platforms they are only stored.
    if (m_platform == PlatformKey::wpk)
        m_c->uplink.updateSettings(squidMultipliersSetting(intList(value.multipliers)));
}

void AppModel::setSquidManual(const QVariantList &multipliers)
{
    SquidManualSettings settings;
    settings.multipliers.clear();
    // The list is converted element by element, and the first non-integer stops the loop.
    for (const QVariant &v : multipliers) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok) {
            settings.multipliers.clear(); // not a list of integers: sanitized to the default
            break;
        }
        settings.multipliers.append(n);
    }
    setSquidManual(settings);
}

void AppModel::setAaSquid(const AaSquidSettings &settings)
{
    AaSquidSettings value = settings;
    // A table that fails tableValid is dropped, leaving no table.
    if (value.multiplierTable && !AaSquidSettings::tableValid(*value.multiplierTable))
        value.multiplierTable.reset();
    if (value == m_aaSquid)
        return;
    // The changed fields are taken against the old value before m_aaSquid is replaced. Only those
    // fields are sent, and only on "aa".
    const QVariantMap changed = value.changedFields(m_aaSquid);
    m_aaSquid = value;
    emit aaSquidChanged();
    AaSquidStore::store(m_services.defaults, value);
    m_c->log.log(QStringLiteral("手动设置 → ") + value.logText());
    if (m_platform == PlatformKey::aa && !changed.isEmpty())
        m_c->uplink.updateSettings(QJsonObject::fromVariantMap(changed));
}

void AppModel::setAaSquid(const QVariant &table)
{
    AaSquidSettings settings;
    // A null or invalid value means no table; any other value is read as a list of rows of
    // integers.
    if (!table.isNull() && table.isValid()) {
        AaSquidSettings::Table rows;
        bool valid = true;
        for (const QVariant &row : table.toList()) {
            QList<int> numbers;
            for (const QVariant &v : row.toList()) {
                bool ok = false;
                // Every cell is converted, and a single failure marks the whole table invalid.
                numbers.append(v.toInt(&ok));
                valid = valid && ok;
            }
            rows.append(numbers);
        }
        if (valid)
            settings.multiplierTable = rows;
        else
            settings.multiplierTable = AaSquidSettings::Table{}; // invalid: clears the table
    }
    setAaSquid(settings);
}

// --- overlay frames and guides ---------------------------------------------------------------

void AppModel::updateLocalHUD()
{
    // While server frames are accepted, the local overlay is not drawn over them.
    if (m_acceptServerHUD)
        return;
    const QString kind = m_uplinkState.kind;
    // The order of the checks sets the priority. For example, a logged-out user who is
    // broadcasting sees the login frame, not a connection state.
    if (m_loginRequired)
        showLocal(QStringLiteral("请先登录"), PipState::adjustSettings, QStringLiteral("云识别"));
    else if (m_serverBase.isEmpty())
        showLocal(QStringLiteral("请先设置服务器地址"), PipState::adjustSettings, QStringLiteral("设置"));
    else if (!m_broadcasting)
        showLocal(QStringLiteral("等待开始录屏"), PipState::idle, QString());
    else if (m_bindingPlatform)
        showLocal(QStringLiteral("正在绑定设备…"), PipState::idle, GameCatalog::platformTitle(m_platform));
    else if (!m_bindingError.isEmpty())
        showLocal(QStringLiteral("设备绑定失败"), PipState::adjustSettings, m_bindingError);
    else if (kind == QLatin1String("connecting") || kind == QLatin1String("handshaking"))
        showLocal(QStringLiteral("连接云识别…"), PipState::idle, QString());
    else if (kind == QLatin1String("retrying"))
        showLocal(QStringLiteral("云识别断开·重连中"), PipState::netDown, QString());
    else if (kind == QLatin1String("failed"))
        showLocal(QStringLiteral("云识别连接失败"), PipState::out, m_gatewayError ? m_gatewayError->code : QString());
    else if (kind == QLatin1String("idle"))
        showLocal(QStringLiteral("云识别未连接"), PipState::idle, QString());
    else
        showLocal(QStringLiteral("云识别已连接·等待画面"), PipState::idle, QString());
}

void AppModel::showLocal(const QString &text, PipState state, const QString &detail)
{
    setHud(HUDFrame::local(text, state, detail, double(Clock::shared().wallMs())));
}

void AppModel::applyServerHUD(const HUDEvent &event)
{
    if (!m_acceptServerHUD)
        return;
    // A frame older than the current generation is reported as stale and dropped; an equal
    // generation is accepted.
    if (event.gen < m_hudGen) {
        m_c->uplink.noteStaleHUD();
        return;
    }
    m_hudGen = event.gen;

    PipState state = PipState::idle;
    // A known PipState name is used as it is, "blocked" becomes occluded and "error" becomes out;
    // anything else is drawn as idle after a warning.
    if (const auto named = pipStateFromRawValue(event.state)) {
        state = *named;
    } else if (event.state == QLatin1String("blocked")) {
        state = PipState::occluded;
    } else if (event.state == QLatin1String("error")) {
        state = PipState::out;
    } else {
        m_c->log.warning(QStringLiteral("未知 HUD state=") + gatewayTextForLog(event.state) + QStringLiteral("(按 idle 配色)"));
    }

    HUDFrame frame;
    frame.text = event.text;
    frame.state = state;
    frame.detail = event.detail;
    frame.main = event.main;
    frame.mode = event.mode;
    frame.hand = event.hand;
    frame.board = event.board;
    frame.atMs = event.atMs;
    frame.source = HUDFrame::Source::server(event.gen);
    frame.platform = m_platform;
    // Headline and rows are carried only on pineapple platforms and stay empty on the others.
    if (AppSettings::pineapplePlatforms().contains(m_platform)) {
        frame.headline = event.headline;
        frame.rows = event.rows;
    }
    setHud(frame);
}

void AppModel::finishPipGuide()
{
    // Runs once: the flag is stored and the remote HUD's content refreshed, so the guide is not
    // shown again.
    if (m_pipGuideDone)
        return;
    m_services.settings.setPipGuideDone();
    m_pipGuideDone = true;
    emit pipGuideDoneChanged();
    m_services.hud.refreshContent();
    m_c->log.log(QStringLiteral("悬浮窗首次引导完成(最小档=") + (m_pipMinimized ? QStringLiteral("true") : QStringLiteral("false"))
                 + QLatin1Char(')'));
}

void AppModel::finishPipStripGuide()
{
    // Runs once, like finishPipGuide, for the strip guide.
    if (m_pipStripGuideDone)
        return;
    m_services.settings.setPipStripGuideDone();
    m_pipStripGuideDone = true;
    emit pipStripGuideDoneChanged();
    m_services.hud.refreshContent();
    m_c->log.log(QStringLiteral("菠萝悬浮条首次引导完成"));
}

// --- log report --------------------------------------------------------------------------------

void AppModel::submitLogReport(const QString &description, const QString &day)
{
    // Only one report runs at a time; a call while busy is ignored.
    if (m_logReportBusy)
        return;
    const std::optional<QString> base = daxHTTPBase(m_services.settings.daxEndpoint());
    if (!base) {
        // These fields are set directly instead of through setLogReport, so the busy flag stays as
        // it was.
        m_logReportMessage = QStringLiteral("登录服务地址未配置");
        emit logReportMessageChanged();
        m_logReportOK = false;
        emit logReportOKChanged();
        return;
    }
    setLogReport(true, QString(), false);
    // An empty day is sent as no day, and the last session's ID is attached, even after that
    // session has ended.
    LogReport::submit(*base, m_c->credentials->currentToken(), loginPlatformName(), QStringLiteral("holdem"),
                      description, day.isEmpty() ? std::nullopt : std::optional<QString>(day), m_lastSessionID,
                      onMainThreadLater(this, [generation = m_authGeneration](AppModel *self,
                                                                             const std::optional<QString> &message) {
        // The result of an account that has logged out since is not shown to the next one.
        if (self->m_authGeneration == generation)
            self->setLogReport(false, message.value_or(QStringLiteral("已上报,感谢反馈")), !message.has_value());
        // The outcome is logged whatever the generation, even when it is no longer shown.
        if (message)
            self->m_c->log.log(QStringLiteral("日志上报 失败:") + *message);
        else
            self->m_c->log.log(QStringLiteral("日志上报 成功"));
    }));
}
