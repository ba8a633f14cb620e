#pragma once

#include <QWidget>

class AppLogController;

// What the window shows while the stored session is restored at start-up: the shell frame with a
// centred indeterminate progress indicator; no text and no controls.
class BootstrapScreen : public QWidget {
    Q_OBJECT
public:
    // `log` feeds the background.
    explicit BootstrapScreen(AppLogController& log, QWidget* parent = nullptr);
};
