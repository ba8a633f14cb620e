#pragma once

#include "app/navigation/navigator.h"

#include <QPointer>

// A handle that reaches the one navigator of the window from code without a widget of its own.
class NavigatorKey {
public:
    [[nodiscard]] Navigator* currentNavigator() const { return m_navigator; }
    void attach(Navigator* navigator) { m_navigator = navigator; }

private:
    QPointer<Navigator> m_navigator;
};
