/*
 * Lays out the card as a single column whose first row is the title header. Sections add their
 * content to that same column through body(), so it lands below the title. The badge does not
 * exist until the first setBadge call, and later calls only change its texts.
 */
#include "features/character_sheet/presentation/sheet_section_card.h"

#include "features/character_sheet/presentation/character_sheet_style.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SheetSectionCard::SheetSectionCard(const QString& title, QWidget* parent)
    : EHGlassCard(parent)
    , m_title(title)
{
    const AppTheme& theme = AppTheme::dark();
    setInset(CharacterSheetStyle::standard().cardInset);
    auto* content = new QWidget();
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    m_header = new QWidget();
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 4);
    header->setSpacing(12);
    auto* titleText = new EHText(title, theme.text.titleLarge.withSize(22));
    titleText->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(titleText, 1);
    m_body->addWidget(m_header);
    setContent(content);
}

EHStatusBadge* SheetSectionCard::setBadge(const QString& label, const QString& value)
{
    if (m_badge == nullptr) {
        m_badge = new EHStatusBadge(label, value);
        m_badge->setObjectName(QStringLiteral("sectionBadge"));
        m_badge->setCompact(true);
        // The cast relies on the constructor giving m_header a QHBoxLayout. The title has stretch
        // 1 and the badge 0, which pushes the badge to the right edge.
        static_cast<QHBoxLayout*>(m_header->layout())->addWidget(m_badge, 0, Qt::AlignVCenter);
    } else {
        m_badge->setLabel(label);
        m_badge->setValue(value);
    }
    return m_badge;
}
