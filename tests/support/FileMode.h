#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The permission bits of `path` itself (a link is not followed); 0 when there is nothing.
inline uint fileMode(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? uint(st.st_mode & 07777) : 0u;
}
