/*
 * Asks for the next game's date and then its time in two dialogs, and joins the answers into one
 * local date-time. showNextGamePicker reads the clock once, derives the starting values and the
 * selectable range from it, and awaits each dialog through the navigator. Each dialog answers with
 * a QDate or QTime in a QVariant, or an empty QVariant when cancelled, and the coroutine tells
 * these apart by type.
 */
#include "features/campaigns/presentation/next_game_picker.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "shared/ui/eh_text_link.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLocale>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The calendar refuses days outside its range but draws them like any other; they are greyed as the
// days of the neighbouring months are, so a click that does nothing is not a surprise. A page shows
// at most six weeks, so only the days that can share a page with a selectable one need a format.
void greyOutsideRange(QCalendarWidget* calendar, const QDate& first, const QDate& last)
{
    QTextCharFormat outside;
    outside.setForeground(calendar->palette().brush(QPalette::Disabled, QPalette::Text));
    // With 15 May as the first date this greys 24 April to 14 May: the earlier days of its month
    // and the week before the 1st.
    const QDate before(first.year(), first.month(), 1);
    for (QDate day = before.addDays(-7); day < first; day = day.addDays(1)) {
        calendar->setDateTextFormat(day, outside);
    }
    // With 1 January as the last date this greys 2 January to 14 February. Six weeks are 42 days
    // and the shortest month has 28, so at most 14 days of the following month share its page.
    const QDate after = QDate(last.year(), last.month(), 1).addMonths(1);
    for (QDate day = last.addDays(1); day < after.addDays(14); day = day.addDays(1)) {
        calendar->setDateTextFormat(day, outside);
    }
}

} // namespace

NextGameDateDialog::NextGameDateDialog(const QDate& initial, const QDate& first, const QDate& last, QWidget* parent)
    : LobbyDialogFrame(QStringLiteral("Дата игры"), parent)
{
    setObjectName(QStringLiteral("nextGameDateDialog"));
    m_calendar = new QCalendarWidget();
    m_calendar->setObjectName(QStringLiteral("nextGameCalendar"));
    m_calendar->setAccessibleName(QStringLiteral("Дата следующей игры"));
    // The day grid is what takes the focus: a screen reader names it after the calendar.
    for (QAbstractItemView* grid : m_calendar->findChildren<QAbstractItemView*>()) {
        grid->setAccessibleName(QStringLiteral("Дата следующей игры"));
    }
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The range is set before the selection, so the initial date is chosen under these limits
    // instead of being moved by them afterwards.
    m_calendar->setDateRange(first, last);
    greyOutsideRange(m_calendar, first, last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setMinimumSize(360, 260);
    contentLayout()->addWidget(m_calendar);
    // Enter or a double click on a day answers at once; merely selecting a day leaves the dialog
    // open.
    connect(m_calendar, &QCalendarWidget::activated, this, [this] { choose(); });

    auto* cancel = new EHTextLink(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("nextGameDateCancel"));
    cancel->setAction(this, [this] { finishWith(QVariant()); });
    auto* pick = new EHTextLink(QStringLiteral("Выбрать"));
    pick->setObjectName(QStringLiteral("nextGameDateChoose"));
    pick->setAction(this, [this] { choose(); });
    actionsLayout()->addWidget(cancel);
    actionsLayout()->addWidget(pick);
}

void NextGameDateDialog::choose()
{
    finishWith(QVariant(m_calendar->selectedDate()));
}

NextGameTimeDialog::NextGameTimeDialog(const QTime& initial, QWidget* parent)
    : LobbyDialogFrame(QStringLiteral("Время игры"), parent)
{
    setObjectName(QStringLiteral("nextGameTimeDialog"));
    const AppTheme& theme = AppTheme::dark();
    // Seconds are dropped because the HH:mm format would hide them while time() still returned
    // them: 18:30:45 starts as 18:30:00.
    m_time = new QTimeEdit(QTime(initial.hour(), initial.minute()));
    m_time->setObjectName(QStringLiteral("nextGameTime"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setFont(theme.text.headlineMedium.font());
    m_time->setAlignment(Qt::AlignCenter);
    m_time->setMinimumHeight(64);
    contentLayout()->addWidget(m_time);

    auto* cancel = new EHTextLink(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("nextGameTimeCancel"));
    cancel->setAction(this, [this] { finishWith(QVariant()); });
    auto* pick = new EHTextLink(QStringLiteral("Выбрать"));
    pick->setObjectName(QStringLiteral("nextGameTimeChoose"));
    pick->setAction(this, [this] { choose(); });
    actionsLayout()->addWidget(cancel);
    actionsLayout()->addWidget(pick);
}

void NextGameTimeDialog::choose()
{
    finishWith(QVariant(m_time->time()));
}

// A game exactly at `now` no longer counts as ahead. Missing, invalid and past values all fall
// back to 86400 seconds, one day, from now: 14 May 19:20 gives 15 May 19:20.
QDateTime NextGamePicker::initialDateTime(const std::optional<QDateTime>& nextGame, const QDateTime& now)
{
    if (nextGame && nextGame->isValid() && *nextGame > now) {
        return nextGame->toLocalTime();
    }
    return now.toLocalTime().addSecs(86400);
}

// The reach depends on the day of the year: from 1 January 2025 the last date is five years away,
// from 31 December 2025 four years and a day, both being 1 January 2030.
QDate NextGamePicker::lastDate(const QDateTime& now)
{
    return QDate(now.toLocalTime().date().year() + 5, 1, 1);
}

QCoro::Task<std::optional<QDateTime>> showNextGamePicker(QPointer<QWidget> context, std::optional<QDateTime> nextGame)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    // One reading serves the starting value and both ends of the range, so they agree even when
    // midnight passes while they are worked out.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime initial = NextGamePicker::initialDateTime(nextGame, now);
    auto* dateDialog = new NextGameDateDialog(initial.date(), now.date(), NextGamePicker::lastDate(now));
    QCoro::Task<QVariant> datePicked = navigator->showDialog(dateDialog);
    const QVariant date = co_await std::move(datePicked);
    // The context may have been destroyed while the date dialog was open, so it is checked again
    // before it is used for the second one.
    if (date.typeId() != QMetaType::QDate || !context) {
        co_return std::nullopt;
    }
    // The navigator is looked up anew, since the pointer from before the wait may no longer be
    // valid.
    navigator = Navigator::of(context);
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    // The time starts from the same initial value whichever date was picked; the two answers are
    // not checked against `now` together.
    QCoro::Task<QVariant> timePicked = navigator->showDialog(new NextGameTimeDialog(initial.time()));
    const QVariant time = co_await std::move(timePicked);
    // The context is not needed after this point, so only the answer's type is checked.
    if (time.typeId() != QMetaType::QTime) {
        co_return std::nullopt;
    }
    const QTime chosen = time.toTime();
    co_return QDateTime(date.toDate(), QTime(chosen.hour(), chosen.minute()), Qt::LocalTime);
}
