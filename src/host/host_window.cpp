#include "host/host_window.h"

#include "app/emberhall_app.h"

HostWindow::HostWindow(AppScope& scope, QWidget* parent)
    : QMainWindow(parent)
    , m_root(new EmberhallApp(scope, this))
{
    setWindowTitle(EmberhallApp::title);
    setCentralWidget(m_root);
    // Qt works in logical units and scales to the monitor itself; the size is the content area.
    resize(size);
    move(origin);
}
