/*
 * Lays out and paints the shared frame of the lobby dialogs. The constructor stacks title, content
 * and actions; subclasses then fill the two inner layouts and report their result through
 * finishWith.
 */
#include "features/campaigns/presentation/lobby_dialog_frame.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_colors.h"
#include "app/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr qreal cornerRadius = 28.0;
} // namespace

LobbyDialogFrame::LobbyDialogFrame(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    const AppTheme& theme = AppTheme::dark();
    setAccessibleName(title);
    // Leaves the area outside the rounded corners see-through; paintEvent must therefore draw the
    // whole background.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("lobbyDialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(theme.text.titleLarge.font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, theme.text.titleLarge.color);
    m_title->setPalette(palette);
    layout->addWidget(m_title);

    m_content = new QVBoxLayout();
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    layout->addLayout(m_content, 1);

    m_actions = new QHBoxLayout();
    m_actions->setSpacing(12);
    // This stretch comes first, so actions added later are pushed to the right in the order they
    // are added.
    m_actions->addStretch(1);
    layout->addLayout(m_actions);
}

// Validity decides the fallback result, not content: index 0 or an empty string is still a valid
// QVariant and gives Accepted, while QVariant() gives Rejected.
void LobbyDialogFrame::finishWith(const QVariant& value)
{
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr || !navigator->closeModalOf(this, value)) {
        // Shown outside a navigator: a plain dialog's answer.
        done(value.isValid() ? QDialog::Accepted : QDialog::Rejected);
    }
}

void LobbyDialogFrame::paintEvent(QPaintEvent*)
{
    const AppPalette& palette = AppTheme::dark().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1-pixel outline inside the widget: at width 320 the path runs
    // from 0.5 to 319.5, so the stroke covers 0 to 1 and 319 to 320.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, palette.cardBase);
    painter.setPen(QPen(appcolors::withOpacity(palette.primary, 0.12), 1.0));
    painter.drawPath(path);
}
