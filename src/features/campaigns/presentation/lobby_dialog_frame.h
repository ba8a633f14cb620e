#pragma once

#include <QDialog>
#include <QVariant>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The surface of the lobby dialogs: the opaque card colour with a faint primary outline (as the
// confirmation dialog), a title, the dialog's own content, and a row of actions at the bottom right.
// A dialog answers through `finishWith`, which closes it with a value for whoever awaits it.
class LobbyDialogFrame : public QDialog {
    Q_OBJECT
public:
    explicit LobbyDialogFrame(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* contentLayout() const { return m_content; }
    [[nodiscard]] QHBoxLayout* actionsLayout() const { return m_actions; }
    [[nodiscard]] QLabel* titleLabel() const { return m_title; }

    // Closes the dialog with `value` as its answer (nothing when invalid).
    void finishWith(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QVBoxLayout* m_content;
    QHBoxLayout* m_actions;
};
