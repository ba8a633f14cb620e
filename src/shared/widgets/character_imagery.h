#pragma once

#include <QString>

#include <array>
#include <optional>

// The pictures of characters among the application assets: a class emblem per class name, and 24
// race portraits (two per race) that a character's avatar index chooses. Names are asset names
// ("icons/classes/cleric.png"); `AssetPictures` draws them.

// The emblem of a class, from its English key or Russian name in any case and with spaces around;
// nothing for any other text.
[[nodiscard]] std::optional<QString> classIconAsset(const QString& className);

// One portrait a character can wear.
struct LocalAvatarOption {
    int index = 0;
    QString assetPath;
    QString raceKey;
};

inline constexpr int localAvatarCount = 24;

// The portraits in index order, 0 to 23.
[[nodiscard]] const std::array<LocalAvatarOption, localAvatarCount>& localAvatarOptions();

// The portrait of an avatar index; nothing outside 0 to 23.
[[nodiscard]] std::optional<QString> avatarAssetByIndex(int index);
