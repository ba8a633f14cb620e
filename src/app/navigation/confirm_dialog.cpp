#include "app/navigation/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Dialog surface of the dark theme: a card a little lighter than the page, primary for its actions.
// TODO(theme): take these from AppTheme once the theme's dialog and text-button styles exist.
const QColor SurfaceColor(0x16, 0x22, 0x29);
const QColor OutlineColor(0x93, 0xE2, 0xD5, 31);
const QColor TitleColor(0xF4, 0xF0, 0xE8);
const QColor MessageColor(0x98, 0xA9, 0xAB);
constexpr qreal CornerRadius = 28.0;

QLabel* makeLabel(const QString& text, const QString& objectName, int pixelSize, int weight, QColor color,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QPushButton* makeAction(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #93E2D5; background: transparent; border: none; border-radius: 20px;"
        " padding: 10px 14px; font-size: 14px; font-weight: 700; }"
        "QPushButton:hover, QPushButton:focus { background: rgba(147, 226, 213, 24); }"));
    return button;
}
} // namespace

ConfirmDialog::ConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setAccessibleName(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(maximumWidth);
    setMinimumWidth(280);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(makeLabel(title, QStringLiteral("confirmDialogTitle"), 22, 700, TitleColor, this));
    layout->addWidget(makeLabel(message, QStringLiteral("confirmDialogMessage"), 14, 400, MessageColor, this));

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = makeAction(QStringLiteral("Отмена"), QStringLiteral("confirmDialogCancel"), this);
    m_confirm = makeAction(confirmLabel, QStringLiteral("confirmDialogConfirm"), this);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    layout->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

void ConfirmDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius, CornerRadius);
    painter.fillPath(path, SurfaceColor);
    painter.setPen(QPen(OutlineColor, 1.0));
    painter.drawPath(path);
}
