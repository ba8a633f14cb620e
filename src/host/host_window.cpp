#include "host/host_window.h"

#include "app/emberhall_app.h"
#include "host/app_icon.h"

#ifdef Q_OS_WIN
#include "host/win32/win32_title_bar.h"
#endif

HostWindow::HostWindow(AppScope& scope, QWidget* parent)
    : QMainWindow(parent)
    , m_root(new EmberhallApp(scope, this))
{
    setWindowTitle(EmberhallApp::title);
    setWindowIcon(AppIcon::icon());
    setCentralWidget(m_root);
    // Qt works in logical units and scales to the monitor itself; the size is the content area.
    resize(size);
    move(origin);
#ifdef Q_OS_WIN
    // The title bar's colour is set on the native window before it is first shown, so that it never
    // flashes light on a dark desktop.
    win32::applyTitleBarTheme(reinterpret_cast<void*>(winId()));
#endif
}

#ifdef Q_OS_WIN
bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (eventType == "windows_generic_MSG" && win32::isThemeChange(message)) {
        win32::applyTitleBarTheme(reinterpret_cast<void*>(winId()));
    }
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif
