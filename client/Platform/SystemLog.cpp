/*
 * Hands out one QLoggingCategory per subsystem and category pair from a process-wide hash guarded
 * by a mutex, so the same pair always yields the same object.
 */
#include "SystemLog.h"

#include <QHash>
#include <QMutex>

#include <memory>

namespace {

struct NamedCategory
{
    explicit NamedCategory(QByteArray categoryName)
        : name(std::move(categoryName)), category(name.constData())
    {
    }
    const QByteArray name; // the category keeps a pointer to it
    QLoggingCategory category;
};

} // namespace

namespace SystemLog {

const QLoggingCategory &category(const QString &subsystem, const QString &category)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<NamedCategory>> categories;
    const QString name = subsystem + u'.' + category;
    QMutexLocker lock(&mutex);
    // A first lookup inserts an empty entry, filled just below; returned references stay valid
    // because the hash holds pointers and is never emptied.
    auto &entry = categories[name];
    if (!entry)
        entry = std::make_shared<NamedCategory>(name.toUtf8());
    return entry->category;
}

} // namespace SystemLog
