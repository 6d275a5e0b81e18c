#include "SecretService.h"


#include <QMutex>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

struct GErrorDeleter { void operator()(GError *e) const { g_error_free(e); } };
struct VariantDeleter { void operator()(GVariant *v) const { g_variant_unref(v); } };
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;
using BusPtr = std::unique_ptr<GDBusConnection, Secrets::ObjectDeleter>;

const char *const kSecretsName = "org.freedesktop.secrets";

// Whether the asking client showed the desktop's prompt since the last takePrompted().
std::atomic_bool s_prompted = false;

// Set once, before the first call.
std::function<void(bool silent)> s_silenceReport;

void reportSilence(bool silent)
{
    if (s_silenceReport)
        s_silenceReport(silent);
}

GError *needsUser()
{
    return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "storing needs the user to answer a prompt");
}

void dismissUnseen(SecretPrompt *prompt)
{
    // No callback: sent without waiting for a reply.
    g_dbus_proxy_call(G_DBUS_PROXY(prompt), "Dismiss", g_variant_new("()"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                      nullptr, nullptr, nullptr);
}

GVariant *refusePromptSync(SecretService *, SecretPrompt *prompt, GCancellable *, const GVariantType *, GError **error)
{
    dismissUnseen(prompt);
    g_propagate_error(error, needsUser());
    return nullptr;
}

void refusePrompt(SecretService *self, SecretPrompt *prompt, const GVariantType *, GCancellable *,
                  GAsyncReadyCallback callback, gpointer userData)
{
    dismissUnseen(prompt);
    GTask *task = g_task_new(self, nullptr, callback, userData);
    g_task_return_error(task, needsUser());
    g_object_unref(task);
}

GVariant *refusedPromptResult(SecretService *, GAsyncResult *result, GError **error)
{
    return static_cast<GVariant *>(g_task_propagate_pointer(G_TASK(result), error));
}

} // namespace

// ---- A Secret Service client that never shows a prompt ----
// A call that would need one (creating the default keyring, unlocking a keyring) fails at once,
// and the prompt the service prepared for it is dismissed unseen.

struct QuietService
{
    SecretService parent;
};

struct QuietServiceClass
{
    SecretServiceClass parent;
};

G_DEFINE_TYPE(QuietService, quiet_service, SECRET_TYPE_SERVICE)

static void quiet_service_class_init(QuietServiceClass *klass)
{
    SecretServiceClass *service = &klass->parent;
    service->prompt_sync = refusePromptSync;
    service->prompt_async = refusePrompt;
    service->prompt_finish = refusedPromptResult;
}

static void quiet_service_init(QuietService *)
{
}

// ---- A Secret Service client that shows the desktop's prompts and notes that it did ----

struct AskingService
{
    SecretService parent;
};

struct AskingServiceClass
{
    SecretServiceClass parent;
};

G_DEFINE_TYPE(AskingService, asking_service, SECRET_TYPE_SERVICE)

static GVariant *askingPromptSync(SecretService *self, SecretPrompt *prompt, GCancellable *cancellable,
                                  const GVariantType *returnType, GError **error)
{
    s_prompted = true;
    return SECRET_SERVICE_CLASS(asking_service_parent_class)->prompt_sync(self, prompt, cancellable, returnType, error);
}

static void askingPrompt(SecretService *self, SecretPrompt *prompt, const GVariantType *returnType,
                         GCancellable *cancellable, GAsyncReadyCallback callback, gpointer userData)
{
    s_prompted = true;
    SECRET_SERVICE_CLASS(asking_service_parent_class)->prompt_async(self, prompt, returnType, cancellable, callback,
                                                                     userData);
}

static void asking_service_class_init(AskingServiceClass *klass)
{
    klass->parent.prompt_sync = askingPromptSync;
    klass->parent.prompt_async = askingPrompt;
}

static void asking_service_init(AskingService *)
{
}

namespace {

using Secrets::Party;

// The session bus, the connection GLib shares in the process; none without a session bus, or
// when `cancellable` was cancelled before the bus let the process in.
BusPtr sessionBus(GCancellable *cancellable)
{
    GError *error = nullptr;
    BusPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error));
    ErrorPtr guard(error);
    return bus;
}

// A call to the bus daemon or a service, waiting as long as `cancellable` (or else D-Bus's own
// time-out) lets it.
VariantPtr call(GDBusConnection *bus, const char *destination, const char *path, const char *interface,
                const char *method, GVariant *parameters, GCancellable *cancellable, ErrorPtr &error)
{
    GError *callError = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &callError));
    error.reset(callError);
    return reply;
}

// The unique bus name of the program on the service's name; none when nobody is on it, or when
// the bus did not tell (`error` says which).
std::optional<QString> ownerOfTheName(GDBusConnection *bus, GCancellable *cancellable, ErrorPtr &error)
{
    const VariantPtr reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetNameOwner", g_variant_new("(s)", kSecretsName), cancellable, error);
    if (!reply)
        return std::nullopt;
    const gchar *owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    return QString::fromUtf8(owner);
}

bool timedOut(const ErrorPtr &error)
{
    return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
}

// Blocks until a program owns the service's name, or the bus cannot tell.
void waitForAnOwner(GDBusConnection *bus)
{
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GMainLoop *loop = g_main_loop_new(context, false);
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        kSecretsName, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *parameters,
            gpointer loop) {
            const gchar *newOwner = nullptr;
            g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
            if (newOwner && *newOwner)
                g_main_loop_quit(static_cast<GMainLoop *>(loop));
        },
        loop, nullptr);
    ErrorPtr error;
    // Subscribed first: a program that takes the name from now on is heard of.
    if (!ownerOfTheName(bus, nullptr, error) && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        g_main_loop_run(loop);
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

// Blocks until the Secret Service answers a call (with anything, an error too); returns at once
// when the bus has gone.
void waitUntilTheServiceAnswers()
{
    for (;;) {
        const BusPtr bus = sessionBus(nullptr);
        if (!bus || g_dbus_connection_is_closed(bus.get()))
            return;
        ErrorPtr error;
        const std::optional<QString> owner = ownerOfTheName(bus.get(), nullptr, error);
        if (timedOut(error))
            continue; // the bus itself is still silent
        if (!owner) {
            if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
                return;
            waitForAnOwner(bus.get());
            continue;
        }
        const QByteArray destination = owner->toUtf8();
        const VariantPtr reply = call(bus.get(), destination.constData(), "/org/freedesktop/secrets",
                                      "org.freedesktop.DBus.Properties", "Get",
                                      g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), nullptr,
                                      error);
        const bool gone = g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
            || g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        if (!timedOut(error) && !gone)
            return;
    }
}

// Whoever let a call run out of time. While it is the one a call would talk to, the call fails at
// once instead of waiting again; a probe in the background ends that once the service answers.
class Silence
{
public:
    static Silence &instance()
    {
        static Silence *silence = new Silence; // its probe may still run at exit
        return *silence;
    }

    bool holds(const Party &party)
    {
        QMutexLocker lock(&m_mutex);
        return m_silent && (*m_silent == party || m_silent->kind == Party::Kind::bus);
    }
    void begin(const Party &party)
    {
        QMutexLocker lock(&m_mutex);
        const bool probing = m_silent.has_value();
        m_silent = party;
        if (probing)
            return;
        std::thread([this] {
            waitUntilTheServiceAnswers();
            end();
        }).detach();
    }
    void whenAnswering(std::function<void()> then)
    {
        QMutexLocker lock(&m_mutex);
        if (m_silent) {
            m_waiting.push_back(std::move(then));
            return;
        }
        lock.unlock();
        then();
    }

private:
    void end()
    {
        std::vector<std::function<void()>> waiting;
        {
            QMutexLocker lock(&m_mutex);
            m_silent.reset();
            waiting.swap(m_waiting);
        }
        reportSilence(false);
        for (const std::function<void()> &then : waiting)
            then();
    }

    QMutex m_mutex;
    std::optional<Party> m_silent;
    std::vector<std::function<void()>> m_waiting;
};

// A client's session with the Secret Service and whom it is with. A session lives only as long
// as the program that opened it: once another one serves the name (a restarted keyring), the
// client is opened anew.
class ClientSession
{
public:
    explicit ClientSession(GType (*type)())
        : m_type(type)
    {
    }

    Secrets::Connection open(const Party &now, GCancellable *cancellable)
    {
        if (m_service && now != m_party)
            g_clear_object(&m_service);
        if (!m_service) {
            GError *error = nullptr;
            m_service = static_cast<SecretService *>(
                secret_service_open_sync(m_type(), nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &error));
            ErrorPtr guard(error);
            if (!m_service)
                return {nullptr, QString::fromUtf8(error ? error->message : "the secret service is not available")};
            m_party = now;
        }
        return {Secrets::ServicePtr(static_cast<SecretService *>(g_object_ref(m_service))), {}};
    }

private:
    GType (*m_type)();
    SecretService *m_service = nullptr;
    Party m_party;
};

ClientSession &session(Secrets::Client client)
{
    // Never destroyed: a call of another thread may still use them while the process ends.
    static ClientSession *quiet = new ClientSession{quiet_service_get_type};
    static ClientSession *asking = new ClientSession{asking_service_get_type};
    return client == Secrets::Client::quiet ? *quiet : *asking;
}

} // namespace

namespace Secrets {

BoundedCall::BoundedCall(GCancellable *follow)
    : m_cancellable(g_cancellable_new())
    , m_follow(follow)
{
    if (m_follow)
        m_followed = g_cancellable_connect(m_follow, G_CALLBACK(+[](GCancellable *, gpointer mine) {
                                               g_cancellable_cancel(G_CANCELLABLE(mine));
                                           }),
                                           m_cancellable.get(), nullptr);
    m_watch = std::thread([this] {
        std::unique_lock lock(m_mutex);
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(callTimeoutMs), [this] { return m_finished; })) {
            m_expired = true;
            g_cancellable_cancel(m_cancellable.get());
        }
    });
}

BoundedCall::~BoundedCall()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_one();
    m_watch.join();
    if (m_follow)
        g_cancellable_disconnect(m_follow, m_followed);
    if (m_expired) {
        reportSilence(true);
        Silence::instance().begin(m_party.value_or(Party{Party::Kind::bus, {}}));
    }
}

bool BoundedCall::expired()
{
    std::lock_guard lock(m_mutex);
    return m_expired;
}

bool BoundedCall::unanswered()
{
    return m_foundSilent || expired();
}

Connection BoundedCall::connect(Client client)
{
    Silence &silence = Silence::instance();
    if (!m_party) {
        if (silence.holds(Party{Party::Kind::bus, {}})) {
            m_foundSilent = true;
            return {nullptr, QString::fromUtf8(Secrets::noAnswer), true};
        }
        Party party{Party::Kind::nobody, {}};
        if (const BusPtr bus = sessionBus(cancellable())) {
            ErrorPtr error;
            if (const std::optional<QString> owner = ownerOfTheName(bus.get(), cancellable(), error))
                party = {Party::Kind::owner, *owner};
        }
        m_party = expired() ? Party{Party::Kind::bus, {}} : party;
    }
    if (expired() || silence.holds(*m_party)) {
        m_foundSilent = true;
        return {nullptr, QString::fromUtf8(Secrets::noAnswer), true};
    }
    Connection connection = session(client).open(*m_party, cancellable());
    connection.unanswered = expired();
    if (connection.unanswered)
        connection.error = QString::fromUtf8(Secrets::noAnswer);
    return connection;
}

void whenAnswering(std::function<void()> then)
{
    Silence::instance().whenAnswering(std::move(then));
}

bool takePrompted()
{
    return s_prompted.exchange(false);
}

void setSilenceReport(std::function<void(bool silent)> report)
{
    s_silenceReport = std::move(report);
}

} // namespace Secrets
