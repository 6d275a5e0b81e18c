// GLib's headers use identifiers that Qt defines as macros: include them first.
#include <libsecret/secret.h>

#include "Keychain.h"

#include <QMutex>
#include <QStringDecoder>

#include <memory>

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

// libsecret's synchronous calls each spin a private main loop; one call at a time is plenty.
QMutex s_mutex;

struct GErrorDeleter { void operator()(GError *e) const { g_error_free(e); } };
struct ObjectDeleter { void operator()(gpointer o) const { g_object_unref(o); } };
struct HashDeleter { void operator()(GHashTable *h) const { g_hash_table_unref(h); } };
struct ValueDeleter { void operator()(SecretValue *v) const { secret_value_unref(v); } };
struct ItemListDeleter { void operator()(GList *l) const { g_list_free_full(l, g_object_unref); } };

using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using ServicePtr = std::unique_ptr<SecretService, ObjectDeleter>;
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

Connection connectService()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ErrorPtr guard(error);
    if (!service)
        return {nullptr, messageOf(error, "the secret service is not available")};
    return {ServicePtr(service), {}};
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

Search search(SecretService *service, GHashTable *attrs, bool loadSecrets)
{
    GError *error = nullptr;
    const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL
                                         | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    GList *items = secret_service_search_sync(service, &kSchema, attrs, flags, nullptr, &error);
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

} // namespace

namespace Keychain {

ReadResult read(const QString &service, const QString &account)
{
    QMutexLocker lock(&s_mutex);
    Connection c = connectService();
    if (!c.service)
        return {Status::Failure, {}, c.error};
    const HashPtr attrs = attributes(service, account);
    Search found = search(c.service.get(), attrs.get(), true);
    if (!found.error.isEmpty())
        return {Status::Failure, {}, found.error};
    if (!found.items)
        return {Status::ItemNotFound, {}, {}};
    auto *item = static_cast<SecretItem *>(found.items->data);
    if (secret_item_get_locked(item))
        return {Status::Failure, {}, QStringLiteral("the keychain is locked")};
    const ValuePtr value(secret_item_get_secret(item));
    if (!value)
        return {Status::Failure, {}, QStringLiteral("the item's data could not be read")};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    return {Status::Success, QByteArray(bytes, qsizetype(length)), {}};
}

Status add(const QString &service, const QString &account, const QByteArray &data)
{
    QMutexLocker lock(&s_mutex);
    Connection c = connectService();
    if (!c.service)
        return Status::Failure;
    const HashPtr attrs = attributes(service, account);
    Search found = search(c.service.get(), attrs.get(), false);
    if (!found.error.isEmpty() || found.items)
        return Status::Failure; // unreachable, or the item exists already
    const QByteArray label = (service + QStringLiteral(" (") + account + u')').toUtf8();
    const ValuePtr value = secretValue(data);
    GError *error = nullptr;
    const bool stored = secret_service_store_sync(c.service.get(), &kSchema, attrs.get(),
                                                  SECRET_COLLECTION_DEFAULT, label.constData(),
                                                  value.get(), nullptr, &error);
    ErrorPtr guard(error);
    return stored ? Status::Success : Status::Failure;
}

Status update(const QString &service, const QString &account, const QByteArray &data)
{
    QMutexLocker lock(&s_mutex);
    Connection c = connectService();
    if (!c.service)
        return Status::Failure;
    const HashPtr attrs = attributes(service, account);
    Search found = search(c.service.get(), attrs.get(), false);
    if (!found.error.isEmpty())
        return Status::Failure;
    if (!found.items)
        return Status::ItemNotFound;
    const ValuePtr value = secretValue(data);
    for (GList *it = found.items.get(); it; it = it->next) {
        GError *error = nullptr;
        const bool set = secret_item_set_secret_sync(static_cast<SecretItem *>(it->data), value.get(),
                                                     nullptr, &error);
        ErrorPtr guard(error);
        if (!set)
            return Status::Failure;
    }
    return Status::Success;
}

Status remove(const QString &service, const QString &account)
{
    QMutexLocker lock(&s_mutex);
    Connection c = connectService();
    if (!c.service)
        return Status::Failure;
    const HashPtr attrs = attributes(service, account);
    GError *error = nullptr;
    const bool removed = secret_service_clear_sync(c.service.get(), &kSchema, attrs.get(), nullptr, &error);
    ErrorPtr guard(error);
    if (error)
        return Status::Failure;
    return removed ? Status::Success : Status::ItemNotFound;
}

} // namespace Keychain
