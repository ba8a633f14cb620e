#pragma once

#include <QMainWindow>

class AppScope;
class EmberhallApp;

// The program's one top-level window: "Emberhall", 1280 × 720 logical units at (10, 10), with the
// root screen filling it and the program's emblem as its icon. On Windows its title bar follows the
// user's choice of light or dark applications, also when that changes while the program runs.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QPoint origin{10, 10};
    static constexpr QSize size{1280, 720};

    explicit HostWindow(AppScope& scope, QWidget* parent = nullptr);

    [[nodiscard]] EmberhallApp& root() const { return *m_root; }

protected:
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    EmberhallApp* m_root;
};
