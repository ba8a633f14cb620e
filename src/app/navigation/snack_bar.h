#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>

class QLabel;

// The transient message at the bottom of the window. A new message replaces the one shown and
// restarts the time it stays.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    explicit SnackBar(QWidget* parent);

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
    QTimer m_timer;
};
