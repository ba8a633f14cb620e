#include "core/storage/preferences_store.h"

#include "core/errors/app_exception.h"

#include <QDir>
#include <QSettings>

PreferencesStore::PreferencesStore(QString filePath)
    : m_filePath(std::move(filePath))
    , m_settings(std::make_unique<QSettings>(m_filePath, QSettings::IniFormat))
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
