#pragma once

#include "features/campaigns/domain/lobby_models.h"
#include "features/campaigns/presentation/lobby_dialog_frame.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

class EHText;
class EHTextField;
class EHTextLink;

Q_DECLARE_METATYPE(LobbySettingsInput)

// The lobby's description: two lines high when short, growing with its text up to five lines, then
// scrolling; at most 2000 characters.
class LobbyDescriptionField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maximumLength = 2000;

    explicit LobbyDescriptionField(QWidget* parent = nullptr);

    // Lines the text takes at the current width, wrapped ones included.
    [[nodiscard]] int wrappedLineCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    void limitLength();
};

// The name, description and Telegram announcement target of a new lobby or of one being edited.
// "Сохранить" checks the fields and closes with what they hold; a failed check shows its message under
// the fields and keeps the dialog open.
class LobbySettingsDialog : public LobbyDialogFrame {
    Q_OBJECT
public:
    explicit LobbySettingsDialog(const std::optional<LobbyDetail>& lobby, QWidget* parent = nullptr);

    // The settings the field texts stand for, or the message of the first rule they break.
    [[nodiscard]] static std::variant<LobbySettingsInput, QString>
    validate(const QString& name, const QString& description, const QString& chatId, const QString& topicId);

    [[nodiscard]] EHTextField* nameField() const { return m_name; }
    [[nodiscard]] LobbyDescriptionField* descriptionField() const { return m_description; }
    [[nodiscard]] EHTextField* chatField() const { return m_chat; }
    [[nodiscard]] EHTextField* topicField() const { return m_topic; }
    [[nodiscard]] EHText* messageText() const { return m_message; }

    void save();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<EHTextField*, QString> m_hints;
    EHTextField* m_name;
    LobbyDescriptionField* m_description;
    EHTextField* m_chat;
    EHTextField* m_topic;
    EHText* m_message;
};

// Opens the settings dialog, for a new lobby without `lobby`; the entered settings, or nothing when
// it was cancelled.
QCoro::Task<std::optional<LobbySettingsInput>> showLobbySettingsDialog(QPointer<QWidget> context,
                                                                       std::optional<LobbyDetail> lobby = std::nullopt);
