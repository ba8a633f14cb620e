#pragma once

#include "features/auth/domain/auth_session.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DataProtector;
class PreferencesStore;

// Keeps the one signed-in session in the preferences store under "auth.session", protected with the
// user's DataProtector so that the access token is never stored readable. It is the only holder of
// the token: repositories read it here before every authorised request.
//
// On the first use after an older installation, the session that installation left in its own
// preferences file (under the folder named by the APPDATA environment variable) is taken over once;
// that file is only read, never changed. Once taken over or signed out, the older session never comes
// back: the store remembers under `legacyConsumedKey` that it is done with that file.
class AuthSessionStore {
public:
    static const QString storageKey; // "auth.session"
    // Older installations stored their preferences through a store that put this prefix in front of
    // every key it wrote, so their session sits under "flutter.auth.session".
    static const QString legacyKeyPrefix; // "flutter."
    // Set once the older installation's session was taken over or a session was cleared; from then
    // on the older file is not read again.
    static const QString legacyConsumedKey; // "auth.legacy_session_consumed"

    AuthSessionStore(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<DataProtector> protector);

    // The stored session, or nothing. With nothing stored, a session of an older installation is
    // taken over (and stored), unless one was taken over or cleared before. A plain JSON text, as an
    // earlier installation wrote it, is accepted and stored again protected at once. A stored text
    // that is neither protected nor a JSON object, or that cannot be unprotected, fails.
    QCoro::Task<std::optional<AuthSession>> load();
    // Replaces the stored session.
    QCoro::Task<> save(AuthSession session);
    // Removes the stored session for good: the older installation's file stays as it is, but its
    // session is not taken over again.
    QCoro::Task<> clear();

    // The access token of the stored session; nothing when signed out or when the token is empty.
    QCoro::Task<std::optional<QString>> loadAccessToken();

    // The legacy preferences file below `appData` ("\com.example\emberhall\shared_preferences.json").
    [[nodiscard]] static QString legacyFilePath(const QString& appData);

private:
    // A session from the older installation's file, or nothing; never fails.
    [[nodiscard]] static std::optional<AuthSession> tryLoadLegacyWindowsSession();
    // The session in a stored or legacy text; fails with a FormatFailure when it is not a JSON object.
    [[nodiscard]] static AuthSession decode(const QString& text);
    void write(const AuthSession& session);

    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<DataProtector> m_protector;
};
