#include "features/campaigns/presentation/lobby_settings_dialog.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString rgba(QColor color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// A decimal integer with an optional sign, or nothing.
std::optional<qint64> parseInteger(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString numberText(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

constexpr int minimumLines = 2;
constexpr int maximumLines = 5;
constexpr int verticalPadding = 2 * 8 + 2 * 4 + 2;

} // namespace

LobbyDescriptionField::LobbyDescriptionField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    const AppTheme& theme = AppTheme::dark();
    const EHTextFieldStyle& style = theme.textField;
    setTabChangesFocus(true);
    setFont(style.text.font());
    setPlaceholderText(QStringLiteral("Описание"));
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 20px; padding: 8px 12px; selection-background-color: %4; }"
                                 "QPlainTextEdit:focus { border: 1px solid %5; }")
                      .arg(rgba(style.fill), theme.palette.lightText.name(), rgba(style.outline), rgba(style.selection),
                           rgba(style.focusedOutline)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Описание"));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        limitLength();
        fitHeight();
    });
    fitHeight();
}

void LobbyDescriptionField::limitLength()
{
    const QString text = toPlainText();
    if (text.size() <= maximumLength) {
        return;
    }
    const QSignalBlocker blocker(this);
    setPlainText(text.left(maximumLength));
    moveCursor(QTextCursor::End);
}

void LobbyDescriptionField::fitHeight()
{
    // Wrapped lines count as lines: the field grows with what the user sees.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        lines += block.layout() != nullptr && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    }
    lines = std::clamp(lines, minimumLines, maximumLines);
    const QFontMetricsF metrics(font());
    setFixedHeight(int(metrics.lineSpacing() * lines + verticalPadding));
}

LobbySettingsDialog::LobbySettingsDialog(const std::optional<LobbyDetail>& lobby, QWidget* parent)
    : LobbyDialogFrame(lobby ? QStringLiteral("Настройки лобби") : QStringLiteral("Новое лобби"), parent)
{
    setObjectName(QStringLiteral("lobbySettingsDialog"));
    setMinimumWidth(440);
    setMaximumWidth(560);
    const AppTheme& theme = AppTheme::dark();

    m_name = new EHTextField(QStringLiteral("Название"));
    m_name->setObjectName(QStringLiteral("lobbyNameField"));
    m_name->setMaxLength(255);
    contentLayout()->addWidget(m_name);

    m_description = new LobbyDescriptionField();
    m_description->setObjectName(QStringLiteral("lobbyDescriptionField"));
    contentLayout()->addWidget(m_description);

    m_chat = new EHTextField(QStringLiteral("ID Telegram-чата"));
    m_chat->setObjectName(QStringLiteral("lobbyChatField"));
    m_chat->setPlaceholderText(QStringLiteral("Например, -1001234567890"));
    m_chat->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    contentLayout()->addWidget(m_chat);

    m_topic = new EHTextField(QStringLiteral("ID топика Telegram"));
    m_topic->setObjectName(QStringLiteral("lobbyTopicField"));
    m_topic->setPlaceholderText(QStringLiteral("Оставьте пустым для отправки в общий чат"));
    m_topic->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    contentLayout()->addWidget(m_topic);

    m_message = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.error));
    m_message->setObjectName(QStringLiteral("lobbySettingsMessage"));
    m_message->hide();
    contentLayout()->addWidget(m_message);

    if (lobby) {
        m_name->setText(lobby->summary.name);
        m_description->setPlainText(lobby->description.value_or(QString()));
        m_chat->setText(numberText(lobby->telegramChatId));
        m_topic->setText(numberText(lobby->telegramTopicId));
    }

    auto* cancel = new EHTextLink(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("lobbySettingsCancel"));
    cancel->setAction(this, [this] { finishWith(QVariant()); });
    auto* save = new EHTextLink(QStringLiteral("Сохранить"));
    save->setObjectName(QStringLiteral("lobbySettingsSave"));
    save->setAction(this, [this] { this->save(); });
    actionsLayout()->addWidget(cancel);
    actionsLayout()->addWidget(save);
}

void LobbySettingsDialog::showEvent(QShowEvent* event)
{
    LobbyDialogFrame::showEvent(event);
    QTimer::singleShot(0, m_name, [field = m_name] { field->setFocus(Qt::OtherFocusReason); });
}

std::variant<LobbySettingsInput, QString> LobbySettingsDialog::validate(const QString& name, const QString& description,
                                                                        const QString& chatId, const QString& topicId)
{
    const QString trimmedName = name.trimmed();
    const QString trimmedDescription = description.trimmed();
    const QString chatText = chatId.trimmed();
    const QString topicText = topicId.trimmed();
    if (trimmedName.isEmpty()) {
        return QStringLiteral("Введите название лобби.");
    }
    const std::optional<qint64> chat = chatText.isEmpty() ? std::nullopt : parseInteger(chatText);
    if (!chatText.isEmpty() && !chat) {
        return QStringLiteral("ID Telegram-чата должен быть числом.");
    }
    const std::optional<qint64> topic = topicText.isEmpty() ? std::nullopt : parseInteger(topicText);
    if (!topicText.isEmpty() && (!topic || *topic <= 0)) {
        return QStringLiteral("ID топика Telegram должен быть положительным числом.");
    }
    if (topic && !chat) {
        return QStringLiteral("Для топика необходимо указать ID Telegram-чата.");
    }
    LobbySettingsInput input;
    input.name = trimmedName;
    if (!trimmedDescription.isEmpty()) {
        input.description = trimmedDescription;
    }
    input.telegramChatId = chat;
    input.telegramTopicId = topic;
    return input;
}

void LobbySettingsDialog::save()
{
    const auto checked = validate(m_name->text(), m_description->toPlainText(), m_chat->text(), m_topic->text());
    if (const QString* message = std::get_if<QString>(&checked)) {
        m_message->setText(*message);
        m_message->show();
        return;
    }
    finishWith(QVariant::fromValue(std::get<LobbySettingsInput>(checked)));
}

QCoro::Task<std::optional<LobbySettingsInput>> showLobbySettingsDialog(QPointer<QWidget> context,
                                                                       std::optional<LobbyDetail> lobby)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new LobbySettingsDialog(lobby);
    QCoro::Task<QVariant> answered = navigator->showDialog(dialog);
    const QVariant answer = co_await std::move(answered);
    if (!answer.canConvert<LobbySettingsInput>() || answer.typeId() != qMetaTypeId<LobbySettingsInput>()) {
        co_return std::nullopt;
    }
    co_return answer.value<LobbySettingsInput>();
}
