/*
 * Lays out a title, a message and two text links, and turns a click on either into the dialog's
 * result through accept() or reject(). Whoever shows the dialog learns the answer from
 * QDialog::finished. The widget's own background is left out, so the paint handler draws the whole
 * card.
 */
#include "app/navigation/confirm_dialog.h"

#include "app/theme/app_colors.h"
#include "app/theme/app_theme.h"
#include "shared/ui/eh_text_link.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal CornerRadius = 28.0;

QLabel* makeLabel(const QString& text, const QString& objectName, const AppTextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Keeps markup characters literal; by default QLabel may detect and render rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

} // namespace

ConfirmDialog::ConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel, QWidget* parent)
    : QDialog(parent)
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("confirmDialog"));
    setAccessibleName(title);
    // Keeps the corners outside the rounded card clear, and stops ModalOverlay::dialog from
    // switching on a filled background.
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(maximumWidth);
    // ModalOverlay applies the minimum last: in a window 340 wide its insets leave 260, yet the
    // dialog stays 280 wide.
    setMinimumWidth(280);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(makeLabel(title, QStringLiteral("confirmDialogTitle"), theme.text.titleLarge, this));
    layout->addWidget(makeLabel(message, QStringLiteral("confirmDialogMessage"), theme.text.bodyMedium, this));

    m_cancel = new EHTextLink(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("confirmDialogCancel"));
    m_cancel->setAction([this]() { reject(); });
    m_confirm = new EHTextLink(confirmLabel, this);
    m_confirm->setObjectName(QStringLiteral("confirmDialogConfirm"));
    m_confirm->setAction([this]() { accept(); });

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    layout->addLayout(actions);
}

void ConfirmDialog::paintEvent(QPaintEvent*)
{
    // The dialog surface: the opaque card colour, outlined like the theme's cards.
    const AppPalette& palette = AppTheme::dark().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel outline inside the widget: at width 300 the path
    // runs from 0.5 to 299.5, and the stroke covers 0 to 300.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius, CornerRadius);
    painter.fillPath(path, palette.cardBase);
    painter.setPen(QPen(appcolors::withOpacity(palette.primary, 0.12), 1.0));
    painter.drawPath(path);
}
