#pragma once

#include <QString>

// Where the program finds its backend and keeps its files. The entry fills it from the command line
// and the user's folders; tests point it at a fake backend and a temporary folder.
struct AppConfig {
    // The backend base URL text, as given (validated by the entry before use).
    QString apiBaseUrl;
    // The local database file.
    QString databasePath;
    // The per-user preferences file.
    QString preferencesPath;
    // The key file of the session's data protection (unused by a platform protection that keeps no
    // key file). Required: an empty path fails the session store rather than meaning the user's key.
    QString dataProtectorKeyPath;

    // The built-in backend URL, "emberhall.sqlite" in the documents folder, the per-user
    // preferences file and the user's protection key.
    [[nodiscard]] static AppConfig defaults();
    // Every file of the program ("emberhall.sqlite", "preferences.ini", "protector.key") in `folder`:
    // tests and tools keep a whole installation in a temporary folder this way.
    [[nodiscard]] static AppConfig inFolder(const QString& apiBaseUrl, const QString& folder);
};
