// GLib's headers use identifiers that Qt defines as macros: include them first.
#include <libsecret/secret.h>

#include "Keychain.h"

#include "AppPaths.h"
#include "Clock.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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

namespace {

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

namespace {
void notePrompted();
}

static GVariant *askingPromptSync(SecretService *self, SecretPrompt *prompt, GCancellable *cancellable,
                                  const GVariantType *returnType, GError **error)
{
    notePrompted();
    return SECRET_SERVICE_CLASS(asking_service_parent_class)->prompt_sync(self, prompt, cancellable, returnType, error);
}

static void askingPrompt(SecretService *self, SecretPrompt *prompt, const GVariantType *returnType,
                         GCancellable *cancellable, GAsyncReadyCallback callback, gpointer userData)
{
    notePrompted();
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

// Matches on "service" and "account" alone, so items written by other tools (secret-tool,
// other schemas) with the same two attributes are found too.
const SecretSchema kSchema = {
    "com.tavrin.Keychain.GenericPassword",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SecretSchemaAttributeType(0)},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

const char *const kUnavailable = "the keychain is unavailable: storing in it failed, or its prompt was "
                                 "cancelled or not answered";

// Set by the first storeAsync() that failed; from then on every call fails at once.
std::atomic_bool s_unavailable = false;

struct GErrorDeleter { void operator()(GError *e) const { g_error_free(e); } };
struct ObjectDeleter { void operator()(gpointer o) const { g_object_unref(o); } };
struct HashDeleter { void operator()(GHashTable *h) const { g_hash_table_unref(h); } };
struct ValueDeleter { void operator()(SecretValue *v) const { secret_value_unref(v); } };
struct ItemListDeleter { void operator()(GList *l) const { g_list_free_full(l, g_object_unref); } };

using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using ServicePtr = std::unique_ptr<SecretService, ObjectDeleter>;
using CancellablePtr = std::unique_ptr<GCancellable, ObjectDeleter>;
using HashPtr = std::unique_ptr<GHashTable, HashDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;

QString messageOf(const GError *error, const char *fallback)
{
    return QString::fromUtf8(error ? error->message : fallback);
}

struct Connection
{
    ServicePtr service;
    QString error;
};

// What this process holds of its items. On the phone an item stays readable once the device was
// first unlocked; a desktop keyring may be locked at any time (idle, screen lock). So the data
// of an item read or written in this process is kept for the process's life and stands in for
// the keyring while the item cannot be read. A removal the keyring refused (locked, unreachable)
// is kept in a file of the platform's own and tried again: until it worked the item reads as
// absent, in this start and the later ones.
class KeptItems
{
public:
    static KeptItems &instance()
    {
        static KeptItems *kept = new KeptItems; // the keychain thread may still use it at exit
        return *kept;
    }

    void remember(const QString &service, const QString &account, const QByteArray &data)
    {
        QMutexLocker lock(&m_mutex);
        m_data.insert(key(service, account), data);
        setRemovalPendingLocked(service, account, false);
    }
    std::optional<QByteArray> held(const QString &service, const QString &account)
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_data.constFind(key(service, account));
        return it == m_data.cend() ? std::nullopt : std::optional(*it);
    }
    // Forgets the item's data; `pending`: its removal still has to be done in the keyring.
    void removed(const QString &service, const QString &account, bool pending)
    {
        QMutexLocker lock(&m_mutex);
        m_data.remove(key(service, account));
        setRemovalPendingLocked(service, account, pending);
    }
    bool removalPending(const QString &service, const QString &account)
    {
        QMutexLocker lock(&m_mutex);
        return pendingLocked().contains(entry(service, account));
    }

private:
    static QString key(const QString &service, const QString &account) { return service + QChar(0) + account; }
    static QVariantMap entry(const QString &service, const QString &account)
    {
        return {{QStringLiteral("service"), service}, {QStringLiteral("account"), account}};
    }
    // Read again each time: another start of the app may have changed the file.
    QVariantList pendingLocked() const
    {
        return m_journal.array(pendingKey).value_or(QVariantList());
    }
    void setRemovalPendingLocked(const QString &service, const QString &account, bool pending)
    {
        QVariantList list = pendingLocked();
        const QVariant item = entry(service, account);
        if (list.contains(item) == pending)
            return;
        if (pending)
            list.append(item);
        else
            list.removeAll(item);
        m_journal.set(pendingKey, list.isEmpty() ? QVariant() : QVariant(list));
    }

    static inline const QString pendingKey = QStringLiteral("pendingRemovals");
    QMutex m_mutex;
    QHash<QString, QByteArray> m_data;
    UserDefaults m_journal{AppPaths::platformStateFile(QStringLiteral("keychain.json"))};
};

const char *const kSecretsName = "org.freedesktop.secrets";
const char *const kNoAnswer = "the secret service did not answer in time";

using BusPtr = std::unique_ptr<GDBusConnection, ObjectDeleter>;

// The session bus, the connection GLib shares in the process; none without a session bus.
BusPtr sessionBus()
{
    GError *error = nullptr;
    BusPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    ErrorPtr guard(error);
    return bus;
}

// The unique bus name of the program that serves the Secret Service now; empty when none does
// or the bus cannot tell.
QString serviceOwner()
{
    const BusPtr bus = sessionBus();
    if (!bus)
        return {};
    GError *callError = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner",
                                                  g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, Keychain::callTimeoutMs, nullptr, &callError);
    ErrorPtr callGuard(callError);
    if (!reply)
        return {};
    const gchar *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    const QString name = QString::fromUtf8(owner);
    g_variant_unref(reply);
    return name;
}

// Whether `owner` answers a Secret Service call, waiting as long as D-Bus lets a call wait;
// also true when it is gone (whoever serves the name now is another program).
bool answers(const QString &owner)
{
    const BusPtr bus = sessionBus();
    if (!bus)
        return true;
    const QByteArray destination = owner.toUtf8();
    GError *callError = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus.get(), destination.constData(), "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &callError);
    ErrorPtr callGuard(callError);
    if (reply)
        g_variant_unref(reply);
    return !g_error_matches(callError, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
}

// A Secret Service that let a call run out of time. While the same program serves the name,
// every call fails at once instead of waiting again; a probe in the background ends that once
// it answers. Another program on the name (a restarted keyring) is tried at once.
class Silence
{
public:
    static Silence &instance()
    {
        static Silence *silence = new Silence; // its probe may still run at exit
        return *silence;
    }

    bool holds(const QString &owner)
    {
        QMutexLocker lock(&m_mutex);
        return !owner.isEmpty() && owner == m_owner;
    }
    void begin(const QString &owner)
    {
        QMutexLocker lock(&m_mutex);
        if (owner.isEmpty() || owner == m_owner)
            return;
        m_owner = owner;
        std::thread([this, owner] {
            while (!answers(owner)) {
            }
            QMutexLocker lock(&m_mutex);
            if (m_owner == owner)
                m_owner.clear();
        }).detach();
    }

private:
    QMutex m_mutex;
    QString m_owner; // the program that did not answer
};

// One keychain operation's time with the Secret Service: its D-Bus calls are cancelled once
// callTimeoutMs have passed (or when `follow` is cancelled), and a service that let it run out of
// time is silent from then on.
class BoundedCall
{
public:
    explicit BoundedCall(GCancellable *follow = nullptr)
        : m_follow(follow)
    {
        if (m_follow)
            m_followed = g_cancellable_connect(m_follow, G_CALLBACK(+[](GCancellable *, gpointer mine) {
                                                   g_cancellable_cancel(G_CANCELLABLE(mine));
                                               }),
                                               m_cancellable.get(), nullptr);
        m_watch = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, std::chrono::milliseconds(Keychain::callTimeoutMs),
                                 [this] { return m_finished; })) {
                m_expired = true;
                g_cancellable_cancel(m_cancellable.get());
            }
        });
    }
    ~BoundedCall()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_one();
        m_watch.join();
        if (m_follow)
            g_cancellable_disconnect(m_follow, m_followed);
        if (m_expired)
            Silence::instance().begin(serviceOwner());
    }
    Q_DISABLE_COPY_MOVE(BoundedCall)

    GCancellable *cancellable() const { return m_cancellable.get(); }
    bool expired()
    {
        std::lock_guard lock(m_mutex);
        return m_expired;
    }

private:
    CancellablePtr m_cancellable{g_cancellable_new()};
    GCancellable *m_follow;
    gulong m_followed = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    bool m_expired = false;
    std::thread m_watch;
};

// A client of the Secret Service and the program its session is with. A session lives only as
// long as the program that opened it: once another one serves the name (a restarted keyring),
// the client is opened anew.
struct Client
{
    explicit Client(GType (*type)())
        : type(type)
    {
    }

    GType (*type)();
    SecretService *service = nullptr;
    QString owner;

    Connection connect(GCancellable *cancellable)
    {
        if (s_unavailable)
            return {nullptr, QString::fromUtf8(kUnavailable)};
        const QString now = serviceOwner();
        if (Silence::instance().holds(now))
            return {nullptr, QString::fromUtf8(kNoAnswer)};
        if (service && now != owner)
            g_clear_object(&service);
        if (!service) {
            GError *error = nullptr;
            service = static_cast<SecretService *>(
                secret_service_open_sync(type(), nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &error));
            ErrorPtr guard(error);
            if (!service)
                return {nullptr, messageOf(error, "the secret service is not available")};
            owner = serviceOwner();
        }
        return {ServicePtr(static_cast<SecretService *>(g_object_ref(service))), {}};
    }
};

// The synchronous calls share one quiet client, one call at a time; none waits for the user,
// and none waits longer than callTimeoutMs for the service, so the lock is held briefly.
QMutex s_quietMutex;
Client s_quiet{quiet_service_get_type};

// With s_quietMutex held.
Connection quietService(GCancellable *cancellable)
{
    return s_quiet.connect(cancellable);
}

// Whether the client of the keychain's thread showed the desktop's prompt in the current store.
bool s_prompted = false;

// A client that shows the desktop's prompts and notes that it did; used on the keychain's own
// thread only. Connecting to it is bounded as the synchronous calls are; what follows may wait
// for the user.
Client s_asking{asking_service_get_type};

void notePrompted()
{
    s_prompted = true;
}

Connection askingService(GCancellable *cancellable)
{
    BoundedCall call(cancellable);
    return s_asking.connect(call.cancellable());
}

HashPtr attributes(const QString &service, const QString &account)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    return HashPtr(secret_attributes_build(&kSchema, "service", s.constData(), "account",
                                           a.constData(), nullptr));
}

struct Search
{
    ItemListPtr items;
    QString error; // set when the search itself failed
};

Search search(SecretService *service, GHashTable *attrs, int flags, GCancellable *cancellable)
{
    GError *error = nullptr;
    GList *items = secret_service_search_sync(service, &kSchema, attrs, SecretSearchFlags(SECRET_SEARCH_ALL | flags),
                                              cancellable, &error);
    ErrorPtr guard(error);
    if (error)
        return {nullptr, messageOf(error, "")};
    return {ItemListPtr(items), {}};
}

ValuePtr secretValue(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(data);
    const char *type = decoder.hasError() ? "application/octet-stream" : "text/plain";
    return ValuePtr(secret_value_new(data.constData(), data.size(), type));
}

Keychain::Status setSecrets(GList *items, const QByteArray &data, GCancellable *cancellable)
{
    const ValuePtr value = secretValue(data);
    for (GList *it = items; it; it = it->next) {
        GError *error = nullptr;
        const bool set = secret_item_set_secret_sync(static_cast<SecretItem *>(it->data), value.get(),
                                                     cancellable, &error);
        ErrorPtr guard(error);
        if (!set)
            return Keychain::Status::Failure;
    }
    return Keychain::Status::Success;
}

Keychain::Status storeNew(SecretService *service, GHashTable *attrs, const QString &serviceName,
                          const QString &account, const QByteArray &data, GCancellable *cancellable)
{
    const QByteArray label = (serviceName + QStringLiteral(" (") + account + u')').toUtf8();
    const ValuePtr value = secretValue(data);
    GError *error = nullptr;
    const bool stored = secret_service_store_sync(service, &kSchema, attrs, SECRET_COLLECTION_DEFAULT,
                                                  label.constData(), value.get(), cancellable, &error);
    ErrorPtr guard(error);
    return stored ? Keychain::Status::Success : Keychain::Status::Failure;
}

// What storeAsync() does, on the keychain's own thread: matching items are unlocked first, and a
// missing default keyring is created, each after the user answered the desktop's prompt.
Keychain::Status storeAskingUser(const QString &service, const QString &account, const QByteArray &data,
                                 GCancellable *cancellable)
{
    Connection c = askingService(cancellable);
    if (!c.service)
        return Keychain::Status::Failure;
    const HashPtr attrs = attributes(service, account);
    Search found = search(c.service.get(), attrs.get(), SECRET_SEARCH_UNLOCK, cancellable);
    if (!found.error.isEmpty())
        return Keychain::Status::Failure;
    const Keychain::Status status = found.items
        ? setSecrets(found.items.get(), data, cancellable)
        : storeNew(c.service.get(), attrs.get(), service, account, data, cancellable);
    if (status == Keychain::Status::Success)
        KeptItems::instance().remember(service, account, data);
    return status;
}

// What unlockAsync() does, on the keychain's own thread: the keyring asks the user to unlock the
// items of `service` that it keeps locked.
Keychain::Status unlockAskingUser(const QString &service, GCancellable *cancellable)
{
    Connection c = askingService(cancellable);
    if (!c.service)
        return Keychain::Status::Failure;
    const QByteArray name = service.toUtf8();
    const HashPtr attrs(secret_attributes_build(&kSchema, "service", name.constData(), nullptr));
    Search found = search(c.service.get(), attrs.get(), SECRET_SEARCH_UNLOCK, cancellable);
    if (!found.error.isEmpty())
        return Keychain::Status::Failure;
    if (!found.items)
        return Keychain::Status::ItemNotFound;
    for (GList *it = found.items.get(); it; it = it->next) {
        if (secret_item_get_locked(static_cast<SecretItem *>(it->data)))
            return Keychain::Status::Failure;
    }
    return Keychain::Status::Success;
}

// Lives on the main thread: dismisses the prompt of a store nobody answers in time.
class PromptWatch final : public QObject
{
public:
    // Takes over the reference to `cancellable`.
    void arm(GCancellable *cancellable)
    {
        m_cancellable.reset(cancellable);
        m_timer = Clock::shared().after(this, Keychain::promptTimeoutSec,
                                        [this] { g_cancellable_cancel(m_cancellable.get()); });
    }
    void disarm()
    {
        m_timer.reset();
        m_cancellable.reset();
    }

private:
    CancellablePtr m_cancellable;
    std::unique_ptr<ClockTimer> m_timer;
};

// A call that may ask the user, run on the keychain's own thread.
struct StoreJob
{
    std::function<Keychain::Status(GCancellable *)> work;
    std::function<void(Keychain::Status)> done;
};

// The keychain's own thread: runs the stores one at a time, in call order. Stopped when the
// application object goes away: the store in progress is cancelled (its prompt dismissed) and
// the ones still queued fail.
class StoreQueue
{
public:
    static StoreQueue &instance()
    {
        static StoreQueue *queue = new StoreQueue; // kept when its thread cannot be stopped in time
        return *queue;
    }

    void post(StoreJob job)
    {
        QMutexLocker lock(&m_mutex);
        if (m_stopping) {
            lock.unlock();
            job.done(Keychain::Status::Failure);
            return;
        }
        if (!m_thread) {
            m_thread = QThread::create([this] { run(); });
            m_thread->setObjectName(QStringLiteral("tavrin.keychain"));
            m_thread->start();
            if (QCoreApplication *app = QCoreApplication::instance()) {
                m_watch = new PromptWatch;
                m_watch->moveToThread(app->thread());
                qAddPostRoutine([] { instance().stop(); });
            }
        }
        m_jobs.push_back(std::move(job));
        m_wake.wakeOne();
    }

private:
    void run()
    {
        for (;;) {
            StoreJob job;
            CancellablePtr cancellable(g_cancellable_new());
            bool stopping = false;
            {
                QMutexLocker lock(&m_mutex);
                while (m_jobs.empty() && !m_stopping)
                    m_wake.wait(&m_mutex);
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                stopping = m_stopping;
                m_current = cancellable.get();
                if (watching()) {
                    GCancellable *reference = G_CANCELLABLE(g_object_ref(cancellable.get()));
                    QMetaObject::invokeMethod(m_watch, [watch = m_watch, reference] { watch->arm(reference); },
                                              Qt::QueuedConnection);
                }
            }
            s_prompted = false;
            const Keychain::Status status = stopping ? Keychain::Status::Failure : job.work(cancellable.get());
            {
                QMutexLocker lock(&m_mutex);
                m_current = nullptr;
                if (watching())
                    QMetaObject::invokeMethod(m_watch, [watch = m_watch] { watch->disarm(); }, Qt::QueuedConnection);
            }
            // The user said no, or left the prompt unanswered: they are not asked again.
            if (status == Keychain::Status::Failure && s_prompted)
                s_unavailable = true;
            job.done(status);
        }
    }

    // With m_mutex held: whether the watch may be called (it outlives the thread unless stopping).
    bool watching() const { return m_watch && !m_stopping; }

    void stop()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_stopping = true;
            if (m_current)
                g_cancellable_cancel(m_current);
            m_wake.wakeAll();
        }
        if (m_thread->wait(Keychain::stopWaitMs)) {
            delete m_thread;
            delete m_watch;
        }
    }

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<StoreJob> m_jobs;
    bool m_stopping = false;
    GCancellable *m_current = nullptr; // of the store in progress
    QThread *m_thread = nullptr;
    PromptWatch *m_watch = nullptr;
};

} // namespace

namespace {

// Deletes the items, locked ones too (secret_service_clear() passes over those as if absent).
Keychain::Status deleteItems(GList *items, GCancellable *cancellable)
{
    if (!items)
        return Keychain::Status::ItemNotFound;
    Keychain::Status status = Keychain::Status::Success;
    for (GList *it = items; it; it = it->next) {
        GError *error = nullptr;
        const bool deleted = secret_item_delete_sync(static_cast<SecretItem *>(it->data), cancellable, &error);
        ErrorPtr guard(error);
        if (!deleted)
            status = Keychain::Status::Failure;
    }
    return status;
}

// With s_quietMutex held.
Keychain::Status removeItems(const QString &service, const QString &account, GCancellable *cancellable)
{
    Connection c = quietService(cancellable);
    Keychain::Status status = Keychain::Status::Failure;
    if (c.service) {
        const HashPtr attrs = attributes(service, account);
        Search found = search(c.service.get(), attrs.get(), 0, cancellable);
        if (found.error.isEmpty())
            status = deleteItems(found.items.get(), cancellable);
    }
    KeptItems::instance().removed(service, account, status == Keychain::Status::Failure);
    return status;
}

// With s_quietMutex held: tries a removal the keyring refused before; true when none is left.
bool settleRemoval(const QString &service, const QString &account, GCancellable *cancellable)
{
    return !KeptItems::instance().removalPending(service, account)
        || removeItems(service, account, cancellable) != Keychain::Status::Failure;
}

// With s_quietMutex held: the item's data from the keyring.
Keychain::ReadResult readItem(const QString &service, const QString &account, GCancellable *cancellable)
{
    Connection c = quietService(cancellable);
    if (!c.service)
        return {Keychain::Status::Failure, {}, c.error};
    const HashPtr attrs = attributes(service, account);
    Search found = search(c.service.get(), attrs.get(), SECRET_SEARCH_LOAD_SECRETS, cancellable);
    if (!found.error.isEmpty())
        return {Keychain::Status::Failure, {}, found.error};
    if (!found.items)
        return {Keychain::Status::ItemNotFound, {}, {}};
    auto *item = static_cast<SecretItem *>(found.items->data);
    if (secret_item_get_locked(item))
        return {Keychain::Status::Failure, {}, QStringLiteral("the keychain is locked"), true};
    const ValuePtr value(secret_item_get_secret(item));
    if (!value)
        return {Keychain::Status::Failure, {}, QStringLiteral("the item's data could not be read")};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    return {Keychain::Status::Success, QByteArray(bytes, qsizetype(length)), {}};
}

} // namespace

namespace Keychain {

ReadResult read(const QString &service, const QString &account)
{
    QMutexLocker lock(&s_quietMutex);
    BoundedCall call;
    if (!settleRemoval(service, account, call.cancellable()))
        return {Status::ItemNotFound, {}, {}};
    ReadResult result = readItem(service, account, call.cancellable());
    if (call.expired())
        result.message = QString::fromUtf8(kNoAnswer);
    KeptItems &kept = KeptItems::instance();
    if (result.status == Status::Success) {
        kept.remember(service, account, result.data);
    } else if (result.status == Status::ItemNotFound) {
        kept.removed(service, account, false);
    } else if (std::optional<QByteArray> data = kept.held(service, account)) {
        return {Status::Success, *data, {}};
    }
    return result;
}

Status add(const QString &service, const QString &account, const QByteArray &data)
{
    QMutexLocker lock(&s_quietMutex);
    BoundedCall call;
    if (!settleRemoval(service, account, call.cancellable()))
        return Status::Failure; // the item is still there
    Connection c = quietService(call.cancellable());
    if (!c.service)
        return Status::Failure;
    const HashPtr attrs = attributes(service, account);
    Search found = search(c.service.get(), attrs.get(), 0, call.cancellable());
    if (!found.error.isEmpty() || found.items)
        return Status::Failure; // unreachable, or the item exists already
    const Status status = storeNew(c.service.get(), attrs.get(), service, account, data, call.cancellable());
    if (status == Status::Success)
        KeptItems::instance().remember(service, account, data);
    return status;
}

Status update(const QString &service, const QString &account, const QByteArray &data)
{
    QMutexLocker lock(&s_quietMutex);
    BoundedCall call;
    if (!settleRemoval(service, account, call.cancellable()))
        return Status::ItemNotFound; // removed, as far as the app knows
    Connection c = quietService(call.cancellable());
    if (!c.service)
        return Status::Failure;
    const HashPtr attrs = attributes(service, account);
    Search found = search(c.service.get(), attrs.get(), 0, call.cancellable());
    if (!found.error.isEmpty())
        return Status::Failure;
    if (!found.items)
        return Status::ItemNotFound;
    const Status status = setSecrets(found.items.get(), data, call.cancellable());
    if (status == Status::Success)
        KeptItems::instance().remember(service, account, data);
    return status;
}

Status remove(const QString &service, const QString &account)
{
    QMutexLocker lock(&s_quietMutex);
    BoundedCall call;
    return removeItems(service, account, call.cancellable());
}

void storeAsync(const QString &service, const QString &account, const QByteArray &data,
                std::function<void(Status)> done)
{
    StoreQueue::instance().post({[service, account, data](GCancellable *cancellable) {
                                     return storeAskingUser(service, account, data, cancellable);
                                 },
                                 std::move(done)});
}

void unlockAsync(const QString &service, std::function<void(Status)> done)
{
    StoreQueue::instance().post(
        {[service](GCancellable *cancellable) { return unlockAskingUser(service, cancellable); }, std::move(done)});
}

} // namespace Keychain
