#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder at `path` that only this user can enter: created 0700, or an existing real folder
// (not a link) owned by this user, with the group's and others' permissions taken away. The
// owner's own stay as they are: a folder the user made read-only stays read-only.
bool makePrivateFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const mode_t mode = st.st_mode & 07777;
    return mode == (mode & 0700) || ::chmod(path.constData(), mode & 0700) == 0;
}

// Takes group and other permissions from an entry of this user's; the owner's stay.
void makePrivate(const QByteArray &path, const struct stat &st)
{
    if (st.st_uid != ::geteuid())
        return;
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = mode & 0700;
    if (mode != wanted)
        ::chmod(path.constData(), wanted);
}

// The folder `root` (followed when it is a link: the app's folder is where it leads) and every
// folder and file inside it, without following links inside.
void makeTreePrivate(const QString &root)
{
    struct stat st {};
    const QByteArray rootPath = QFile::encodeName(root);
    if (root.isEmpty() || ::stat(rootPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    makePrivate(rootPath, st);
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QByteArray path = QFile::encodeName(entries.next());
        if (::lstat(path.constData(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            makePrivate(path, st);
    }
}

} // namespace

namespace AppPaths {

QString documents()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString path = base + QStringLiteral("/Tavrin");
    return makeFolders(path) ? path : QString();
}

QString config()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Tavrin");
}

QString platformStateFile(const QString &name)
{
    const QString folder = config();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/platform/") + name;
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

bool makeFolders(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !makeFolders(parent))
        return false;
    return ::mkdir(QFile::encodeName(absolute).constData(), 0700) == 0 || QFileInfo(absolute).isDir();
}

void keepOwnFilesPrivate()
{
    makeTreePrivate(documents());
    makeTreePrivate(config());
}

} // namespace AppPaths
