/*
 * Answers the updater's questions about the running program through Qt and carries out its effects
 * on the system: writing the script, starting it and ending the process.
 */
#include "core/update/update_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdlib>

QString SystemUpdatePlatform::applicationVersion() const
{
    return QCoreApplication::applicationVersion();
}

QString SystemUpdatePlatform::documentsFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SystemUpdatePlatform::temporaryFolder() const
{
    return QDir::tempPath();
}

QString SystemUpdatePlatform::executablePath() const
{
    return QCoreApplication::applicationFilePath();
}

qint64 SystemUpdatePlatform::processId() const
{
    return QCoreApplication::applicationPid();
}

QStringList SystemUpdatePlatform::restartArguments() const
{
    QStringList arguments = QCoreApplication::arguments();
    // The first entry is the program itself; the list is tested because removeFirst must not be
    // called on an empty one.
    if (!arguments.isEmpty()) {
        arguments.removeFirst();
    }
    return arguments;
}

bool SystemUpdatePlatform::isWindows() const
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool SystemUpdatePlatform::writeTextFile(const QString& path, const QString& text)
{
    // Writes to a temporary file that replaces the target only on commit. A failed write makes
    // commit return false, so write's own result is not tested.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text.toUtf8());
    return file.commit();
}

bool SystemUpdatePlatform::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

void SystemUpdatePlatform::exitProcess(int code)
{
    // Skips destructors and exit handlers, so anything worth keeping has to be saved before.
    std::_Exit(code);
}
