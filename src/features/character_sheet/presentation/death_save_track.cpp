/*
 * Builds a row of numbered marks under a title and a count, and redraws them from a single number.
 * The widget never changes its own count: a tap only computes the wanted count and passes it to
 * the callback, and the marks move once the owner calls setCount with the outcome.
 */
#include "features/character_sheet/presentation/death_save_track.h"

#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/sheet_mark_button.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

DeathSaveTrack::DeathSaveTrack(const QString& name, const QString& title, const QColor& color,
                               std::function<void(qint64)> onCount, QWidget* parent)
    : QWidget(parent)
    , m_onCount(std::move(onCount))
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* head = new QHBoxLayout();
    auto* titleText = new EHText(title, theme.text.labelLarge.withColor(color));
    titleText->setWordWrap(false);
    head->addWidget(titleText, 1);
    m_countText = new EHText(QStringLiteral("0"), theme.text.titleLarge.withColor(color));
    m_countText->setObjectName(QStringLiteral("deathSaveCount"));
    m_countText->setWordWrap(false);
    head->addWidget(m_countText);
    // Adding the row to the column, which is already installed on this widget, is what gives the
    // two parentless texts their parent and owner.
    column->addLayout(head);
    auto* marks = new QHBoxLayout();
    marks->setSpacing(12);
    for (int n = 1; n <= markCount; ++n) {
        auto* mark = new SheetMarkButton(34, color, CharacterSheetStyle::standard().emptyMark);
        mark->setObjectName(name + QStringLiteral("Mark") + QString::number(n));
        mark->setAccessibleName(title + QLatin1Char(' ') + QString::number(n));
        EHAccessible::setChecked(mark, false);
        mark->setNumber(n);
        // The lambda reads m_count at the time of the tap, so it works from the latest setCount
        // and not from the count at construction.
        mark->setAction([this, n] {
            if (m_onCount) {
                m_onCount(CharacterSheetFormat::toggledCount(m_count, n));
            }
        });
        marks->addWidget(mark);
        m_marks << mark;
    }
    marks->addStretch(1);
    column->addLayout(marks);
    EHAccessible::setRole(this, QAccessible::Grouping);
    setAccessibleName(title);
    EHAccessible::setValue(this, QStringLiteral("0 из %1").arg(markCount), 0, 0, markCount);
}

// Does not call the callback, so answering a tap with setCount cannot loop. The count is not
// clamped: 5 would fill all three marks and still show "5".
void DeathSaveTrack::setCount(qint64 count)
{
    m_count = count;
    m_countText->setText(QString::number(count));
    for (int n = 1; n <= markCount; ++n) {
        m_marks[n - 1]->setOn(count >= n);
        EHAccessible::setChecked(m_marks[n - 1], count >= n);
    }
    EHAccessible::setValue(this, QStringLiteral("%1 из %2").arg(count).arg(markCount), double(count), 0, markCount);
}
