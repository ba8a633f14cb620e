#pragma once

#include "features/campaigns/presentation/lobby_dialog_frame.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <optional>

class QCalendarWidget;
class QTimeEdit;

// A calendar between a first and a last selectable date; "Выбрать" answers the selected date.
class NextGameDateDialog : public LobbyDialogFrame {
    Q_OBJECT
public:
    NextGameDateDialog(const QDate& initial, const QDate& first, const QDate& last, QWidget* parent = nullptr);

    [[nodiscard]] QCalendarWidget* calendar() const { return m_calendar; }
    void choose();

private:
    QCalendarWidget* m_calendar;
};

// Hours and minutes; "Выбрать" answers the time.
class NextGameTimeDialog : public LobbyDialogFrame {
    Q_OBJECT
public:
    explicit NextGameTimeDialog(const QTime& initial, QWidget* parent = nullptr);

    [[nodiscard]] QTimeEdit* timeEdit() const { return m_time; }
    void choose();

private:
    QTimeEdit* m_time;
};

struct NextGamePicker {
    // Where the pickers start: the lobby's next game in local time while it is still ahead of `now`,
    // else this time tomorrow.
    [[nodiscard]] static QDateTime initialDateTime(const std::optional<QDateTime>& nextGame, const QDateTime& now);
    // 1 January five years after the year of `now`.
    [[nodiscard]] static QDate lastDate(const QDateTime& now);
};

// A date, then a time: the local date-time chosen (seconds zero), or nothing when either picker was
// cancelled or `context` went away in between.
QCoro::Task<std::optional<QDateTime>> showNextGamePicker(QPointer<QWidget> context, std::optional<QDateTime> nextGame);
