/*
 * Paints a chamfered tile with a picture in its middle and leaves the action and the pointer
 * states to an EHClickable. Each change the clickable reports triggers a repaint, and paintEvent
 * reads the pressed, hovered and focus states from it afresh.
 */
#include "features/character_sheet/presentation/rest_action_button.h"

#include "features/character_sheet/presentation/character_sheet_style.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_clickable.h"
#include "shared/widgets/asset_pictures.h"

#include <QPainter>
#include <QPainterPath>

RestActionButton::RestActionButton(const QString& picture, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , m_picture(picture)
    , m_click(new EHClickable(this))
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
}

void RestActionButton::setAction(std::function<void()> action)
{
    m_click->setAction(std::move(action));
}

void RestActionButton::paintEvent(QPaintEvent*)
{
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one-pixel outline falls on whole pixels and is not clipped at
    // the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = EHChamferBorder::chamferPath(box, style.tileCut);
    QColor fill = style.primary;
    // Pressed is tested first, since a pressed button is usually hovered too.
    fill.setAlphaF(m_click->isPressed() ? 0.22 : m_click->isHovered() ? 0.16 : 0.08);
    QColor border = style.primary;
    border.setAlphaF(isEnabled() ? 0.45 : 0.15);
    p.setBrush(fill);
    p.setPen(QPen(border, m_click->showsFocusRing() ? 2 : 1));
    p.drawPath(shape);
    // At the hinted width of 56 this gives 38 pixels, leaving 9 on each side.
    const int side = int(width() * 0.68);
    const QPixmap picture =
        AssetPictures::pixmap(m_picture, QSize(side, side), devicePixelRatioF(), AssetPictures::Scaling::fit);
    // Set after the tile is drawn, so it fades the picture alone; the tile shows the disabled
    // state by its fainter border.
    if (!isEnabled()) {
        p.setOpacity(0.4);
    }
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), picture);
}
