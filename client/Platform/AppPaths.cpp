#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder at `path` that only this user can enter: created 0700, or an existing real folder
// (not a link) owned by this user, tightened to 0700.
bool makePrivateFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

} // namespace

namespace AppPaths {

QString documents()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString path = base + QStringLiteral("/Tavrin");
    return QDir().mkpath(path) ? path : QString();
}

QString platformStateFile(const QString &name)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Tavrin/platform/") + name;
}

QString temporary()
{
    static QMutex mutex;
    static QString cached;
    QMutexLocker lock(&mutex);
    if (!cached.isEmpty() && makePrivateFolder(QFile::encodeName(cached)))
        return cached;
    const QString base = QDir::tempPath() + QStringLiteral("/tavrin-") + QString::number(::geteuid());
    if (makePrivateFolder(QFile::encodeName(base))) {
        cached = base;
        return cached;
    }
    // The usual name is taken by someone else: a fresh folder of our own for this process.
    QByteArray pattern = QFile::encodeName(base) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    cached = QFile::decodeName(pattern);
    return cached;
}

QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace AppPaths
