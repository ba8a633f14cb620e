/*
 * Builds a centred card with a fixed title, a replaceable error text and two buttons that run the
 * callbacks given to the constructor. The view keeps no state of its own beyond its widgets, so
 * errorText reads back what the label holds.
 */
#include "features/character_sheet/presentation/sheet_error_view.h"

#include "app/theme/app_theme.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SheetErrorView::SheetErrorView(std::function<void()> onRetry, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("sheetErrorView"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* title = new EHText(QStringLiteral("Не удалось загрузить персонажа"), theme.text.titleLarge);
    title->setObjectName(QStringLiteral("sheetErrorTitle"));
    column->addWidget(title);
    // Empty until setErrorText is called.
    m_text = new EHText(QString(), theme.text.bodyMedium);
    m_text->setObjectName(QStringLiteral("sheetErrorText"));
    column->addWidget(m_text);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_retry = new EHButton(QStringLiteral("Повторить"), EHButtonVariant::primary);
    m_retry->setObjectName(QStringLiteral("sheetRetryButton"));
    m_retry->setIconName(QStringLiteral("refresh"));
    // The callback moves into the button; the view keeps no copy to call later.
    m_retry->setAction(std::move(onRetry));
    buttons->addWidget(m_retry);
    m_back = new EHButton(QStringLiteral("Назад"), EHButtonVariant::ghost);
    m_back->setObjectName(QStringLiteral("sheetBackButton"));
    m_back->setAction(std::move(onBack));
    buttons->addWidget(m_back);
    // Takes the spare width, so the buttons keep their size at the left.
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* card = new EHGlassCard();
    card->setInset(24);
    card->setContent(content);
    card->setMaximumWidth(560);
    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below centre the card vertically, and the alignment centres it
    // across, at no more than 560 wide.
    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void SheetErrorView::setErrorText(const QString& text)
{
    m_text->setText(text);
}

QString SheetErrorView::errorText() const
{
    return m_text->text();
}
