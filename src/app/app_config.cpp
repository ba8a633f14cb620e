#include "app/app_config.h"

#include <QDir>
#include <QStandardPaths>

AppConfig AppConfig::defaults()
{
    AppConfig config;
    config.apiBaseUrl = QStringLiteral(EMBERHALL_DEFAULT_API_BASE_URL);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    config.databasePath = QDir(documents).filePath(QStringLiteral("emberhall.sqlite"));
    const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    config.preferencesPath = QDir(settings).filePath(QStringLiteral("Emberhall/emberhall.ini"));
    return config;
}
