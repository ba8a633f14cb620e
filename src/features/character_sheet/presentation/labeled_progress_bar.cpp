/*
 * Builds a label and a value text over a thin painted track, with a note line that stays hidden
 * while empty. setValue() is the single entry for progress: it limits the fraction once, then
 * hands the same number to the track and to assistive tools, so the three cannot drift apart.
 */
#include "features/character_sheet/presentation/labeled_progress_bar.h"

#include "features/character_sheet/presentation/character_sheet_style.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

// The painted bar itself. It does not check its fraction and relies on setValue() to pass one from
// 0 to 1.
class LabeledProgressBar::Track : public QWidget {
public:
    explicit Track(const QColor& color)
        : m_color(color)
    {
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setFraction(qreal fraction)
    {
        m_fraction = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        const qreal radius = box.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawRoundedRect(box, radius, radius);
        // At zero only the pale background is drawn, because the minimum width below would
        // otherwise show some progress.
        if (m_fraction > 0) {
            QRectF filled = box;
            // The fill is never narrower than it is high, which keeps its ends round: on a track
            // of 200 by 10, a fraction of 0.01 fills 10 instead of 2.
            filled.setWidth(std::max(box.height(), box.width() * m_fraction));
            p.setBrush(m_color);
            p.drawRoundedRect(filled, radius, radius);
        }
    }

private:
    QColor m_color;
    qreal m_fraction = 0;
};

LabeledProgressBar::LabeledProgressBar(const QString& label, const QColor& color, QWidget* parent)
    : QWidget(parent)
{
    const AppTheme& theme = AppTheme::dark();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    auto* labelText = new EHText(label, theme.text.labelMedium);
    labelText->setObjectName(QStringLiteral("barLabel"));
    labelText->setWordWrap(false);
    // The stretch gives the label all spare width, which pushes the value to the right edge.
    top->addWidget(labelText, 1);
    m_value = new EHText(QString(), theme.text.labelLarge.withWeight(700));
    m_value->setObjectName(QStringLiteral("barValue"));
    m_value->setWordWrap(false);
    top->addWidget(m_value, 0, Qt::AlignRight);
    column->addLayout(top);
    m_track = new Track(color);
    column->addWidget(m_track);
    m_note = new EHText(QString(), theme.text.bodyMedium.withSize(12));
    m_note->setObjectName(QStringLiteral("barNote"));
    m_note->hide();
    column->addWidget(m_note);
    // One progress bar for assistive tools: its label as the name, the shown value as the value.
    EHAccessible::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(label);
}

void LabeledProgressBar::setValue(const QString& valueText, qreal fraction)
{
    m_value->setText(valueText);
    // The limited number is what fraction() returns later, so 1.2 reads back as 1.
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_track->setFraction(m_fraction);
    // Assistive tools get a percentage: 0.35 is passed as 35 on a scale of 0 to 100.
    EHAccessible::setValue(this, valueText, m_fraction * 100, 0, 100);
}

void LabeledProgressBar::setNote(const QString& note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

QString LabeledProgressBar::valueText() const
{
    return m_value->text();
}

QString LabeledProgressBar::note() const
{
    return m_note->text();
}

bool LabeledProgressBar::hasNote() const
{
    // Reads the note's own hidden flag, so the answer does not depend on the bar being on screen.
    return !m_note->isHidden();
}
