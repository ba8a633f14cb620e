#pragma once

#include <QString>

class EHButton;
class QWidget;

// The ghost "Назад" button with the back arrow that screens show beside their own actions. Its
// action is the caller's.
[[nodiscard]] EHButton* makeBackButton(const QString& objectName);
// The same, going back from `screen`: pops the navigator the screen stands on.
[[nodiscard]] EHButton* makeBackButton(QWidget* screen, const QString& objectName);
