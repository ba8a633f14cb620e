#pragma once

#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;
class TransientClock;

// The transient message at the bottom of the window. A new message replaces the one shown and
// restarts the time it stays, counted on the given clock.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    explicit SnackBar(QWidget* parent);
    ~SnackBar() override;

    // The clock that counts how long a message stays (Qt's timers unless set); it must outlive the
    // bar. Null goes back to Qt's timers.
    void setClock(TransientClock* clock);

    void showMessage(const QString& text, std::chrono::milliseconds duration = defaultDuration);
    void dismiss();
    // The message on screen; empty when none is shown.
    [[nodiscard]] QString text() const;

    // Lays the bar along the lower edge of its parent.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
    TransientClock* m_clock;
    // The pending dismissal of the shown message: deleting it cancels that dismissal.
    std::unique_ptr<QObject> m_stay;
};
