#pragma once

#include "features/campaigns/presentation/lobby_dialog_frame.h"

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class EHTextField;

// A question answered by choosing one of a few options, one button per option; closing it any other
// way answers nothing. Without options it shows `emptyText` instead.
class LobbyChoiceDialog : public LobbyDialogFrame {
    Q_OBJECT
public:
    LobbyChoiceDialog(const QString& title, const QStringList& options, const QString& emptyText = QString(),
                      QWidget* parent = nullptr);
};

// The invitation code a user types to join a lobby. "Принять" answers the trimmed text.
class InvitationCodeEntryDialog : public LobbyDialogFrame {
    Q_OBJECT
public:
    explicit InvitationCodeEntryDialog(QWidget* parent = nullptr);

    [[nodiscard]] EHTextField* field() const { return m_field; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    EHTextField* m_field;
};

// A new invitation's code, selectable, with a button that copies it and closes the dialog.
class InvitationCodeDialog : public LobbyDialogFrame {
    Q_OBJECT
public:
    explicit InvitationCodeDialog(const QString& token, QWidget* parent = nullptr);
};

// The index of the chosen option, or nothing.
QCoro::Task<std::optional<int>> showLobbyChoiceDialog(QPointer<QWidget> context, QString title, QStringList options,
                                                      QString emptyText = QString());
// The typed code (trimmed, possibly empty), or nothing when cancelled.
QCoro::Task<std::optional<QString>> showInvitationCodeEntry(QPointer<QWidget> context);
QCoro::Task<> showInvitationCode(QPointer<QWidget> context, QString token);
