#pragma once

#include <QDialog>

class EHTextLink;

// The yes/no question of the screens: a title, a message, "Отмена" (no) and a confirming action
// ("Подтвердить" unless the screen names another). Accepting answers yes; anything else answers no.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel, QWidget* parent = nullptr);

    [[nodiscard]] EHTextLink* cancelButton() const { return m_cancel; }
    [[nodiscard]] EHTextLink* confirmButton() const { return m_confirm; }

    static constexpr int maximumWidth = 560;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EHTextLink* m_cancel;
    EHTextLink* m_confirm;
};
