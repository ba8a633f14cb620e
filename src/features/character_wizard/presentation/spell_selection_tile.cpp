/*
 * Adds an information button to a selection tile and turns its action into detailsRequested(), a
 * signal separate from `tapped`.
 */
#include "features/character_wizard/presentation/spell_selection_tile.h"

#include "shared/ui/eh_icon_button.h"

SpellSelectionTile::SpellSelectionTile(const QString& name, QWidget* parent)
    : SelectionTile(name, std::nullopt, parent)
    , m_details(new EHIconButton(QStringLiteral("info_outline"), QStringLiteral("О заклинании")))
{
    m_details->setObjectName(QStringLiteral("spellDetailsButton"));
    // Carries the spell's name so that a screen reader can tell the buttons of different spells
    // apart.
    m_details->setAccessibleName(QStringLiteral("О заклинании: ") + name);
    m_details->setColor(AppTheme::dark().palette.primary);
    m_details->setAction(this, [this] { Q_EMIT detailsRequested(); });
    addTrailing(m_details);
}
