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
    // The key file of the session's data protection; empty for the user's default location.
    QString dataProtectorKeyPath;

    // The built-in backend URL, "emberhall.sqlite" in the documents folder and the per-user
    // preferences file.
    [[nodiscard]] static AppConfig defaults();
    // Every file of the program ("emberhall.sqlite", "preferences.ini", "protector.key") in `folder`:
    // tests and tools keep a whole installation in a temporary folder this way.
    [[nodiscard]] static AppConfig inFolder(const QString& apiBaseUrl, const QString& folder);
};
