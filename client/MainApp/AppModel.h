#pragma once

#include "AaSquidSettings.h"
#include "AdviceModelSetting.h"
#include "GatewayMessage.h"
#include "HUDFrame.h"
#include "ModelTypes.h"
#include "SquidManualSettings.h"
#include "StreamUplink.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class ClockTimer;
class DaxTokenStorage;
enum class DaxTokenRetry;
class EventLog;
class FrameReceiver;
class RemoteHUD;
class UserDefaults;

// Holds a newer open-platform set back while the platform may not change.
struct OpenPlatformGate
{
    QSet<QString> applied;
    std::optional<QSet<QString>> pending;
    bool operator==(const OpenPlatformGate &) const = default;
};

// The services the model works with. The app's model runs on the process's own
// (processDefaults()); a test gives it stores of its own, so it needs no shared keyring.
struct AppModelServices
{
    UserDefaults &defaults;
    AppSettings &settings; // over `defaults`
    RemoteHUD &hud;
    EventLog &eventLog;
    std::shared_ptr<DaxTokenStorage> tokenStorage;
    // The machine id, asked for once at construction (it may create and store the id).
    std::function<QString()> machineID;

    // The standard user defaults, the shared settings, overlay and event log, the keychain's
    // token items and MachineID::current().
    static AppModelServices processDefaults();
};

// The one application model of the process. Every screen of both editions observes its
// properties and calls its methods; it owns the stream pipeline, the keep-alive and the
// account session. Main thread only, except route(), which the uplink calls on its thread.
//
// Every property's change signal fires on each assignment, also of an equal value. The
// computed properties (canChangePlatform, adviceModelPending, remainingHandsText,
// loginExpiryText, expiryNoticeText) notify whenever one of their inputs is assigned.
//
// Optional values read as undefined in QML when absent (welcome, workerStatus, guidance,
// gatewayError, extensionHeartbeat, loginExpiry); optional texts (lastGameID, sessionID)
// read as "" when absent.
class AppModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppModel)

    Q_PROPERTY(QString serverBase READ serverBase NOTIFY serverBaseChanged)
    Q_PROPERTY(QStringList openPlatforms READ openPlatformList NOTIFY openPlatformsChanged)
    Q_PROPERTY(QString platform READ platform NOTIFY platformChanged)
    Q_PROPERTY(QString lastGameID READ lastGameIDText NOTIFY lastGameIDChanged)
    Q_PROPERTY(QString daxEndpoint READ daxEndpoint NOTIFY daxEndpointChanged)
    Q_PROPERTY(bool loginRequired READ loginRequired NOTIFY loginRequiredChanged)
    Q_PROPERTY(bool loginBusy READ loginBusy NOTIFY loginBusyChanged)
    Q_PROPERTY(QString loginMessage READ loginMessage NOTIFY loginMessageChanged)
    Q_PROPERTY(bool verifyCodeSent READ verifyCodeSent NOTIFY verifyCodeSentChanged)
    Q_PROPERTY(int verifyCodeCooldown READ verifyCodeCooldown NOTIFY verifyCodeCooldownChanged)
    Q_PROPERTY(QString accountName READ accountName NOTIFY accountNameChanged)
    Q_PROPERTY(qint64 gas READ gas NOTIFY gasChanged)
    Q_PROPERTY(bool gasKnown READ gasKnown NOTIFY gasKnownChanged)
    Q_PROPERTY(bool profileRefreshing READ profileRefreshing NOTIFY profileRefreshingChanged)
    Q_PROPERTY(bool profileRefreshFailed READ profileRefreshFailed NOTIFY profileRefreshFailedChanged)
    Q_PROPERTY(qint64 handCost READ handCost NOTIFY handCostChanged)
    Q_PROPERTY(QVariant loginExpiry READ loginExpiryValue NOTIFY loginExpiryChanged)
    Q_PROPERTY(bool expiringSoon READ expiringSoon NOTIFY expiringSoonChanged)
    Q_PROPERTY(bool broadcasting READ broadcasting NOTIFY broadcastingChanged)
    Q_PROPERTY(bool pipActive READ pipActive NOTIFY pipActiveChanged)
    Q_PROPERTY(bool pipMinimized READ pipMinimized NOTIFY pipMinimizedChanged)
    Q_PROPERTY(bool pipGuideDone READ pipGuideDone NOTIFY pipGuideDoneChanged)
    Q_PROPERTY(bool pipStripGuideDone READ pipStripGuideDone NOTIFY pipStripGuideDoneChanged)
    Q_PROPERTY(QString receiverError READ receiverError NOTIFY receiverErrorChanged)
    Q_PROPERTY(UplinkStateInfo uplinkState READ uplinkStateInfo NOTIFY uplinkStateChanged)
    Q_PROPERTY(QString sessionID READ sessionIDText NOTIFY sessionIDChanged)
    Q_PROPERTY(QVariant welcome READ welcomeValue NOTIFY welcomeChanged)
    Q_PROPERTY(CaptureInfo capture READ captureInfo NOTIFY captureChanged)
    Q_PROPERTY(QVariant workerStatus READ workerStatusValue NOTIFY workerStatusChanged)
    Q_PROPERTY(HudFrameInfo hud READ hudInfo NOTIFY hudChanged)
    Q_PROPERTY(QString advice READ advice NOTIFY adviceChanged)
    Q_PROPERTY(QString adviceTransport READ adviceTransport NOTIFY adviceTransportChanged)
    Q_PROPERTY(QVariant guidance READ guidanceValue NOTIFY guidanceChanged)
    Q_PROPERTY(QVariant gatewayError READ gatewayErrorValue NOTIFY gatewayErrorChanged)
    // The uplink's counters by name (see UplinkStats); rttMs is undefined until measured.
    Q_PROPERTY(QVariantMap uplinkStats READ uplinkStatsView NOTIFY uplinkStatsChanged)
    Q_PROPERTY(LoopbackCountersInfo loopback READ loopbackInfo NOTIFY loopbackChanged)
    Q_PROPERTY(QVariant extensionHeartbeat READ extensionHeartbeatValue NOTIFY extensionHeartbeatChanged)
    Q_PROPERTY(SquidManualInfo squidManual READ squidManualInfo NOTIFY squidManualChanged)
    Q_PROPERTY(AaSquidInfo aaSquid READ aaSquidInfo NOTIFY aaSquidChanged)
    Q_PROPERTY(QString selectedAdviceModel READ selectedAdviceModelRaw NOTIFY selectedAdviceModelChanged)
    Q_PROPERTY(QString activeAdviceModel READ activeAdviceModelRaw NOTIFY activeAdviceModelChanged)
    Q_PROPERTY(bool logReportBusy READ logReportBusy NOTIFY logReportBusyChanged)
    Q_PROPERTY(QString logReportMessage READ logReportMessage NOTIFY logReportMessageChanged)
    Q_PROPERTY(bool logReportOK READ logReportOK NOTIFY logReportOKChanged)
    // The platform whose device binding is in flight ("" when none) and the text of the last
    // binding failure ("" when none).
    Q_PROPERTY(QString bindingPlatform READ bindingPlatformText NOTIFY bindingPlatformChanged)
    Q_PROPERTY(QString bindingError READ bindingError NOTIFY bindingErrorChanged)

    // Computed.
    Q_PROPERTY(bool canChangePlatform READ canChangePlatform NOTIFY canChangePlatformChanged)
    Q_PROPERTY(bool adviceModelPending READ adviceModelPending NOTIFY adviceModelPendingChanged)
    Q_PROPERTY(QString remainingHandsText READ remainingHandsText NOTIFY remainingHandsTextChanged)
    Q_PROPERTY(QString loginExpiryText READ loginExpiryText NOTIFY loginExpiryTextChanged)
    Q_PROPERTY(QString expiryNoticeText READ expiryNoticeText NOTIFY expiryNoticeTextChanged)

public:
    // The app's model, on the process's services.
    AppModel();
    explicit AppModel(AppModelServices services);
    ~AppModel() override;

    // One-time start-up; later calls, and every call in a build whose environment is not
    // ready, do nothing.
    Q_INVOKABLE void bootstrap();

    // Login and account.
    Q_INVOKABLE void sendVerifyCode(const QString &email);
    Q_INVOKABLE void login(const QString &email, const QString &code);
    Q_INVOKABLE void refreshLoginState();
    Q_INVOKABLE void reloginForExpiry();
    Q_INVOKABLE void requireLogin(const QString &message);
    Q_INVOKABLE void fetchProfile();

    // Platform and game.
    Q_INVOKABLE void updatePlatform(const QString &key);
    Q_INVOKABLE bool enterGame(const QString &gameID);

    // Advice model ("heron" or "heronx") and squid settings. setSquidManual takes a list of
    // integers; setAaSquid a list of [held count, multiplier] rows, or null to clear.
    Q_INVOKABLE void selectAdviceModel(const QString &raw);
    Q_INVOKABLE void setSquidManual(const QVariantList &multipliers);
    Q_INVOKABLE void setAaSquid(const QVariant &table);

    // Overlay guides.
    Q_INVOKABLE void finishPipGuide();
    Q_INVOKABLE void finishPipStripGuide();

    // Log report; day "" means the newest day.
    Q_INVOKABLE void submitLogReport(const QString &description, const QString &day = QString());

    // Session end (also called by the entry at termination).
    Q_INVOKABLE void endSession(const QString &reason, bool notifyServer);
    // Writes the settings whose write is held back (the balance and hand cost the gateway sent
    // within the last second); the entry calls it when the app ends.
    void flushSettings();
    // Calls `done` on the uplink's thread once its connections have ended (see
    // StreamUplink::whenClosed): the app's end waits for the goodbye's close.
    void whenUplinkClosed(std::function<void()> done);
    // Ends the session at the uplink alone, telling the gateway; from any thread, for an end
    // that the main thread cannot get to (the model's own state stays as it is).
    void endSessionAtTheUplink(const QString &reason);

    // Property getters.
    QString serverBase() const { return m_serverBase; }
    QSet<QString> openPlatforms() const { return m_openPlatforms; }
    QStringList openPlatformList() const;
    QString platform() const { return m_platform; }
    std::optional<QString> lastGameID() const { return m_lastGameID; }
    QString lastGameIDText() const { return m_lastGameID.value_or(QString()); }
    QString daxEndpoint() const { return m_daxEndpoint; }
    bool loginRequired() const { return m_loginRequired; }
    bool loginBusy() const { return m_loginBusy; }
    QString loginMessage() const { return m_loginMessage; }
    bool verifyCodeSent() const { return m_verifyCodeSent; }
    int verifyCodeCooldown() const { return m_verifyCodeCooldown; }
    QString accountName() const { return m_accountName; }
    qint64 gas() const { return m_gas; }
    bool gasKnown() const { return m_gasKnown; }
    bool profileRefreshing() const { return m_profileRefreshing; }
    bool profileRefreshFailed() const { return m_profileRefreshFailed; }
    qint64 handCost() const { return m_handCost; }
    std::optional<QDateTime> loginExpiry() const { return m_loginExpiry; }
    QVariant loginExpiryValue() const;
    bool expiringSoon() const { return m_expiringSoon; }
    bool broadcasting() const { return m_broadcasting; }
    bool pipActive() const { return m_pipActive; }
    bool pipMinimized() const { return m_pipMinimized; }
    bool pipGuideDone() const { return m_pipGuideDone; }
    bool pipStripGuideDone() const { return m_pipStripGuideDone; }
    QString receiverError() const { return m_receiverError; }
    UplinkStateInfo uplinkStateInfo() const { return m_uplinkState; }
    std::optional<QString> sessionID() const { return m_sessionID; }
    QString sessionIDText() const { return m_sessionID.value_or(QString()); }
    std::optional<WelcomeInfo> welcome() const { return m_welcome; }
    QVariant welcomeValue() const;
    CaptureInfo captureInfo() const;
    QVariant workerStatusValue() const;
    HudFrameInfo hudInfo() const;
    QString advice() const { return m_advice; }
    QString adviceTransport() const { return m_adviceTransport; }
    std::optional<GuidanceInfo> guidance() const { return m_guidance; }
    QVariant guidanceValue() const;
    QVariant gatewayErrorValue() const;
    UplinkStats uplinkStats() const { return m_uplinkStats; }
    QVariantMap uplinkStatsView() const;
    LoopbackCountersInfo loopbackInfo() const { return m_loopback; }
    QVariant extensionHeartbeatValue() const;
    SquidManualInfo squidManualInfo() const;
    AaSquidInfo aaSquidInfo() const;
    QString selectedAdviceModelRaw() const;
    QString activeAdviceModelRaw() const;
    bool logReportBusy() const { return m_logReportBusy; }
    QString logReportMessage() const { return m_logReportMessage; }
    bool logReportOK() const { return m_logReportOK; }

    bool canChangePlatform() const;
    bool adviceModelPending() const;
    QString remainingHandsText() const;
    QString loginExpiryText() const;
    QString expiryNoticeText() const;

    // The process's arguments as main() saw them, before the Qt application object took its
    // own options; the launch overrides are read from them.
    static void setLaunchArguments(const QStringList &arguments);
    static QStringList launchArguments();

    // The overlay frame behind `hud`.
    const HUDFrame &hudFrame() const { return m_hud; }

signals:
    void serverBaseChanged();
    void openPlatformsChanged();
    void platformChanged();
    void lastGameIDChanged();
    void daxEndpointChanged();
    void loginRequiredChanged();
    void loginBusyChanged();
    void loginMessageChanged();
    void verifyCodeSentChanged();
    void verifyCodeCooldownChanged();
    void accountNameChanged();
    void gasChanged();
    void gasKnownChanged();
    void profileRefreshingChanged();
    void profileRefreshFailedChanged();
    void handCostChanged();
    void loginExpiryChanged();
    void expiringSoonChanged();
    void broadcastingChanged();
    void pipActiveChanged();
    void pipMinimizedChanged();
    void pipGuideDoneChanged();
    void pipStripGuideDoneChanged();
    void receiverErrorChanged();
    void uplinkStateChanged();
    void sessionIDChanged();
    void welcomeChanged();
    void captureChanged();
    void workerStatusChanged();
    void hudChanged();
    void adviceChanged();
    void adviceTransportChanged();
    void guidanceChanged();
    void gatewayErrorChanged();
    void uplinkStatsChanged();
    void loopbackChanged();
    void extensionHeartbeatChanged();
    void squidManualChanged();
    void aaSquidChanged();
    void selectedAdviceModelChanged();
    void activeAdviceModelChanged();
    void logReportBusyChanged();
    void logReportMessageChanged();
    void logReportOKChanged();
    void bindingPlatformChanged();
    void bindingErrorChanged();
    void canChangePlatformChanged();
    void adviceModelPendingChanged();
    void remainingHandsTextChanged();
    void loginExpiryTextChanged();
    void expiryNoticeTextChanged();

private:
    // Tests set the conditions that nothing changes while the app runs (the server address,
    // the receiver's failure).
    friend class AppModelProbe;
    struct Components;

    QString bindingPlatformText() const { return m_bindingPlatform.value_or(QString()); }
    QString bindingError() const { return m_bindingError; }

    QString loginPlatformName() const;
    // The extension's status record in the shared container; none without a usable record.
    static std::optional<ExtensionHeartbeatInfo> readExtensionHeartbeat();
    static DeviceDescriptor deviceDescriptor();

    // The uplink's events, on the uplink's thread: keyframe requests and boost-headroom changes
    // go to `receiver` at once, everything else waits in the bounded queue of uplink events
    // (only the newest of each value, stale HUD generations dropped) for the main thread.
    void route(const UplinkEvent &event, FrameReceiver &receiver);
    // One batch of the waiting uplink events, on the main thread.
    void handleUplinkEvents();
    void handle(const UplinkEvent &event);
    void handle(const GatewayMessage &message);
    // The hello's settings: "advice_model", and "squid_multipliers" for "wpk" and for "aa" with
    // a table.
    QJsonObject sessionSettings() const;

    // Open platforms and the settings that depend on them.
    void settleOpenPlatforms();
    void reloadSettings();
    void rememberCurrentGame();

    void startVerifyCodeCountdown();

    // Overlay frames.
    void updateLocalHUD();
    void showLocal(const QString &text, PipState state, const QString &detail);
    void applyServerHUD(const HUDEvent &event);

    // The overlay's callbacks, already on the main thread.
    void setPipActive(bool active);
    void setPipContentSize(double width, double height);

    void setSquidManual(const SquidManualSettings &settings);
    void setAaSquid(const AaSquidSettings &settings);

    // The loopback listener could not start, or could not be rebuilt after a failure.
    void showListenerFailure(const QString &description);
    // Logged in with the stored token once the keyring that kept it locked at the start is unlocked.
    // The end of the retry of a token the keyring could not give at construction.
    void loginWithTheRetriedToken(DaxTokenRetry retry);
    // The login turned valid without the user logging in (the keyring unlocked or answering
    // late, a login screen's refresh): what a start that was logged in does, once.
    void continueWithTheStoredLogin();
    // How the keyring gave the token it could not give at first: unlocked, or answering late.
    QString whatTheKeyringDid() const;

    // Session and gateway events.
    // The receiver's broadcast edge, as the receiver delivers it on the main thread.
    void handleBroadcastChange(bool on);
    void startSessionIfPossible();
    void startBinding(const QString &base);
    void sendStopControl();
    void sendRunControl();
    // The one-second statistics tick.
    void refreshStats();

    // Login.
    void restoreAccountDisplay();
    // The login expiry and its notice, as the 60-second watch refreshes them.
    void refreshExpiryState();
    void startExpiryWatch();
    void invalidateAuthenticationCallbacks();
    // A logout or another login: the screens' results of the last account go.
    void startResultsAfresh();

    // Open platforms.
    // Fetches the open-platform list; `reason` goes to the log.
    void refreshOpenPlatforms(const QString &reason);
    QSet<QString> effectiveOpenPlatforms(const QString &serverBase) const;
    void receiveOpenPlatforms(const QSet<QString> &set);
    void applyOpenPlatformKeys(const QSet<QString> &set);

    // Setters that announce every assignment.
    void setServerBase(const QString &v);
    void setOpenPlatforms(const QSet<QString> &v);
    void setPlatform(const QString &v);
    void setLastGameID(const std::optional<QString> &v);
    void setDaxEndpoint(const QString &v);
    void setLoginRequired(bool v);
    void setLoginBusy(bool v);
    void setLoginMessage(const QString &v);
    void setVerifyCodeSent(bool v);
    void setVerifyCodeCooldown(int v);
    void setAccountName(const QString &v);
    void setGas(qint64 v);
    void setGasKnown(bool v);
    void setProfileRefreshing(bool v);
    void setProfileRefreshFailed(bool v);
    void setHandCost(qint64 v);
    void setLoginExpiry(const std::optional<QDateTime> &v);
    void setExpiringSoon(bool v);
    void setBroadcasting(bool v);
    void setReceiverError(const QString &v);
    void setUplinkState(const UplinkStateInfo &v);
    void setSessionID(const std::optional<QString> &v);
    void setWelcome(const std::optional<WelcomeInfo> &v);
    void setWorkerStatus(const std::optional<WorkerStatusInfo> &v);
    void setAdvice(const QString &text, const QString &transport);
    void setGuidance(const std::optional<GuidanceInfo> &v);
    void setGatewayError(const std::optional<GatewayErrorInfo> &v);
    void setSelectedAdviceModel(AdviceModelSetting v);
    void setActiveAdviceModel(AdviceModelSetting v);
    void setHud(const HUDFrame &frame);
    void setBindingPlatform(const std::optional<QString> &v);
    void setBindingError(const QString &v);
    void setLogReport(bool busy, const QString &message, bool ok);
    void announceExpiryTexts();

    QString m_serverBase;
    QSet<QString> m_openPlatforms;
    QString m_platform;
    std::optional<QString> m_lastGameID;
    QString m_daxEndpoint;
    bool m_loginRequired = true;
    bool m_loginBusy = false;
    QString m_loginMessage;
    // The login message is the one requireLogin() sent the user back with.
    bool m_loginMessageSentBack = false;
    bool m_verifyCodeSent = false;
    int m_verifyCodeCooldown = 0;
    QString m_accountName;
    qint64 m_gas = 0;
    bool m_gasKnown = false;
    bool m_profileRefreshing = false;
    bool m_profileRefreshFailed = false;
    qint64 m_handCost = 0;
    std::optional<QDateTime> m_loginExpiry;
    bool m_expiringSoon = false;
    bool m_broadcasting = false;
    bool m_pipActive = false;
    bool m_pipMinimized = false;
    bool m_pipGuideDone = false;
    bool m_pipStripGuideDone = false;
    QString m_receiverError;
    UplinkStateInfo m_uplinkState;
    std::optional<QString> m_sessionID;
    std::optional<WelcomeInfo> m_welcome;
    std::optional<WorkerStatusInfo> m_workerStatus;
    QString m_advice;
    QString m_adviceTransport;
    std::optional<GuidanceInfo> m_guidance;
    std::optional<GatewayErrorInfo> m_gatewayError;
    UplinkStats m_uplinkStats;
    LoopbackCountersInfo m_loopback;
    std::optional<ExtensionHeartbeatInfo> m_extensionHeartbeat;
    bool m_logReportBusy = false;
    QString m_logReportMessage;
    bool m_logReportOK = false;

    CaptureSettings m_capture;
    HUDFrame m_hud;
    SquidManualSettings m_squidManual;
    AaSquidSettings m_aaSquid;
    AdviceModelSetting m_selectedAdviceModel = AdviceModelSetting::heron;
    AdviceModelSetting m_activeAdviceModel = AdviceModelSetting::heron;

    QString m_lastSessionID;
    std::optional<QString> m_bindingPlatform;
    QString m_bindingError;
    qint64 m_hudGen = 0;
    bool m_acceptServerHUD = false;
    bool m_bootstrapped = false;
    quint32 m_authGeneration = 0;
    std::unique_ptr<ClockTimer> m_statsTimer;
    std::unique_ptr<ClockTimer> m_expiryTimer;
    std::unique_ptr<ClockTimer> m_cooldownTimer;
    OpenPlatformGate m_openPlatformGate;
    QString m_openPlatformBase;

    AppModelServices m_services;
    // The pipeline, the keep-alive, the open-platform client, the account session and the log.
    std::unique_ptr<Components> m_c;
};
