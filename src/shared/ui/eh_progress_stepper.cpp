/*
 * Shows a row of step nodes inside a horizontal scroll region and brings the step in focus to the
 * middle. Each setSteps call builds a new strip, sized from the style, and hands it to the region;
 * the strip paints from its own copy of the steps and a pointer to the stepper's style. Scrolling
 * is deferred: setSteps and showEvent queue a zero-delay timer, which takes the index from
 * focusIndex, turns it into an offset and starts the animation.
 */
#include "shared/ui/eh_progress_stepper.h"

#include "app/theme/app_colors.h"
#include "shared/ui/eh_horizontal_scroll_region.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using appcolors::white;
using appcolors::withOpacity;

EHProgressStepperStyle EHProgressStepperStyle::fromTheme(const AppTheme& theme)
{
    const AppPalette& p = theme.palette;
    const AppTextStyle label = theme.text.labelLarge;
    EHProgressStepperStyle s;
    // The transparent glow makes paintEvent skip the halo, so only the active look gets one.
    s.completed = {withOpacity(p.primary, 0.72), withOpacity(p.primary, 0.42), label.withColor(p.mutedText),
                   Qt::transparent};
    s.active = {p.primary, withOpacity(p.primary, 0.28), label.withColor(p.lightText).withWeight(700),
                withOpacity(p.primary, 0.34)};
    s.pending = {white(0.24), white(0.08), label.withColor(white(0.56)), Qt::transparent};
    return s;
}

const EHProgressStepLook& EHProgressStepperStyle::look(EHProgressStepState state) const
{
    // With no default branch the compiler can warn when a new state is added; pending leaves the
    // switch and shares the final return.
    switch (state) {
    case EHProgressStepState::completed:
        return completed;
    case EHProgressStepState::active:
        return active;
    case EHProgressStepState::pending:
        break;
    }
    return pending;
}

namespace {

// The painted row of step nodes inside the scroll region.
class StepStrip : public QWidget {
public:
    StepStrip(const EHProgressStepperStyle* style, const QList<EHProgressStep>& steps)
        : m_style(style)
        , m_steps(steps)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        // The size is fixed here once, after the style and steps are set, so other steps need a
        // new strip.
        setFixedSize(sizeHint());
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const auto n = int(m_steps.size());
        // Gaps stand only between nodes: three steps of 112 with a gap of 12 give 3 * 112 + 2 * 12
        // = 360. Without the zero case an empty row would be -12 wide.
        const int width = n == 0 ? 0 : n * m_style->nodeWidth + (n - 1) * m_style->gap;
        qreal labelHeight = 0;
        // The tallest of the three label fonts counts, so the row keeps its height when a step
        // changes state.
        for (const auto* look : {&m_style->completed, &m_style->active, &m_style->pending}) {
            labelHeight = std::max(labelHeight, QFontMetricsF(look->label.font()).height());
        }
        const int height = int(std::ceil(2 * m_style->padding + m_style->dotSize + m_style->labelGap + labelHeight));
        return QSize(width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal dot = m_style->dotSize;
        const qreal dotTop = m_style->padding;
        const qreal centreY = dotTop + dot / 2;
        for (int i = 0; i < m_steps.size(); ++i) {
            const EHProgressStep& step = m_steps[i];
            const EHProgressStepLook& look = m_style->look(step.state);
            const qreal left = i * (m_style->nodeWidth + m_style->gap);
            const QPointF centre(left + dot / 2, centreY);
            if (look.glow.alpha() > 0) {
                // A soft halo: the glow colour at the dot's edge (grown by the spread), fading over the blur.
                const qreal inner = dot / 2 + m_style->glowSpread;
                // With the default style inner is 6 + 1 = 7 and outer 7 + 14 = 21, so the glow
                // stays at full strength up to a third of the radius and fades out from there.
                const qreal outer = inner + m_style->glowBlur;
                QRadialGradient halo(centre, outer);
                halo.setColorAt(inner / outer, look.glow);
                halo.setColorAt(1, withOpacity(look.glow, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(halo);
                p.drawEllipse(centre, outer, outer);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(look.dot);
            p.drawEllipse(centre, dot / 2, dot / 2);
            // By default the line runs from 18 to 112 within the node, leaving the gap to the next
            // node empty. A node too narrow for a line gets none.
            const qreal lineLeft = left + dot + m_style->lineGap;
            const qreal lineRight = left + m_style->nodeWidth;
            if (lineRight > lineLeft) {
                p.fillRect(QRectF(lineLeft, centreY - m_style->lineWidth / 2, lineRight - lineLeft, m_style->lineWidth),
                           look.line);
            }
            const QFont font = look.label.font();
            const QFontMetricsF fm(font);
            const QString shown = fm.elidedText(step.label, Qt::ElideRight, m_style->nodeWidth);
            p.setFont(font);
            p.setPen(look.label.color);
            // drawText places the baseline, so the ascent is added to put the top of the text
            // labelGap below the dot.
            p.drawText(QPointF(left, dotTop + dot + m_style->labelGap + fm.ascent()), shown);
        }
    }

private:
    const EHProgressStepperStyle* m_style; // the stepper's own copy, which outlives the strip
    QList<EHProgressStep> m_steps;
};

} // namespace

EHProgressStepper::EHProgressStepper(QWidget* parent, EHProgressStepperStyle style)
    : QWidget(parent)
    , m_style(std::move(style))
    , m_region(new EHHorizontalScrollRegion(this))
    , m_strip(nullptr)
{
    setObjectName(QStringLiteral("progressStepper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_region);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the region a strip and a height before real steps arrive; nothing scrolls yet, as the
    // stepper is not visible.
    setSteps({});
}

void EHProgressStepper::setSteps(const QList<EHProgressStep>& steps)
{
    m_steps = steps;
    // A new strip keeps the current offset until the scroll to the active step moves it.
    m_region->jumpTo(m_region->offset());
    m_strip = new StepStrip(&m_style, m_steps);
    m_region->setContent(m_strip);
    m_region->setFixedHeight(m_strip->sizeHint().height());
    QStringList labels;
    for (const auto& step : m_steps) {
        labels.append(step.label);
    }
    setAccessibleName(labels.join(QStringLiteral(", ")));
    updateGeometry();
    scheduleScrollToActive();
}

int EHProgressStepper::focusIndex() const
{
    for (int i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].state == EHProgressStepState::active) {
            return i;
        }
    }
    // Without steps this yields -1, which scrollToActive avoids by returning early on an empty
    // list.
    return int(m_steps.size()) - 1;
}

void EHProgressStepper::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Steps set while hidden scheduled no scroll, so it is made up for here.
    scheduleScrollToActive();
}

void EHProgressStepper::scheduleScrollToActive()
{
    // After the frame: the region knows its width and scroll extent only once laid out.
    if (m_scrollPending || !isVisible()) {
        return;
    }
    m_scrollPending = true;
    // The flag is cleared first so that later changes can queue again. Passing this as context
    // drops the call if the stepper is destroyed before it runs.
    QTimer::singleShot(0, this, [this] {
        m_scrollPending = false;
        scrollToActive();
    });
}

void EHProgressStepper::scrollToActive()
{
    // Checked again because the stepper may have been hidden or emptied since the timer was
    // queued.
    if (!isVisible() || !m_region->content() || m_steps.isEmpty()) {
        return;
    }
    const int index = focusIndex();
    const int pitch = m_style.nodeWidth + m_style.gap;
    // Centres the node in the viewport: for index 2, a pitch of 124 and a viewport of 300, 248 -
    // (300 - 112) / 2 = 154. Early steps can give a negative target, such as -94 for index 0.
    const qreal target = index * pitch - (m_region->viewportWidth() - m_style.nodeWidth) / 2.0;
    m_region->animateTo(int(std::lround(target)), m_style.scrollMs, QEasingCurve::OutCubic);
}
