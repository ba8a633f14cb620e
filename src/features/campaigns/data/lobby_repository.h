#pragma once

#include "core/api/authorized_options.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/campaigns/domain/lobby_models.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>

class ApiClient;
class ApiSnapshotStore;

// A failed invitation acceptance; its text is the message alone.
class LobbyInvitationException : public AppException {
public:
    using AppException::AppException;
    [[nodiscard]] QString text() const override { return message(); }
};

// A failed scheduling of the next game; its text is the message alone.
class LobbyScheduleException : public AppException {
public:
    using AppException::AppException;
    [[nodiscard]] QString text() const override { return message(); }
};

// The message for a failed acceptance: the first known error code of the answer, else a text for a lost
// connection, else a general one.
[[nodiscard]] QString lobbyInvitationErrorMessage(const std::exception_ptr& error);
// The message for a failed scheduling, by the answer's status.
[[nodiscard]] QString lobbyScheduleErrorMessage(const std::exception_ptr& error);

// The backend's lobby endpoints with the stored session's bearer token. The list and one lobby are kept
// as snapshots ("lobbies:list", "lobby:<id>") and served from them when the network fails; every write
// removes the snapshots it makes stale, after it succeeded. Writes never fall back and never retry.
class LobbyRepository {
public:
    static const QString listKey;          // "lobbies:list"
    static const QString signedOutMessage; // StateFailure without a session
    static const QString offlineMessage;   // StateFailure offline without a snapshot

    // The client and the snapshot store must outlive the repository.
    LobbyRepository(ApiClient& client, ApiSnapshotStore& snapshots, AuthSessionStoreLoader sessionStore);

    [[nodiscard]] static QString lobbyKey(qint64 lobbyId);

    QCoro::Task<LobbyLoadResult<QList<LobbySummary>>> fetchLobbies();
    QCoro::Task<LobbyLoadResult<LobbyDetail>> fetchLobby(qint64 lobbyId);
    QCoro::Task<LobbyDetail> createLobby(LobbySettingsInput input);
    QCoro::Task<LobbyDetail> updateLobby(LobbyDetail lobby, LobbySettingsInput input);
    // Sends the instant in UTC; failures become LobbyScheduleException.
    QCoro::Task<LobbyDetail> scheduleGame(LobbyDetail lobby, QDateTime nextGame);
    QCoro::Task<> selectCharacter(qint64 lobbyId, qint64 characterId, qint64 expectedMembershipVersion);
    QCoro::Task<> leaveLobby(LobbyDetail lobby, LobbyMember own);
    QCoro::Task<> transferMaster(LobbyDetail lobby, LobbyMember member);
    QCoro::Task<> removeMember(LobbyDetail lobby, LobbyMember member);
    QCoro::Task<> changeMemberRole(LobbyDetail lobby, LobbyMember member, QString role);
    QCoro::Task<LobbyInvitation> createInvitation(qint64 lobbyId, QString role);
    QCoro::Task<> revokeInvitation(LobbyInvitation invitation, qint64 lobbyId);
    // Never cached.
    QCoro::Task<QList<LobbyInvitation>> fetchInvitations(qint64 lobbyId);
    // The joined lobby's id; failures become LobbyInvitationException.
    QCoro::Task<qint64> acceptInvitation(QString token);

    // "2026-12-20T16:30:00.000Z" for an instant.
    [[nodiscard]] static QString utcText(const QDateTime& instant);

private:
    struct Context {
        QPointer<ApiClient> client;
        AuthorizedOptions auth;
        ApiSnapshotStore* snapshots;
    };

    static QCoro::Task<LobbyLoadResult<Json>> fetchWithCache(Context context, QString path, QString key);
    static QCoro::Task<HttpAnswer> send(Context context, QString method, QString path, std::optional<Json> body);
    static QCoro::Task<> removeSnapshots(Context context, QStringList keys);
    static QCoro::Task<> lifecycleCommand(Context context, LobbyDetail lobby, LobbyMember member, QString method,
                                          QString path, Json extra);
    static QCoro::Task<LobbyLoadResult<QList<LobbySummary>>> lobbies(Context context);
    static QCoro::Task<LobbyLoadResult<LobbyDetail>> lobby(Context context, qint64 lobbyId);
    static QCoro::Task<LobbyDetail> writeLobby(Context context, QString method, QString path, Json body,
                                               QStringList staleKeys);
    static QCoro::Task<LobbyDetail> schedule(Context context, LobbyDetail lobby, QDateTime nextGame);
    static QCoro::Task<> select(Context context, qint64 lobbyId, qint64 characterId, qint64 version);
    static QCoro::Task<LobbyInvitation> invite(Context context, qint64 lobbyId, QString role);
    static QCoro::Task<> revoke(Context context, LobbyInvitation invitation, qint64 lobbyId);
    static QCoro::Task<QList<LobbyInvitation>> invitations(Context context, qint64 lobbyId);
    static QCoro::Task<qint64> accept(Context context, QString token);

    Context m_context;
};
