#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

// The answer of the update check. Readable only when every key holds its type or null: a number where a
// text belongs, or a real number or a text as "file_size", makes the whole answer unreadable
// (fromJson fails), which the check treats as no update.
struct AppUpdateInfo {
    bool updateAvailable = false;
    std::optional<QString> latestVersion;
    std::optional<QString> currentVersion;
    // The update is mandatory.
    bool isForce = false;
    std::optional<QString> releaseNotes;
    std::optional<QString> downloadUrl;
    // The archive's file name.
    std::optional<QString> fileName;
    // The archive's size in bytes.
    std::optional<qint64> fileSize;

    bool operator==(const AppUpdateInfo&) const = default;

    // Nothing to install.
    [[nodiscard]] static AppUpdateInfo none() { return {}; }
    // Throws JsonTypeError for a body that is not an object or a key of the wrong type.
    [[nodiscard]] static AppUpdateInfo fromJson(const Json& json);
};
