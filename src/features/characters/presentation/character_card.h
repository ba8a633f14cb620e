#pragma once

#include "features/characters/domain/character_list_item.h"
#include "shared/ui/eh_choice_card.h"

#include <functional>

class EHButton;
class EHStatusBadge;
class EHText;
class QAbstractButton;

// One character of the roster: portrait with its class badge, name, status and level line, and the
// delete button. At `CharactersListScreen::wideCardWidth` or more everything sits on one row; below,
// the status and the delete button wrap under the name.
//
// The name and the level line stay on one line each (ended with "…" when too long; the whole name is
// the card's tooltip), so every card of a layout is as tall as the others: the roster list knows the
// height of a thousand cards without building them.
class CharacterCard : public EHChoiceCard {
    Q_OBJECT
public:
    CharacterCard(const CharacterListItem& item, const QColor& accent, bool deleting, QWidget* parent = nullptr);

    [[nodiscard]] const CharacterListItem& item() const { return m_item; }
    [[nodiscard]] bool isWideLayout() const { return m_wide; }
    [[nodiscard]] QAbstractButton* deleteButton() const { return m_delete; }

    void setOnDelete(std::function<void()> action);
    // While the deletion runs the button shows a small spinner, reads "Удаление..." and is disabled.
    void setDeleting(bool deleting);
    [[nodiscard]] bool isDeleting() const;

    // The height of every card at `width` (the wide layout from `CharactersListScreen::wideCardWidth`).
    [[nodiscard]] static int heightForCardWidth(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool wide);

    CharacterListItem m_item;
    QWidget* m_body = nullptr;
    QWidget* m_avatar = nullptr;
    EHText* m_name = nullptr;
    EHText* m_level = nullptr;
    EHStatusBadge* m_status = nullptr;
    QAbstractButton* m_delete = nullptr;
    bool m_wide = true;
    bool m_arranged = false;
};
