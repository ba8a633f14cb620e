#pragma once

#include <QMainWindow>

class AppScope;
class EmberhallApp;

// The program's one top-level window: "Emberhall", 1280 × 720 logical units at (10, 10), with the
// root screen filling it.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QPoint origin{10, 10};
    static constexpr QSize size{1280, 720};

    explicit HostWindow(AppScope& scope, QWidget* parent = nullptr);

    [[nodiscard]] EmberhallApp& root() const { return *m_root; }

private:
    EmberhallApp* m_root;
};
