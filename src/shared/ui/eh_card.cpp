/*
 * Builds a titled panel as one column widget and hands it to the glass base as its content: the
 * header layout, a fixed gap, then the body. Titles and trailing item live in the header layout,
 * which places them; the card passes on texts, widgets and a width threshold. That threshold
 * depends on the panel's inset, so it is worked out again whenever the inset changes.
 */
#include "shared/ui/eh_card.h"

#include "shared/ui/eh_card_header_layout.h"
#include "shared/ui/eh_text.h"

#include <QVBoxLayout>

EHCard::EHCard(const QString& title, const QString& subtitle, QWidget* parent, const EHCardStyle& style)
    : EHGlassCard(parent, style.glass)
    , m_cardStyle(style)
{
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("cardColumn"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);

    auto* titles = new QWidget(m_column);
    titles->setObjectName(QStringLiteral("cardTitles"));
    auto* titlesLayout = new QVBoxLayout(titles);
    titlesLayout->setContentsMargins(0, 0, 0, 0);
    titlesLayout->setSpacing(style.subtitleGap);
    m_title = new EHText(title, style.title, titles);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_subtitle = new EHText(subtitle, style.subtitle, titles);
    m_subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    titlesLayout->addWidget(m_title);
    titlesLayout->addWidget(m_subtitle);
    // A hidden label takes no room in the box layout, so an empty title or subtitle also drops the
    // gap between them.
    m_title->setVisible(!title.isEmpty());
    m_subtitle->setVisible(!subtitle.isEmpty());

    m_header = new EHCardHeaderLayout();
    m_header->setGap(style.trailingGap);
    m_header->setTitles(titles);
    m_columnLayout->addLayout(m_header);
    m_columnLayout->addSpacing(style.contentGap);

    setContent(m_column);
    updateWideThreshold();
}

void EHCard::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QString EHCard::title() const
{
    return m_title->text();
}

void EHCard::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString EHCard::subtitle() const
{
    return m_subtitle->text();
}

void EHCard::setTrailing(QWidget* trailing)
{
    if (trailing) {
        // Changing the parent hides a widget, hence the explicit show.
        trailing->setParent(m_column);
        trailing->show();
    }
    m_header->setTrailing(trailing);
}

QWidget* EHCard::trailing() const
{
    return m_header->trailing();
}

void EHCard::setBody(QWidget* body)
{
    // Giving the current body again must stop here, or the code below would delete the widget just
    // given.
    if (m_body == body) {
        return;
    }
    if (m_body) {
        m_columnLayout->removeWidget(m_body);
        // Deletion waits for the event loop, so the old body is hidden at once.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        m_columnLayout->addWidget(body);
    }
}

void EHCard::insetChanged()
{
    updateWideThreshold();
}

void EHCard::updateWideThreshold()
{
    // The header spans the card's width less its inset, so the card's own threshold is shifted by it.
    const QMargins m = inset();
    // With wideFrom 460 and 20 units of inset on each side, the header turns wide at 420 of its
    // own width.
    m_header->setWideFrom(m_cardStyle.wideFrom - m.left() - m.right());
}

bool EHCard::isWide() const
{
    return width() >= m_cardStyle.wideFrom;
}
