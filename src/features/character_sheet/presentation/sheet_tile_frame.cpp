/*
 * Paints a cut-corner tile and optionally makes it tappable. The setters store their value and
 * request a repaint, and paintEvent derives the whole look from the stored tint, picture and click
 * state. The layout and the click handler are created on first need, so a null pointer means that
 * the feature is not in use.
 */
#include "features/character_sheet/presentation/sheet_tile_frame.h"

#include "features/character_sheet/presentation/character_sheet_style.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_clickable.h"
#include "shared/widgets/asset_pictures.h"

#include <QPainter>
#include <QVBoxLayout>

SheetTileFrame::SheetTileFrame(QWidget* parent)
    : QWidget(parent)
{
}

QVBoxLayout* SheetTileFrame::column()
{
    // A widget can hold only one layout, so later calls must return the first one. Margins changed
    // by a caller are kept for the same reason.
    if (m_column == nullptr) {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(14, 12, 14, 12);
        m_column->setSpacing(4);
    }
    return m_column;
}

void SheetTileFrame::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

void SheetTileFrame::setBackdropPicture(const QString& picture, qreal opacity)
{
    m_picture = picture;
    m_pictureOpacity = opacity;
    update();
}

void SheetTileFrame::setAction(std::function<void()> action)
{
    // The handler, cursor, focus policy and connection are set up once. Later calls only swap the
    // action, so repaints are not connected twice.
    if (m_click == nullptr) {
        m_click = new EHClickable(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
    }
    m_click->setAction(std::move(action));
}

void SheetTileFrame::tap()
{
    if (m_click != nullptr) {
        m_click->trigger();
    }
}

void SheetTileFrame::paintEvent(QPaintEvent*)
{
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel centres the 1 wide outline inside the widget; on the bare edge,
    // half of it would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = EHChamferBorder::chamferPath(box, style.tileCut);
    QColor fill = style.tileFill;
    QColor border = style.tileBorder;
    if (m_tint) {
        // The tint supplies only the hue: its own alpha is replaced, with 10% for the fill and 40%
        // for the outline.
        fill = *m_tint;
        fill.setAlphaF(0.10);
        border = *m_tint;
        border.setAlphaF(0.40);
    }
    p.setPen(QPen(border, m_click != nullptr && m_click->showsFocusRing() ? 2 : 1));
    p.setBrush(fill);
    p.drawPath(shape);
    if (m_click != nullptr && (m_click->isHovered() || m_click->isPressed())) {
        p.fillPath(shape, QColor(255, 255, 255, m_click->isPressed() ? 20 : 10));
    }
    if (!m_picture.isEmpty() && m_pictureOpacity > 0) {
        // The picture is square, with at most 72 a side. A height of 60 gives 48, and a width of
        // 200 then puts it at x 142, y 6. A height of 12 or less draws nothing.
        const int side = std::min(height() - 12, 72);
        if (side > 0) {
            const QPixmap picture =
                AssetPictures::pixmap(m_picture, QSize(side, side), devicePixelRatioF(), AssetPictures::Scaling::fit);
            // Opacity applies to everything painted afterwards, so this has to follow the frame
            // and the hover layer.
            p.setOpacity(m_pictureOpacity);
            p.drawPixmap(QPointF(width() - side - 10, (height() - side) / 2.0), picture);
        }
    }
}
