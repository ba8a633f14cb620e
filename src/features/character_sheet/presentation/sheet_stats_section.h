#pragma once

#include "features/character_sheet/domain/character_detail.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class DeathSaveTrack;
class EHText;
class SheetTileFrame;

// The "stats" section: the combat tiles, the six ability boxes with their saving throws, and the
// death-save editor, three cards in a column. It updates in place when the character changes, so a
// tapped death-save mark stays the same widget.
class SheetStatsSection : public QWidget {
    Q_OBJECT
public:
    // Called with the new successes or the new failures (the other counter absent).
    using DeathSavesAction = std::function<void(std::optional<qint64> successes, std::optional<qint64> failures)>;

    SheetStatsSection(const CharacterDetail& character, DeathSavesAction onDeathSaves, QWidget* parent = nullptr);

    void setCharacter(const CharacterDetail& character);

    [[nodiscard]] DeathSaveTrack* successes() const { return m_successes; }
    [[nodiscard]] DeathSaveTrack* failures() const { return m_failures; }

private:
    struct Tile {
        EHText* value = nullptr;
    };
    struct Ability {
        QString key;
        SheetTileFrame* frame = nullptr;
        QWidget* shield = nullptr;
        EHText* modifier = nullptr;
        EHText* score = nullptr;
        EHText* savingThrow = nullptr;
    };

    QList<Tile> m_tiles;
    QList<Ability> m_abilities;
    DeathSaveTrack* m_successes = nullptr;
    DeathSaveTrack* m_failures = nullptr;
};
