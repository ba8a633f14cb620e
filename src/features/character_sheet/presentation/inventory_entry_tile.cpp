/*
 * Paints one inventory entry by hand and works out the height it needs at a given width.
 * metricsFor() wraps the description and adds up the heights of the bands; heightForWidth(),
 * sizeHint() and paintEvent() all read its result, which is kept for one width at a time.
 * paintEvent() walks down the same bands in the same order, so a band added, dropped or resized in
 * one must be changed in the other too. setEquipped() is the one way the shown state changes, and
 * it drops the kept metrics.
 */
#include "features/character_sheet/presentation/inventory_entry_tile.h"

#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "shared/ui/eh_status_badge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {
constexpr int padX = 14;
constexpr int padY = 12;
constexpr int lineGap = 6;
constexpr int badgeGap = 10;

int lineHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}
} // namespace

InventoryEntryTile::InventoryEntryTile(const CharacterInventoryEntry& entry, std::function<void()> onToggle,
                                       QWidget* parent)
    : SheetTileFrame(parent)
    , m_entry(entry)
    , m_details(CharacterSheetFormat::inventoryDetails(entry))
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("inventoryTile_%1_%2").arg(entry.source).arg(entry.id));
    setAccessibleName(entry.item.name);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_nameFont = theme.text.bodyLarge.withWeight(700).font();
    m_detailsFont = theme.text.labelLarge.font();
    m_descriptionFont = theme.text.bodyMedium.font();
    m_hintFont = theme.text.labelMedium.font();
    m_badge = new EHStatusBadge(QStringLiteral("Статус"), QStringLiteral("Экипировано"), this);
    m_badge->setObjectName(QStringLiteral("equippedBadge"));
    m_badge->setCompact(true);
    m_badge->setValueColor(CharacterSheetStyle::standard().teal);
    // Without an action set here, the frame is given nothing to run for an entry that cannot be
    // equipped.
    if (entry.canEquip()) {
        setAction(std::move(onToggle));
    }
    // The flag is reversed first so that setEquipped() does not take its early return: the first
    // call must run in full to set the badge's visibility and the tint. With equal flags an
    // unequipped entry would show its badge along with the tile.
    m_entry.equipped = !entry.equipped;
    setEquipped(entry.equipped);
}

void InventoryEntryTile::setEquipped(bool equipped)
{
    if (equipped == m_entry.equipped) {
        return;
    }
    m_entry.equipped = equipped;
    m_badge->setVisible(equipped);
    setTint(equipped ? std::optional<QColor>(CharacterSheetStyle::standard().teal) : std::nullopt);
    // The name's room changes with the badge.
    m_metrics = Metrics();
    // The layout is told to ask for the size again, and the repaint moves the name's cut and the
    // hint to the new state.
    updateGeometry();
    update();
}

bool InventoryEntryTile::isEquippedShown() const
{
    // Tests the badge's own hidden flag instead of isVisible(), so the answer is right even before
    // the tile is on screen.
    return !m_badge->isHidden();
}

QString InventoryEntryTile::hint() const
{
    if (!m_entry.canEquip()) {
        return {};
    }
    return m_entry.equipped ? QStringLiteral("Нажмите, чтобы снять") : QStringLiteral("Нажмите, чтобы экипировать");
}

int InventoryEntryTile::textWidth(int width) const
{
    // The floor keeps the wrapping width positive on very narrow tiles: 480 gives 452, while 50
    // gives 40 instead of 22.
    return std::max(40, width - 2 * padX);
}

QStringList InventoryEntryTile::descriptionLines(int width) const
{
    return metricsFor(width).description;
}

const InventoryEntryTile::Metrics& InventoryEntryTile::metricsFor(int width) const
{
    // The kept width starts at -1, so the first request always measures. The returned reference
    // points at m_metrics, so a later call with another width overwrites what it refers to.
    if (m_metrics.width == width) {
        return m_metrics;
    }
    Metrics metrics;
    metrics.width = width;
    const int available = textWidth(width);
    const QString text = m_entry.item.description.value_or(QString());
    // Each paragraph is laid out on its own: a line break inside a line drawn into one line's box
    // would draw both lines over each other.
    QStringList paragraphs;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (!paragraph.trimmed().isEmpty()) {
            paragraphs << paragraph.trimmed();
        }
    }
    bool full = false;
    // Stops as soon as the last allowed line is filled; later paragraphs have then already been
    // folded into it.
    for (qsizetype index = 0; index < paragraphs.size() && !full; ++index) {
        const QString& paragraph = paragraphs[index];
        QTextLayout layout(paragraph, m_descriptionFont);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            // The width has to be set before the line is read, since it decides where the line
            // ends and so what textLength() returns below.
            line.setLineWidth(available);
            // With a limit of three, this is reached when two lines are stored. Four one-line
            // paragraphs A, B, C and D become "A", "B" and "C D": the third line takes the rest of
            // its own paragraph and all later ones, joined by spaces.
            if (metrics.description.size() == maxDescriptionLines - 1) {
                // The last line takes the rest of the text, cut with an ellipsis when it goes on.
                const QString rest = (QStringList{paragraph.mid(line.textStart())} + paragraphs.mid(index + 1))
                                         .join(QLatin1Char(' '))
                                         .simplified();
                metrics.description << QFontMetrics(m_descriptionFont).elidedText(rest, Qt::ElideRight, available);
                full = true;
                break;
            }
            metrics.description << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    // The first band is as high as the taller of name and badge. The badge counts even while
    // hidden, so equipping an item does not change this band's height.
    int height = padY + std::max(lineHeight(m_nameFont), m_badge->sizeHint().height());
    if (!m_details.isEmpty()) {
        height += lineGap + lineHeight(m_detailsFont);
    }
    if (!metrics.description.isEmpty()) {
        height += lineGap + int(metrics.description.size()) * lineHeight(m_descriptionFont);
    }
    if (m_entry.canEquip()) {
        height += lineGap + lineHeight(m_hintFont);
    }
    metrics.height = height + padY;
    m_metrics = std::move(metrics);
    return m_metrics;
}

int InventoryEntryTile::heightForWidth(int width) const
{
    return metricsFor(width).height;
}

QSize InventoryEntryTile::sizeHint() const
{
    // Until a width has been measured, 480 is assumed; after that the hint follows the last width
    // asked about.
    const int width = m_metrics.width > 0 ? m_metrics.width : 480;
    return {width, heightForWidth(width)};
}

QSize InventoryEntryTile::minimumSizeHint() const
{
    // This goes through the same single-width store, so it replaces the metrics of the current
    // width, and the next request for that width lays the text out again.
    return {160, heightForWidth(160)};
}

void InventoryEntryTile::resizeEvent(QResizeEvent* event)
{
    SheetTileFrame::resizeEvent(event);
    const QSize badge = m_badge->sizeHint();
    // No layout manages the badge, so it is pinned to the top right corner on each resize. In a
    // tile 480 wide, a badge of 100 starts at 366.
    m_badge->setGeometry(width() - padX - badge.width(), padY, badge.width(), badge.height());
}

void InventoryEntryTile::paintEvent(QPaintEvent* event)
{
    SheetTileFrame::paintEvent(event);
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    const AppTheme& theme = AppTheme::dark();
    const Metrics& metrics = metricsFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int available = textWidth(width());
    int y = padY;
    const int nameBox = std::max(lineHeight(m_nameFont), m_badge->sizeHint().height());
    // The name gives up room only while the badge is shown. With 452 available and a badge of 100
    // it gets 342 and ends at 356, leaving the gap of 10 before the badge.
    const int nameWidth = available - (isEquippedShown() ? m_badge->sizeHint().width() + badgeGap : 0);
    p.setFont(m_nameFont);
    p.setPen(style.lightText);
    p.drawText(QRect(padX, y, nameWidth, nameBox), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(m_nameFont).elidedText(m_entry.item.name, Qt::ElideRight, nameWidth));
    y += nameBox;
    if (!m_details.isEmpty()) {
        y += lineGap;
        p.setFont(m_detailsFont);
        p.setPen(style.mutedText);
        const int h = lineHeight(m_detailsFont);
        p.drawText(QRect(padX, y, available, h), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(m_detailsFont).elidedText(m_details, Qt::ElideRight, available));
        y += h;
    }
    if (!metrics.description.isEmpty()) {
        y += lineGap;
        p.setFont(m_descriptionFont);
        p.setPen(theme.text.bodyMedium.color);
        const int h = lineHeight(m_descriptionFont);
        for (const QString& line : metrics.description) {
            // These lines were already wrapped or cut to this width by metricsFor(), so they are
            // drawn without another ellipsis pass.
            p.drawText(QRect(padX, y, available, h), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += h;
        }
    }
    if (m_entry.canEquip()) {
        y += lineGap;
        p.setFont(m_hintFont);
        p.setPen(style.primary);
        p.drawText(QRect(padX, y, available, lineHeight(m_hintFont)), Qt::AlignLeft | Qt::AlignVCenter, hint());
    }
}
