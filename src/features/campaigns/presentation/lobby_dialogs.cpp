/*
 * Provides three lobby dialogs and the coroutines that show them and turn their answers into typed
 * results. Each coroutine finds the navigator from a context widget, shows a new dialog and waits
 * for the QVariant passed to finishWith. The variant's type is the contract between the two
 * halves: an int for a choice, a QString for a typed code, and anything else means no answer.
 * Without a context or a navigator nothing is shown and the coroutine ends at once.
 */
#include "features/campaigns/presentation/lobby_dialogs.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

LobbyChoiceDialog::LobbyChoiceDialog(const QString& title, const QStringList& options, const QString& emptyText,
                                     QWidget* parent)
    : LobbyDialogFrame(title, parent)
{
    setObjectName(QStringLiteral("lobbyChoiceDialog"));
    setMaximumWidth(520);
    const AppTheme& theme = AppTheme::dark();
    if (options.isEmpty()) {
        auto* empty = new EHText(emptyText, theme.text.bodyMedium.withColor(theme.palette.mutedText));
        empty->setObjectName(QStringLiteral("lobbyChoiceEmpty"));
        contentLayout()->addWidget(empty);
    }
    for (qsizetype index = 0; index < options.size(); ++index) {
        auto* option = new EHButton(options.at(index), EHButtonVariant::ghost);
        option->setObjectName(QStringLiteral("lobbyChoiceOption_%1").arg(index));
        option->setExpanded(true);
        // The cast to int is needed: showLobbyChoiceDialog accepts only QMetaType::Int, and a bare
        // qsizetype would be stored as another type on 64-bit builds and read as no answer. The
        // index is captured by value because the loop variable changes and then goes away.
        option->setAction(this, [this, index] { finishWith(QVariant(int(index))); });
        contentLayout()->addWidget(option);
    }
}

InvitationCodeEntryDialog::InvitationCodeEntryDialog(QWidget* parent)
    : LobbyDialogFrame(QStringLiteral("Приглашение в лобби"), parent)
{
    setObjectName(QStringLiteral("invitationEntryDialog"));
    // Replaces the minimum of 320 set by the frame's constructor, which has already run.
    setMinimumWidth(400);
    setMaximumWidth(520);
    m_field = new EHTextField(QStringLiteral("Код приглашения"));
    m_field->setObjectName(QStringLiteral("invitationCodeField"));
    contentLayout()->addWidget(m_field);

    auto* cancel = new EHTextLink(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("invitationEntryCancel"));
    // An invalid variant marks cancelling, which keeps it distinct from accepting an empty field.
    cancel->setAction(this, [this] { finishWith(QVariant()); });
    auto* accept = new EHTextLink(QStringLiteral("Принять"));
    accept->setObjectName(QStringLiteral("invitationEntryAccept"));
    accept->setAction(this, [this] { finishWith(QVariant(m_field->text().trimmed())); });
    // Enter gives the same answer as the accept link, so a change to one must be made to both. For
    // example, "  AB12 " is answered as "AB12".
    connect(m_field, &QLineEdit::returnPressed, this, [this] { finishWith(QVariant(m_field->text().trimmed())); });
    actionsLayout()->addWidget(cancel);
    actionsLayout()->addWidget(accept);
}

// The zero timer runs after the current event is handled. Its context object is the field, so the
// call is dropped if the field is destroyed first.
void InvitationCodeEntryDialog::showEvent(QShowEvent* event)
{
    LobbyDialogFrame::showEvent(event);
    // Focused at once, once the overlay has placed the dialog.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

InvitationCodeDialog::InvitationCodeDialog(const QString& token, QWidget* parent)
    : LobbyDialogFrame(QStringLiteral("Код приглашения"), parent)
{
    setObjectName(QStringLiteral("invitationCodeDialog"));
    setMaximumWidth(560);
    const AppTheme& theme = AppTheme::dark();
    auto* code = new QLabel(token);
    code->setObjectName(QStringLiteral("invitationCodeText"));
    code->setTextFormat(Qt::PlainText);
    code->setWordWrap(true);
    // Lets the user select and copy the code by hand as well, without closing the dialog.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code->setFont(theme.text.bodyLarge.font());
    QPalette palette = code->palette();
    palette.setColor(QPalette::WindowText, theme.palette.lightText);
    code->setPalette(palette);
    contentLayout()->addWidget(code);

    auto* copy = new EHButton(QStringLiteral("Скопировать"), EHButtonVariant::primary);
    copy->setObjectName(QStringLiteral("invitationCodeCopy"));
    copy->setIconName(QStringLiteral("content_copy"));
    // The token is captured by value, as the constructor's reference may be gone by the time of
    // the click. The clipboard is set before the dialog closes.
    copy->setAction(this, [this, token] {
        QGuiApplication::clipboard()->setText(token);
        finishWith(QVariant(true));
    });
    actionsLayout()->addWidget(copy);
}

// The parameters are taken by value so that they live in the coroutine's own frame, not in the
// caller's. The QPointer turns null if the widget has been deleted, which the first check handles.
QCoro::Task<std::optional<int>> showLobbyChoiceDialog(QPointer<QWidget> context, QString title, QStringList options,
                                                      QString emptyText)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new LobbyChoiceDialog(title, options, emptyText);
    QCoro::Task<QVariant> answered = navigator->showDialog(dialog);
    const QVariant answer = co_await std::move(answered);
    // Checks the type rather than calling toInt straight away, because an invalid variant would
    // convert to 0 and look like a choice of the first option.
    if (answer.typeId() != QMetaType::Int) {
        co_return std::nullopt;
    }
    co_return answer.toInt();
}

QCoro::Task<std::optional<QString>> showInvitationCodeEntry(QPointer<QWidget> context)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    QCoro::Task<QVariant> answered = navigator->showDialog(new InvitationCodeEntryDialog());
    const QVariant answer = co_await std::move(answered);
    // An empty string passes this check and is returned as a present but empty code, so callers
    // must handle that case apart from nullopt.
    if (answer.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<> showInvitationCode(QPointer<QWidget> context, QString token)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return;
    }
    QCoro::Task<QVariant> answered = navigator->showDialog(new InvitationCodeDialog(token));
    // The answer is discarded: the wait only tells the caller that the dialog has closed, not
    // whether the code was copied.
    co_await std::move(answered);
}
