#pragma once

#include <QObject>

// Follows the application state and announces the return to the foreground: `resumed` is emitted
// when the application becomes active again after it had been active and then inactive, hidden or
// suspended. The first activation at start-up is not a return and emits nothing.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // Starts from the application's current state.
    explicit AppLifecycle(QObject* parent = nullptr);
    // Starts from `initial` (a test's known starting point).
    explicit AppLifecycle(Qt::ApplicationState initial, QObject* parent = nullptr);

    [[nodiscard]] Qt::ApplicationState state() const noexcept { return m_state; }

    // Fed by QGuiApplication::applicationStateChanged; public so that a test can play a state sequence.
    void handleStateChange(Qt::ApplicationState state);

Q_SIGNALS:
    void resumed();

private:
    Qt::ApplicationState m_state;
    bool m_wasActive = false;
    bool m_away = false;
};
