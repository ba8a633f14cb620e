#include "core/storage/preferences_store.h"

#include "core/errors/app_exception.h"
#include "core/storage/private_files.h"

#include <QDir>
#include <QSettings>

namespace {

// The settings on `filePath`, whose file is made private first. QSettings would create the file
// readable by everyone (and its folder too); it replaces the file on every write but gives the
// new one the permissions of the one it replaces, so a file that starts private stays private.
std::unique_ptr<QSettings> privateSettings(const QString& filePath)
{
    // A file that cannot be made shows when the settings are written.
    PrivateFiles::makeFile(filePath);
    return std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

} // namespace

PreferencesStore::PreferencesStore(QString filePath)
    : m_filePath(std::move(filePath))
    , m_settings(privateSettings(m_filePath))
{
}

PreferencesStore::~PreferencesStore() = default;

QString PreferencesStore::defaultFilePath()
{
    // Where QSettings keeps a per-user INI file of this program (under the roaming application
    // data folder on Windows, ~/.config elsewhere).
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Emberhall"),
                             QStringLiteral("emberhall"));
    return settings.fileName();
}

QCoro::Task<std::shared_ptr<PreferencesStore>> PreferencesStore::open(QString filePath)
{
    auto store = std::make_shared<PreferencesStore>(std::move(filePath));
    if (store->m_settings->status() != QSettings::NoError) {
        throw StateFailure(
            QStringLiteral("The preferences file %1 cannot be read.").arg(QDir::toNativeSeparators(store->filePath())));
    }
    co_return store;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

void PreferencesStore::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
    flush("written");
}

void PreferencesStore::remove(const QString& key)
{
    if (!m_settings->contains(key)) {
        return;
    }
    m_settings->remove(key);
    flush("written");
}

void PreferencesStore::flush(const char* action)
{
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        throw StateFailure(QStringLiteral("The preferences file %1 cannot be %2.")
                               .arg(QDir::toNativeSeparators(m_filePath), QString::fromLatin1(action)));
    }
}
