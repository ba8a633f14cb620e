#include "core/storage/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#endif

namespace PrivateFiles {

bool makeFolder(const QString& folder)
{
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The missing levels, outermost first: each is made by hand so that each gets the mode.
    QStringList missing;
    for (QString level = target; !QFileInfo::exists(level);) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level) {
            break;
        }
        level = parent;
    }
    for (const QString& level : missing) {
        // Another process may make the same folder meanwhile; what counts is that it is there.
        if (!QDir().mkdir(level, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo(level).isDir()) {
            return false;
        }
    }
    return QFileInfo(target).isDir();
}

bool makeFile(const QString& path)
{
    if (QFileInfo::exists(path)) {
        return restrictToOwner(path);
    }
    // A folder that cannot be made shows in the creation of the file.
    makeFolder(QFileInfo(path).absolutePath());
    QFile file(path);
    // Created with the mode at once, so the file is never readable by others, not even for a moment.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        return true;
    }
    // Made by another process in between: it still has to be narrowed.
    return QFileInfo::exists(path) && restrictToOwner(path);
}

bool restrictToOwner(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        return errno == ENOENT;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        return true;
    }
    return ::chmod(name.constData(), status.st_mode & S_IRWXU) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace PrivateFiles
