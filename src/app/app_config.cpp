/*
 * Works out the paths and the backend URL in two ways: from the user's standard folders, or with
 * every file directly inside one given folder. Both only compose text; no folder or file is
 * created here.
 */
#include "app/app_config.h"

#include "core/storage/data_protector_factory.h"

#include <QDir>
#include <QStandardPaths>

AppConfig AppConfig::defaults()
{
    AppConfig config;
    config.apiBaseUrl = QStringLiteral(EMBERHALL_DEFAULT_API_BASE_URL);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    config.databasePath = QDir(documents).filePath(QStringLiteral("emberhall.sqlite"));
    // This location is shared by all programs of the user, so the path below adds a folder of its
    // own.
    const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    config.preferencesPath = QDir(settings).filePath(QStringLiteral("Emberhall/emberhall.ini"));
    config.dataProtectorKeyPath = DataProtectorFactory::defaultKeyFilePath();
    return config;
}

AppConfig AppConfig::inFolder(const QString& apiBaseUrl, const QString& folder)
{
    const QDir dir(folder);
    AppConfig config;
    config.apiBaseUrl = apiBaseUrl;
    config.databasePath = dir.filePath(QStringLiteral("emberhall.sqlite"));
    config.preferencesPath = dir.filePath(QStringLiteral("preferences.ini"));
    config.dataProtectorKeyPath = dir.filePath(QStringLiteral("protector.key"));
    return config;
}
