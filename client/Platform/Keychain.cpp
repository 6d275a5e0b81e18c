// GLib's headers use identifiers that Qt defines as macros: SecretService.h includes them first.
#include "SecretService.h"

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
#include <deque>
#include <memory>
#include <thread>

namespace {

using Secrets::BoundedCall;
using Secrets::CancellablePtr;
using Secrets::Connection;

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
struct HashDeleter { void operator()(GHashTable *h) const { g_hash_table_unref(h); } };
struct ValueDeleter { void operator()(SecretValue *v) const { secret_value_unref(v); } };
struct ItemListDeleter { void operator()(GList *l) const { g_list_free_full(l, g_object_unref); } };

using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using HashPtr = std::unique_ptr<GHashTable, HashDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;

QString messageOf(const GError *error, const char *fallback)
{
    return QString::fromUtf8(error ? error->message : fallback);
}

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

// The synchronous calls share the quiet client, one call at a time; none waits for the user,
// and none waits longer than Secrets::callTimeoutMs for the service, so the lock is held briefly.
QMutex s_quietMutex;

Connection unavailable()
{
    return {nullptr, QString::fromUtf8(kUnavailable)};
}

// With s_quietMutex held.
Connection quietService(BoundedCall &call)
{
    return s_unavailable ? unavailable() : call.connect(Secrets::Client::quiet);
}

// The client that shows the desktop's prompts; on the keychain's own thread only. Connecting to
// it is bounded as the synchronous calls are; what follows may wait for the user.
Connection askingService(GCancellable *cancellable)
{
    BoundedCall call(cancellable);
    return s_unavailable ? unavailable() : call.connect(Secrets::Client::asking);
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
            Secrets::takePrompted(); // a note of an earlier store
            const Keychain::Status status = stopping ? Keychain::Status::Failure : job.work(cancellable.get());
            {
                QMutexLocker lock(&m_mutex);
                m_current = nullptr;
                if (watching())
                    QMetaObject::invokeMethod(m_watch, [watch = m_watch] { watch->disarm(); }, Qt::QueuedConnection);
            }
            // The user said no, or left the prompt unanswered: they are not asked again.
            if (status == Keychain::Status::Failure && Secrets::takePrompted())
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
Keychain::Status removeItems(const QString &service, const QString &account, BoundedCall &call)
{
    Connection c = quietService(call);
    Keychain::Status status = Keychain::Status::Failure;
    if (c.service) {
        const HashPtr attrs = attributes(service, account);
        Search found = search(c.service.get(), attrs.get(), 0, call.cancellable());
        if (found.error.isEmpty())
            status = deleteItems(found.items.get(), call.cancellable());
    }
    KeptItems::instance().removed(service, account, status == Keychain::Status::Failure);
    return status;
}

// With s_quietMutex held: tries a removal the keyring refused before; true when none is left.
bool settleRemoval(const QString &service, const QString &account, BoundedCall &call)
{
    return !KeptItems::instance().removalPending(service, account)
        || removeItems(service, account, call) != Keychain::Status::Failure;
}

// With s_quietMutex held: the item's data from the keyring.
Keychain::ReadResult readItem(const QString &service, const QString &account, BoundedCall &call)
{
    Connection c = quietService(call);
    if (!c.service)
        return {Keychain::Status::Failure, {}, c.error};
    const HashPtr attrs = attributes(service, account);
    Search found = search(c.service.get(), attrs.get(), SECRET_SEARCH_LOAD_SECRETS, call.cancellable());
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

void setSilenceReport(std::function<void(bool silent)> report)
{
    Secrets::setSilenceReport(std::move(report));
}

void connectAhead()
{
    std::thread([] {
        QMutexLocker lock(&s_quietMutex);
        BoundedCall call;
        quietService(call);
    }).detach();
}

ReadResult read(const QString &service, const QString &account)
{
    QMutexLocker lock(&s_quietMutex);
    BoundedCall call;
    if (!settleRemoval(service, account, call))
        return {Status::ItemNotFound, {}, {}};
    ReadResult result = readItem(service, account, call);
    if (result.status == Status::Failure && call.unanswered()) {
        result.unanswered = true;
        result.message = QString::fromUtf8(Secrets::noAnswer);
    }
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
    if (!settleRemoval(service, account, call))
        return Status::Failure; // the item is still there
    Connection c = quietService(call);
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
    if (!settleRemoval(service, account, call))
        return Status::ItemNotFound; // removed, as far as the app knows
    Connection c = quietService(call);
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
    return removeItems(service, account, call);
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

void whenAnswering(std::function<void()> then)
{
    Secrets::whenAnswering([then = std::move(then)] {
        StoreQueue::instance().post({[then](GCancellable *) {
                                         then();
                                         return Status::Success;
                                     },
                                     [](Status) {}});
    });
}

} // namespace Keychain
