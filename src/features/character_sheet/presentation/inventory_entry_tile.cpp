#include "features/character_sheet/presentation/inventory_entry_tile.h"

#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// A description cut to a few lines, the last one ending in an ellipsis when the text goes on.
class ClampedText : public QWidget {
public:
    ClampedText(const QString& text, const AppTextStyle& style, int maxLines)
        : m_text(text)
        , m_style(style)
        , m_font(style.font())
        , m_maxLines(maxLines)
    {
        setObjectName(QStringLiteral("inventoryDescription"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return int(lines(width).size()) * lineHeight(); }
    [[nodiscard]] QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {40, lineHeight()}; }

    // The lines shown at `width`.
    [[nodiscard]] QStringList lines(int width) const
    {
        QStringList out;
        if (width <= 0 || m_text.isEmpty()) {
            return out;
        }
        QTextLayout layout(m_text, m_font);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            if (out.size() == m_maxLines - 1) {
                // The last allowed line takes the rest of the text, elided.
                const QString rest = m_text.mid(line.textStart()).simplified();
                out << QFontMetrics(m_font).elidedText(rest, Qt::ElideRight, width);
                break;
            }
            out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_style.color);
        int y = 0;
        for (const QString& line : lines(width())) {
            p.drawText(QRect(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight();
        }
    }

private:
    [[nodiscard]] int lineHeight() const { return int(std::ceil(m_style.lineBoxHeight())); }

    QString m_text;
    AppTextStyle m_style;
    QFont m_font;
    int m_maxLines;
};

} // namespace

InventoryEntryTile::InventoryEntryTile(const CharacterInventoryEntry& entry, std::function<void()> onToggle,
                                       QWidget* parent)
    : SheetTileFrame(parent)
    , m_entry(entry)
{
    const AppTheme& theme = AppTheme::dark();
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    setObjectName(QStringLiteral("inventoryTile_%1_%2").arg(entry.source).arg(entry.id));
    setAccessibleName(entry.item.name);
    column()->setSpacing(6);
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    auto* name = new EHText(entry.item.name, theme.text.bodyLarge.withWeight(700));
    name->setObjectName(QStringLiteral("inventoryName"));
    head->addWidget(name, 1);
    m_badge = new EHStatusBadge(QStringLiteral("Статус"), QStringLiteral("Экипировано"));
    m_badge->setObjectName(QStringLiteral("equippedBadge"));
    m_badge->setCompact(true);
    m_badge->setValueColor(style.teal);
    head->addWidget(m_badge, 0, Qt::AlignTop);
    column()->addLayout(head);
    const QString details = CharacterSheetFormat::inventoryDetails(entry);
    if (!details.isEmpty()) {
        auto* line = new EHText(details, theme.text.labelLarge.withColor(style.mutedText));
        line->setObjectName(QStringLiteral("inventoryDetails"));
        column()->addWidget(line);
    }
    if (entry.item.description && !entry.item.description->isEmpty()) {
        column()->addWidget(new ClampedText(*entry.item.description, theme.text.bodyMedium, descriptionLines));
    }
    if (entry.canEquip()) {
        m_hint = new EHText(QString(), theme.text.labelMedium.withColor(style.primary));
        m_hint->setObjectName(QStringLiteral("inventoryHint"));
        column()->addWidget(m_hint);
        setAction(std::move(onToggle));
    }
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
    if (m_hint != nullptr) {
        m_hint->setText(equipped ? QStringLiteral("Нажмите, чтобы снять")
                                 : QStringLiteral("Нажмите, чтобы экипировать"));
    }
}

bool InventoryEntryTile::isEquippedShown() const
{
    return !m_badge->isHidden();
}

QString InventoryEntryTile::hint() const
{
    return m_hint != nullptr ? m_hint->text() : QString();
}
