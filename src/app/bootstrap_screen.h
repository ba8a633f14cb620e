#pragma once

#include <QWidget>

class AppScope;

// What the window shows while the stored session is restored at start-up: the shell frame with a
// centred indeterminate progress indicator; no text and no controls.
class BootstrapScreen : public QWidget {
    Q_OBJECT
public:
    explicit BootstrapScreen(AppScope& scope, QWidget* parent = nullptr);
};
