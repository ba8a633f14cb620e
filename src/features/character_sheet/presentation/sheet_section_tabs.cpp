/*
 * Shows the sections as a scrolling row of tabs and reports taps without changing the selection
 * itself. A tap travels from the tab's clickable through tapped to tabTapped with the section's
 * key; the owner answers by calling setSelected, which passes the new state to each tab. A tab
 * keeps its logical state in m_selected and its drawn state in m_emphasis, which the animation
 * moves between 0 and 1 and from which all fading colours are mixed.
 */
#include "features/character_sheet/presentation/sheet_section_tabs.h"

#include "app/theme/app_icons.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_horizontal_scroll_region.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int tabHeight = 44;
constexpr int tabPadding = 14;
constexpr int iconSize = 18;
constexpr int iconGap = 8;
constexpr qreal tabCut = 10;

QFont tabFont(int weight)
{
    QFont f = AppTheme::dark().text.labelLarge.font();
    f.setPixelSize(14);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Blends each channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
} // namespace

SheetSectionTabs::SheetSectionTabs(QWidget* parent)
    : EHGlassCard(parent)
    , m_scroll(new EHHorizontalScrollRegion())
{
    setObjectName(QStringLiteral("sectionTabs"));
    setInset(QMargins(10, 10, 10, 10));
    m_scroll->setObjectName(QStringLiteral("sectionTabsScroll"));
    setContent(m_scroll);
}

void SheetSectionTabs::setTabs(const QList<SheetTabMeta>& tabs)
{
    QStringList wanted;
    for (const SheetTabMeta& tab : tabs) {
        wanted << tab.key;
    }
    // Keys are compared in order, so the same keys in another order rebuild the row, while an
    // identical list leaves the buttons and any running fade alone.
    if (wanted == keys()) {
        return;
    }
    // Read before the strip is replaced, then passed to jumpTo at the end so that a rebuilt row
    // opens at the old position.
    const int offset = m_scroll->offset();
    m_tabs = tabs;
    m_buttons.clear();
    m_strip = new QWidget();
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const SheetTabMeta& meta : tabs) {
        auto* button = new SheetSectionTab(meta);
        // New buttons take over the stored selection without a fade. This also covers a key that
        // was selected before its tab existed.
        button->setSelected(meta.key == m_selected, false);
        connect(button, &SheetSectionTab::tapped, this, [this, key = meta.key] { Q_EMIT tabTapped(key); });
        row->addWidget(button);
        m_buttons << button;
    }
    // The strip gets exactly the size its row asks for, so tabs keep their full width and the
    // overflow is left to scrolling: tabs of 100 and 120 with the gap of 8 make 228.
    m_strip->setFixedSize(row->sizeHint());
    m_scroll->setContent(m_strip);
    m_scroll->jumpTo(offset);
}

void SheetSectionTabs::setSelected(const QString& key)
{
    if (key == m_selected) {
        return;
    }
    m_selected = key;
    for (SheetSectionTab* button : std::as_const(m_buttons)) {
        button->setSelected(button->meta().key == key, true);
    }
}

QStringList SheetSectionTabs::keys() const
{
    QStringList out;
    for (const SheetTabMeta& tab : m_tabs) {
        out << tab.key;
    }
    return out;
}

SheetSectionTab* SheetSectionTabs::tab(const QString& key) const
{
    for (SheetSectionTab* button : m_buttons) {
        if (button->meta().key == key) {
            return button;
        }
    }
    return nullptr;
}

SheetSectionTab::SheetSectionTab(const SheetTabMeta& meta, QWidget* parent)
    : QWidget(parent)
    , m_meta(meta)
    , m_click(new EHClickable(this, EHClickable::Enabling::independent))
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("sectionTab_") + meta.key);
    setAccessibleName(meta.label);
    // A tab of a tab row for assistive tools; "checked" tells which one is shown.
    EHAccessible::setRole(this, QAccessible::PageTab);
    EHAccessible::setChecked(this, false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(CharacterSheetStyle::standard().tabAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_emphasis = value.toReal();
        update();
    });
    m_click->setAction(this, [this] { Q_EMIT tapped(); });
    connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
}

void SheetSectionTab::setSelected(bool selected, bool animate)
{
    // A repeated state returns early even during a fade, so the running animation carries on to
    // its end.
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    EHAccessible::setChecked(this, selected);
    // A fade still running would overwrite the m_emphasis set below with its next step, so it has
    // to stop first.
    m_animation->stop();
    const qreal target = selected ? 1.0 : 0.0;
    if (!animate || !isVisible()) {
        m_emphasis = target;
        update();
        return;
    }
    m_animation->setStartValue(m_emphasis);
    m_animation->setEndValue(target);
    m_animation->start();
}

bool SheetSectionTab::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void SheetSectionTab::tap()
{
    // Goes through the clickable rather than emitting tapped directly, so there is a single action
    // behind both ways of tapping.
    m_click->trigger();
}

QSize SheetSectionTab::sizeHint() const
{
    // Measured in the bold face so that the tab does not change width when it is selected.
    const QFontMetricsF fm(tabFont(700));
    // The advance is rounded up so that the label is not cut short: 60.2 becomes 61, plus 28
    // padding, 18 icon and 8 gap makes 115.
    const int width = int(std::ceil(fm.horizontalAdvance(m_meta.label))) + 2 * tabPadding + iconSize + iconGap;
    return {width, tabHeight};
}

void SheetSectionTab::paintEvent(QPaintEvent*)
{
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = EHChamferBorder::chamferPath(box, tabCut);

    const qreal t = m_emphasis;
    QColor fill = style.primary;
    // The fill's opacity runs from 0.04 unselected to 0.16 selected; hovering adds 0.05 to either.
    fill.setAlphaF(0.04 + 0.12 * t + (m_click->isHovered() ? 0.05 : 0));
    QColor border = mix(QColor(255, 255, 255, 26), style.primary, t);
    p.setBrush(fill);
    p.setPen(QPen(border, 1 + t + (m_click->showsFocusRing() ? 1 : 0)));
    p.drawPath(shape);

    const QColor ink = mix(style.mutedText, style.primary, t);
    const QRectF iconRect(tabPadding, (height() - iconSize) / 2.0, iconSize, iconSize);
    AppIcons::paint(p, iconRect, m_meta.icon, iconSize, ink);
    // A font weight cannot follow the fade smoothly here, so it switches once, at the halfway
    // point.
    p.setFont(tabFont(t >= 0.5 ? 700 : 500));
    p.setPen(ink);
    p.drawText(QRectF(tabPadding + iconSize + iconGap, 0, width() - tabPadding - iconSize - iconGap, height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_meta.label);
}
