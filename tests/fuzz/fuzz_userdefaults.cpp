// libFuzzer target: the user-defaults store reading an arbitrary file. A file it cannot read
// is moved aside unchanged and the suite starts empty; a file it reads keeps every value when
// the store writes it back with one more key.

#include "FuzzCheck.h"

#include <UserDefaults.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored form compares exactly, also for -0.0 against 0.0.
bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!same(*it, y.value(it.key())))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!same(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::Double:
        return std::signbit(a.toDouble()) == std::signbit(b.toDouble()) && a.toDouble() == b.toDouble();
    default:
        return a == b;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_userdefaults-XXXXXX"));
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = folder.filePath(QStringLiteral("defaults.json"));
    {
        QFile file(path);
        fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size());
    }

    UserDefaults defaults(path);
    const QStringList keys = defaults.keys();
    QDir dir(folder.path());
    const QStringList aside = dir.entryList({QStringLiteral("defaults.json.corrupt-*")});
    if (!aside.isEmpty()) {
        // Moved aside: the file is kept byte for byte, the suite is empty.
        fuzzCheck(aside.size() == 1 && keys.isEmpty() && !QFile::exists(path));
        fuzzCheck(contentOf(dir.filePath(aside.first())) == content);
        fuzzCheck(dir.remove(aside.first()));
        return 0;
    }
    fuzzCheck(contentOf(path) == content);

    QVariantMap before;
    for (const QString &key : keys)
        before.insert(key, defaults.object(key));
    const QString added = QStringLiteral("fuzz.added");
    fuzzCheck(defaults.set(added, QStringLiteral("value")));
    before.insert(added, QStringLiteral("value"));

    UserDefaults reread(path);
    const QStringList after = reread.keys();
    fuzzCheck(after == before.keys());
    for (const QString &key : after)
        fuzzCheck(same(reread.object(key), before.value(key)));
    fuzzCheck(dir.entryList({QStringLiteral("defaults.json.corrupt-*")}).isEmpty());
    return 0;
}
