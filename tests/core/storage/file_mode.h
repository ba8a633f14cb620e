#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The permission bits of `path` (0600 for a file only its owner may read and write), or -1 when
// there is nothing at `path`.
inline int fileMode(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return -1;
    }
    return int(status.st_mode & 07777);
}
