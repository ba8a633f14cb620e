#pragma once

#include "app/app_router.h"

#include <QWidget>

class AppScope;
class Navigator;

// The root screen: the application frame with its one navigator, the shared navigation observer
// and the named routes. Its home page is the bootstrap screen while the session is restored.
class EmberhallApp : public QWidget {
    Q_OBJECT
public:
    static const QString title;

    explicit EmberhallApp(AppScope& scope, QWidget* parent = nullptr);
    ~EmberhallApp() override;

    [[nodiscard]] Navigator& navigator() const { return *m_navigator; }

private:
    AppScope& m_scope;
    AppRouter m_router;
    Navigator* m_navigator;
};
