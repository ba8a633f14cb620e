#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QSettings;

// The persistent per-user key-value store of small texts ("auth.session", "sync.client_id"): an
// INI file, readable by the user alone (mode 0600, in a folder made with mode 0700). Keys are used
// exactly as given. Every write reaches the file before it returns, so a
// crash right after a sign-in does not lose the session. Used from the UI thread only.
class PreferencesStore {
public:
    explicit PreferencesStore(QString filePath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // The per-user location of the program's INI file.
    [[nodiscard]] static QString defaultFilePath();

    // The store for `filePath`, once its file has been read (sharedPreferencesProvider). Fails with
    // a StateFailure when the file exists but cannot be read.
    static QCoro::Task<std::shared_ptr<PreferencesStore>> open(QString filePath);

    [[nodiscard]] const QString& filePath() const noexcept { return m_filePath; }

    // The text under `key`, or nothing when the key is absent.
    [[nodiscard]] std::optional<QString> getString(const QString& key) const;
    // Stores `value` under `key`; fails with a StateFailure when the file cannot be written.
    void setString(const QString& key, const QString& value);
    // Removes `key` (nothing happens when it is absent); fails like setString.
    void remove(const QString& key);

private:
    void flush(const char* action);

    QString m_filePath;
    std::unique_ptr<QSettings> m_settings;
};
