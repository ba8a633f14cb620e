#pragma once

#include <QWidget>

#include <functional>

class EHButton;
class EHText;

// The failed load of a sheet: a centred glass card with the title, the failure's text, "Повторить"
// (reloads) and "Назад" (back to the roster).
class SheetErrorView : public QWidget {
    Q_OBJECT
public:
    SheetErrorView(std::function<void()> onRetry, std::function<void()> onBack, QWidget* parent = nullptr);

    void setErrorText(const QString& text);
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] EHButton* retryButton() const { return m_retry; }
    [[nodiscard]] EHButton* backButton() const { return m_back; }

private:
    EHText* m_text;
    EHButton* m_retry;
    EHButton* m_back;
};
