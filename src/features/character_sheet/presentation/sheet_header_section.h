#pragma once

#include "features/character_sheet/domain/character_detail.h"
#include "shared/ui/eh_glass_card.h"

#include <functional>

class EHButton;
class EHCharacterAvatar;
class EHClassIcon;
class EHText;
class LabeledProgressBar;
class QHBoxLayout;
class RestActionButton;
class EHWrapLayout;

// What the header's controls do; the view that owns the header provides them.
struct SheetHeaderActions {
    std::function<void()> levelUp;
    std::function<void()> shortRest;
    std::function<void()> longRest;
};

// The sheet's header card: the portrait with the class badge over its corner, the name, race and
// classes, the badges (level, armour class, alignment, pending level-ups) with the level-up button,
// the two rest buttons, and the health and experience bars. `setCharacter` updates it in place.
class SheetHeaderSection : public EHGlassCard {
    Q_OBJECT
public:
    explicit SheetHeaderSection(SheetHeaderActions actions, QWidget* parent = nullptr);

    void setCharacter(const CharacterDetail& character);

    [[nodiscard]] LabeledProgressBar* healthBar() const { return m_health; }
    [[nodiscard]] LabeledProgressBar* experienceBar() const { return m_experience; }

    static constexpr int portraitWidth = 96;
    static constexpr int portraitHeight = 128;
    static constexpr int classIconSize = 60;
    static constexpr int classIconOverhang = 10;

private:
    void rebuildBadges(const CharacterDetail& character);

    SheetHeaderActions m_actions;
    EHCharacterAvatar* m_avatar = nullptr;
    EHClassIcon* m_classIcon = nullptr;
    EHText* m_name = nullptr;
    EHText* m_subtitle = nullptr;
    QWidget* m_badges = nullptr;
    EHWrapLayout* m_badgeLayout = nullptr;
    QString m_badgeKey;
    LabeledProgressBar* m_health = nullptr;
    EHText* m_tempHp = nullptr;
    LabeledProgressBar* m_experience = nullptr;
};
