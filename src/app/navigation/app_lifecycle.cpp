/*
 * Reduces the application's state changes to one signal by remembering whether it has ever been
 * active and whether it has left that state since.
 */
#include "app/navigation/app_lifecycle.h"

#include <QGuiApplication>

AppLifecycle::AppLifecycle(QObject* parent)
    : AppLifecycle(QGuiApplication::applicationState(), parent)
{
}

AppLifecycle::AppLifecycle(Qt::ApplicationState initial, QObject* parent)
    : QObject(parent)
    , m_state(initial)
    , m_wasActive(initial == Qt::ApplicationActive)
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::handleStateChange);
    }
}

void AppLifecycle::handleStateChange(Qt::ApplicationState state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    if (state != Qt::ApplicationActive) {
        // Active, inactive, hidden, active: both steps away set the flag, and the return emits
        // once. After an inactive start m_wasActive is still false.
        m_away = m_wasActive;
        return;
    }
    m_wasActive = true;
    if (m_away) {
        m_away = false;
        Q_EMIT resumed();
    }
}
