/*
 * Resolves the default key path and chooses the mechanism at compile time.
 */
#include "core/storage/data_protector_factory.h"

#include "core/errors/app_exception.h"
#include "core/storage/data_protector_dpapi.h"
#include "core/storage/data_protector_secret_box.h"

#include <QDir>
#include <QStandardPaths>

QString DataProtectorFactory::defaultKeyFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) {
        // Passing this empty result on to create() makes it throw, whereas joining the file name
        // to an empty folder would give a path relative to the working directory.
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("protection.key"));
}

std::shared_ptr<DataProtector> DataProtectorFactory::create(const QString& keyFilePath)
{
    if (keyFilePath.isEmpty()) {
        throw StateFailure(QStringLiteral("The data protection has no key file path."));
    }
#ifdef Q_OS_WIN
    // The path was only checked for presence; this protector takes none.
    return std::make_shared<DataProtectorDpapi>();
#else
    return std::make_shared<DataProtectorSecretBox>(keyFilePath);
#endif
}
