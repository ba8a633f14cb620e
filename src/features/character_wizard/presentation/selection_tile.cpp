/*
 * Draws a selectable card with a name, a status line and an optional description, and turns its
 * state flags into colours, enabled state and accessible name. A setter does nothing when its
 * value is unchanged and otherwise calls refresh, which recomputes all of these from the flags, so
 * the setters can be called in any order. paintFeedback then adds the selection border and the
 * inner focus ring around the base card's own feedback.
 */
#include "features/character_wizard/presentation/selection_tile.h"

#include "shared/ui/eh_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int tileInset = 16;
constexpr qreal selectedBorderWidth = 1.5;
constexpr qreal descriptionSize = 12;
constexpr qreal descriptionLineHeight = 1.45;

// Scales the colour's own alpha instead of replacing it, so an already translucent colour stays
// proportionally lighter: 0.8 faded by 0.5 gives 0.4.
QColor faded(QColor color, qreal factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace

// The status line: one line in the body style, cut with an ellipsis. Its text changes with every tap
// on a sibling (a full spell level restates every tile), so a change repaints the line without asking
// the form to lay itself out again: the line's height never changes.
class SelectionTileStatus : public QWidget {
public:
    explicit SelectionTileStatus(const AppTextStyle& style)
        : m_style(style)
        , m_font(style.font())
    {
        // Rounded up, so a line box of 21.2 gets 22 pixels and isn't cut.
        setFixedHeight(int(std::ceil(style.lineBoxHeight())));
        // With the width hint ignored, a long status can't widen the tile; paintEvent shortens it
        // to the width it gets.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setText(const QString& text)
    {
        if (text != m_text) {
            m_text = text;
            update();
        }
    }
    [[nodiscard]] const QString& text() const { return m_text; }

    void setColor(const QColor& color)
    {
        if (color != m_style.color) {
            m_style.color = color;
            update();
        }
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        return {int(QFontMetricsF(m_font).horizontalAdvance(m_text)) + 1, height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_style.color);
        const QFontMetricsF metrics(m_font);
        // Shortened on each paint from the full text, so text() stays whole and a wider tile shows
        // more of it.
        const QString shown = metrics.elidedText(m_text, Qt::ElideRight, width());
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    AppTextStyle m_style;
    QFont m_font;
    QString m_text;
};

SelectionTile::SelectionTile(const QString& name, const std::optional<QString>& description, QWidget* parent)
    : EHChoiceCard(parent)
{
    const AppTheme& theme = AppTheme::dark();
    setInset(tileInset);
    auto* content = new QWidget();
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_name = new EHText(name, theme.text.titleLarge);
    m_name->setObjectName(QStringLiteral("selectionTileName"));
    m_status = new SelectionTileStatus(theme.text.bodyMedium);
    m_status->setObjectName(QStringLiteral("selectionTileStatus"));
    column->addWidget(m_name);
    column->addWidget(m_status);
    // A blank description creates no label, which is why refresh tests m_description before using
    // it.
    if (description && !description->trimmed().isEmpty()) {
        AppTextStyle style = theme.text.bodyMedium.withFamily(AppFontFamily::mono).withSize(descriptionSize);
        style.lineHeight = descriptionLineHeight;
        m_description = new EHText(*description, style);
        m_description->setObjectName(QStringLiteral("selectionTileDescription"));
        column->addWidget(m_description);
        setAccessibleDescription(*description);
    }
    m_row->addLayout(column, 1);
    setContent(content);
    refresh();
}

QString SelectionTile::name() const
{
    return m_name->text();
}

QString SelectionTile::status() const
{
    return m_status->text();
}

// The status is part of the accessible name, so a new text needs refresh as well as a repaint of
// the line.
void SelectionTile::setStatus(const QString& status)
{
    if (status != m_status->text()) {
        m_status->setText(status);
        refresh();
    }
}

void SelectionTile::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        refresh();
    }
}

void SelectionTile::setBlocked(bool blocked)
{
    if (blocked != m_blocked) {
        m_blocked = blocked;
        refresh();
    }
}

void SelectionTile::setDimmed(bool dimmed)
{
    if (dimmed != m_dimmed) {
        m_dimmed = dimmed;
        refresh();
    }
}

// Switches the enabled state alone and leaves the colours chosen in refresh as they are, unlike
// setBlocked.
void SelectionTile::setInteractive(bool interactive)
{
    if (interactive != m_interactive) {
        m_interactive = interactive;
        refresh();
    }
}

// The text column holds the stretch, so added widgets keep their own width after it, in the order
// of the calls.
void SelectionTile::addTrailing(QWidget* widget)
{
    m_row->addWidget(widget, 0, Qt::AlignTop);
}

void SelectionTile::refresh()
{
    const AppTheme& theme = AppTheme::dark();
    const bool muted = m_blocked || m_dimmed;
    // Blocked takes precedence over dimmed: a blocked tile shows its name and status in the muted
    // colour at full strength, and only a tile that is dimmed and not blocked fades them to 0.55.
    const qreal fade = m_dimmed && !m_blocked ? 0.55 : 1.0;
    m_name->setColor(faded(muted ? theme.palette.mutedText : theme.palette.lightText, fade));
    m_status->setColor(faded(m_selected && !muted ? theme.palette.primary : theme.palette.mutedText, fade));
    if (m_description) {
        m_description->setColor(faded(theme.palette.mutedText, muted ? 0.6 : 0.9));
    }
    setAccentColor(m_selected ? std::optional<QColor>(theme.palette.primary) : std::nullopt);
    // A blocked tile is out of reach as well as out of use; a dimmed one can still be read and tapped.
    setEnabled(m_interactive && !m_blocked);
    setAccessibleName(m_name->text() + QStringLiteral(", ") + m_status->text());
    update();
}

void SelectionTile::paintFeedback(QPainter& painter, const QPainterPath& shape)
{
    const AppTheme& theme = AppTheme::dark();
    const qreal cut = glassStyle().cut;
    // A dimmed tile keeps its selection border and a blocked one loses it, although the accent
    // colour stays set for both.
    if (m_selected && !m_blocked) {
        QPen pen(theme.palette.primary, selectedBorderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        const qreal half = selectedBorderWidth / 2;
        painter.strokePath(EHChamferBorder::chamferPath(QRectF(rect()).adjusted(half, half, -half, -half), cut), pen);
    }
    EHChoiceCard::paintFeedback(painter, shape);
    // The card's own ring is primary, as is a selected tile's border: a light inner ring keeps the
    // keyboard focus visible on selected tiles as well.
    if (clickable().showsFocusRing()) {
        QPen pen(theme.palette.lightText, 1);
        pen.setJoinStyle(Qt::MiterJoin);
        // The 1-pixel stroke lies between 4 and 5 pixels from the edge, clear of the 1.5-pixel
        // border; the smaller cut fits the corners to the inset outline.
        painter.strokePath(EHChamferBorder::chamferPath(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), cut - 2), pen);
    }
}
