#pragma once

#include "shared/ui/eh_choice_card.h"

#include <optional>

class EHText;
class QHBoxLayout;
class SelectionTileStatus;

// The selectable card of the step forms (features, skills, languages, spells): a name in the title
// style, a status line under it and, when there is one, a description in a small console face.
// Selected tiles wear a primary border; blocked tiles are muted, faint and do not react; dimmed
// tiles are muted but can still be reached and tapped. The tile's accessible name is its name and
// its status, so that a screen reader says what the player sees.
//
// A tap runs `tapped` (EHChoiceCard); the form decides what it does.
class SelectionTile : public EHChoiceCard {
    Q_OBJECT
public:
    SelectionTile(const QString& name, const std::optional<QString>& description, QWidget* parent = nullptr);

    [[nodiscard]] QString name() const;
    void setStatus(const QString& status);
    [[nodiscard]] QString status() const;

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setBlocked(bool blocked);
    [[nodiscard]] bool isBlocked() const { return m_blocked; }
    void setDimmed(bool dimmed);
    [[nodiscard]] bool isDimmed() const { return m_dimmed; }
    // While the form submits no tile reacts.
    void setInteractive(bool interactive);

protected:
    void paintFeedback(QPainter& painter, const QPainterPath& shape) override;
    // Puts `widget` at the right of the texts (the spell tile's information button).
    void addTrailing(QWidget* widget);

private:
    void refresh();

    EHText* m_name;
    SelectionTileStatus* m_status;
    EHText* m_description = nullptr;
    QHBoxLayout* m_row;
    bool m_selected = false;
    bool m_blocked = false;
    bool m_dimmed = false;
    bool m_interactive = true;
};
