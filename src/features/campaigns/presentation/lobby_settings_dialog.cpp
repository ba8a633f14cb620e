/*
 * Collects a lobby's name, description and Telegram chat and topic, and hands them back once they
 * pass the checks. showLobbySettingsDialog opens the dialog through the navigator and waits for
 * its answer. The dialog fills its fields from an existing lobby, if given one, and save() sends
 * the raw texts through validate(), which yields either settings or a message. Settings travel
 * back inside a QVariant, while cancelling answers with an empty one, which the waiting coroutine
 * turns into no value. The description field looks after its own length and height as its text and
 * width change.
 */
#include "features/campaigns/presentation/lobby_settings_dialog.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Writes the colour with its alpha, which QColor::name() leaves out by default: white at alpha 36
// becomes "rgba(255,255,255,36)".
QString rgba(QColor color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// A decimal integer with an optional sign, or nothing.
std::optional<qint64> parseInteger(const QString& text)
{
    // The pattern is stricter than toLongLong, which would also accept surrounding whitespace. It
    // is static so that it is built once.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Matching digits may still not fit: "9223372036854775808" is one past the largest qint64, so
    // ok is false and the text counts as no number.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// An absent number becomes an empty text, which validate() reads as absent again, so an untouched
// field keeps its meaning.
QString numberText(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

constexpr int minimumLines = 2;
constexpr int maximumLines = 5;
// The style's padding, the document's margins, the border, and room for the editor's own rounding.
constexpr int verticalPadding = 2 * 8 + 2 * 4 + 2 + 4;

} // namespace

LobbyDescriptionField::LobbyDescriptionField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    const AppTheme& theme = AppTheme::dark();
    const EHTextFieldStyle& style = theme.textField;
    // Tab moves on to the next field instead of typing a tab character into the description.
    setTabChangesFocus(true);
    setFont(style.text.font());
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 20px; padding: 8px 12px; selection-background-color: %4; }"
                                 "QPlainTextEdit:focus { border: 1px solid %5; }")
                      .arg(rgba(style.fill), theme.palette.lightText.name(), rgba(style.outline), rgba(style.selection),
                           rgba(style.focusedOutline)));
    // The height comes from fitHeight() alone; the fixed policy keeps the layout from stretching
    // the field.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Описание"));
    // The thin faint bar of the program's scroll areas; the field keeps its own fill and outline.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 10px 4px 10px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 36); border-radius: 3px; min-height: 20px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Cutting comes first, so that the height is measured on the text that stays.
        // limitLength() replaces the text with signals blocked, so this handler does not run again
        // for the cut and has to fit the height itself.
        limitLength();
        fitHeight();
    });
    fitHeight();
}

// Fitting the height can bring another resize event; at an unchanged width the line count is the
// same, so the height settles.
void LobbyDescriptionField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width rewraps the text.
    fitHeight();
}

int LobbyDescriptionField::wrappedLineCount() const
{
    // Measured here rather than asked of the editor, which lays out only the blocks in view.
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * document()->documentMargin());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font());
        // The document's own text option carries the wrap mode, so lines break here by the same
        // rule as in the editor.
        layout.setTextOption(document()->defaultTextOption());
        layout.beginLayout();
        int blockLines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++blockLines;
        }
        layout.endLayout();
        // An empty block still takes up a line: "a", a blank line and "b" count as three.
        lines += std::max(blockLines, 1);
    }
    return lines;
}

// The limit counts UTF-16 units, as QString::size() does; a text of exactly 2000 is left alone.
void LobbyDescriptionField::limitLength()
{
    const QString text = toPlainText();
    if (text.size() <= maximumLength) {
        return;
    }
    // Without the blocker setPlainText() would emit textChanged and re-enter the handler that
    // called this.
    const QSignalBlocker blocker(this);
    setPlainText(text.left(maximumLength));
    // setPlainText() leaves the cursor at the start, so typing or pasting past the limit would
    // otherwise throw the user back to the top.
    moveCursor(QTextCursor::End);
}

// Turns the wrapped line count into a fixed height. With a line spacing of 18.4, three lines need
// 55.2, rounded up to 56, plus 30 of padding: 86. One line is sized as two and nine lines as five.
void LobbyDescriptionField::fitHeight()
{
    const int wrapped = wrappedLineCount();
    const int lines = std::clamp(wrapped, minimumLines, maximumLines);
    const QFontMetricsF metrics(font());
    setFixedHeight(int(std::ceil(metrics.lineSpacing() * lines)) + verticalPadding);
    // Up to five lines the whole text is in view; the bar comes only for more.
    setVerticalScrollBarPolicy(wrapped > maximumLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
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

    // The area has no floating label of its own: its name stands above it, in the label's style.
    auto* descriptionLabel = new EHText(QStringLiteral("Описание"), theme.textField.floatingLabel);
    descriptionLabel->setObjectName(QStringLiteral("lobbyDescriptionLabel"));
    m_description = new LobbyDescriptionField();
    m_description->setObjectName(QStringLiteral("lobbyDescriptionField"));
    auto* description = new QVBoxLayout();
    description->setSpacing(4);
    description->setContentsMargins(0, 0, 0, 0);
    description->addWidget(descriptionLabel);
    description->addWidget(m_description);
    contentLayout()->addLayout(description);

    m_chat = new EHTextField(QStringLiteral("ID Telegram-чата"));
    m_chat->setObjectName(QStringLiteral("lobbyChatField"));
    m_chat->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    contentLayout()->addWidget(m_chat);

    m_topic = new EHTextField(QStringLiteral("ID топика Telegram"));
    m_topic->setObjectName(QStringLiteral("lobbyTopicField"));
    m_topic->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    contentLayout()->addWidget(m_topic);

    m_message = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.error));
    m_message->setObjectName(QStringLiteral("lobbySettingsMessage"));
    m_message->hide();
    contentLayout()->addWidget(m_message);

    // A hint shows only while its field has focus: at rest the field's label sits where the hint would.
    m_hints.insert(m_chat, QStringLiteral("Например, -1001234567890"));
    m_hints.insert(m_topic, QStringLiteral("Оставьте пустым для отправки в общий чат"));
    m_chat->installEventFilter(this);
    m_topic->installEventFilter(this);

    // Filling the description goes through its textChanged handler, so a stored text over the
    // limit is cut here too, and the field already has its fitted height before the dialog shows.
    if (lobby) {
        m_name->setText(lobby->summary.name);
        m_description->setPlainText(lobby->description.value_or(QString()));
        m_chat->setText(numberText(lobby->telegramChatId));
        m_topic->setText(numberText(lobby->telegramTopicId));
    }

    auto* cancel = new EHTextLink(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("lobbySettingsCancel"));
    // The empty QVariant stands for "cancelled"; it fails the type check in
    // showLobbySettingsDialog.
    cancel->setAction(this, [this] { finishWith(QVariant()); });
    auto* save = new EHTextLink(QStringLiteral("Сохранить"));
    save->setObjectName(QStringLiteral("lobbySettingsSave"));
    save->setAction(this, [this] { this->save(); });
    actionsLayout()->addWidget(cancel);
    actionsLayout()->addWidget(save);
}

// Watches the focus of the two fields that have hints and passes the event on to the base class,
// whose result decides whether it is consumed.
bool LobbySettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* field = qobject_cast<EHTextField*>(watched); field && m_hints.contains(field)) {
        if (event->type() == QEvent::FocusIn) {
            field->setPlaceholderText(m_hints.value(field));
        } else if (event->type() == QEvent::FocusOut) {
            field->setPlaceholderText(QString());
        }
    }
    return LobbyDialogFrame::eventFilter(watched, event);
}

void LobbySettingsDialog::showEvent(QShowEvent* event)
{
    LobbyDialogFrame::showEvent(event);
    // Focus is asked for once control is back in the event loop, after the show event has been
    // handled. With m_name as the timer's context the call is dropped if the field is destroyed
    // first.
    QTimer::singleShot(0, m_name, [field = m_name] { field->setFocus(Qt::OtherFocusReason); });
}

// Checks run in the order of the fields and stop at the first failure, so one message shows at a
// time. Surrounding whitespace is trimmed before any check, which makes a name of spaces count as
// empty.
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
    // An empty chat is allowed and stays unset; only a text that does not parse is an error.
    // Negative values pass, as in "-1001234567890".
    const std::optional<qint64> chat = chatText.isEmpty() ? std::nullopt : parseInteger(chatText);
    if (!chatText.isEmpty() && !chat) {
        return QStringLiteral("ID Telegram-чата должен быть числом.");
    }
    // The topic has to be above zero as well: "+7" gives 7, while "0" and "-5" are refused.
    const std::optional<qint64> topic = topicText.isEmpty() ? std::nullopt : parseInteger(topicText);
    if (!topicText.isEmpty() && (!topic || *topic <= 0)) {
        return QStringLiteral("ID топика Telegram должен быть положительным числом.");
    }
    // A topic needs a chat to belong to: topic "12" with an empty chat field fails here, although
    // each text is fine by itself.
    if (topic && !chat) {
        return QStringLiteral("Для топика необходимо указать ID Telegram-чата.");
    }
    LobbySettingsInput input;
    input.name = trimmedName;
    // A description of nothing but whitespace is not assigned, so the input keeps its default for
    // it.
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
    // A later failed attempt overwrites the message of the one before. It needs no hiding on
    // success, since the dialog then closes.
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
    // A context that is already gone or has no navigator gives the same result as cancelling, so
    // callers cannot tell these apart.
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new LobbySettingsDialog(lobby);
    QCoro::Task<QVariant> answered = navigator->showDialog(dialog);
    const QVariant answer = co_await std::move(answered);
    // The exact type is compared too, since canConvert() by itself would also accept types that
    // merely convert to the settings.
    if (!answer.canConvert<LobbySettingsInput>() || answer.typeId() != qMetaTypeId<LobbySettingsInput>()) {
        co_return std::nullopt;
    }
    co_return answer.value<LobbySettingsInput>();
}
