/*
 * Keeps the session as JSON text, protected, in one preferences entry. write() and decode() are
 * the two ends of that path, and load() chooses between a protected text, a plain one that it
 * rewrites protected, and the older installation's file when nothing is stored. The consumed mark
 * decides whether that file is looked at, so the order in which mark and session are written
 * matters.
 */
#include "features/auth/data/auth_session_store.h"

#include "core/errors/app_exception.h"
#include "core/json/json_parse.h"
#include "core/json/json_read.h"
#include "core/storage/data_protector.h"
#include "core/storage/preferences_store.h"

#include <QFile>

const QString AuthSessionStore::storageKey = QStringLiteral("auth.session");
const QString AuthSessionStore::legacyKeyPrefix = QStringLiteral("flutter.");
const QString AuthSessionStore::legacyConsumedKey = QStringLiteral("auth.legacy_session_consumed");

AuthSessionStore::AuthSessionStore(std::shared_ptr<PreferencesStore> preferences,
                                   std::shared_ptr<DataProtector> protector)
    : m_preferences(std::move(preferences))
    , m_protector(std::move(protector))
{
}

QCoro::Task<std::optional<AuthSession>> AuthSessionStore::load()
{
    const std::optional<QString> stored = m_preferences->getString(storageKey);
    if (!stored || stored->isEmpty()) {
        // The presence of the mark counts, not its value. Without it, an attempt that finds no
        // older session leaves no mark, so the next load looks again.
        if (m_preferences->getString(legacyConsumedKey)) {
            co_return std::nullopt;
        }
        std::optional<AuthSession> legacy = tryLoadLegacyWindowsSession();
        if (legacy) {
            // Stored at once, so the older file is read only until a session exists here, and marked
            // as taken, so that signing out does not bring it back.
            write(*legacy);
            // Set after the write: if protecting the session throws, the mark stays unset and the
            // next load tries the takeover again.
            m_preferences->setString(legacyConsumedKey, QStringLiteral("1"));
        }
        co_return legacy;
    }
    if (DataProtector::isProtected(*stored)) {
        co_return decode(m_protector->unprotect(*stored));
    }
    // A plain text left by an earlier installation: read it, then keep it protected from now on.
    AuthSession session = decode(*stored);
    // Reached only when decoding succeeded; a text that cannot be read throws above and stays
    // stored unchanged.
    write(session);
    co_return session;
}

QCoro::Task<> AuthSessionStore::save(AuthSession session)
{
    write(session);
    co_return;
}

QCoro::Task<> AuthSessionStore::clear()
{
    // Marked first: a sign-out that got only halfway must not leave the older session to come back.
    m_preferences->setString(legacyConsumedKey, QStringLiteral("1"));
    m_preferences->remove(storageKey);
    co_return;
}

QCoro::Task<std::optional<QString>> AuthSessionStore::loadAccessToken()
{
    // Goes through load(), so asking for the token can itself take over the older session or
    // rewrite a plain one.
    const std::optional<AuthSession> session = co_await load();
    if (!session || session->token.isEmpty()) {
        co_return std::nullopt;
    }
    co_return session->token;
}

QString AuthSessionStore::legacyFilePath(const QString& appData)
{
    return appData + QStringLiteral("/com.example/emberhall/shared_preferences.json");
}

std::optional<AuthSession> AuthSessionStore::tryLoadLegacyWindowsSession()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    // Without APPDATA there is no place to look, which counts as no older session.
    if (appData.isEmpty()) {
        return std::nullopt;
    }
    QFile file(legacyFilePath(appData));
    if (!file.exists()) {
        return std::nullopt;
    }
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const QByteArray text = file.readAll();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        const jsonparse::Outcome parsed =
            jsonparse::parse(std::string_view(text.constData(), std::size_t(text.size())));
        if (!parsed.value || !parsed.value->is_object()) {
            return std::nullopt;
        }
        const Json& preferences = *parsed.value;
        const Json& stored = jsonread::member(preferences, (legacyKeyPrefix + storageKey).toStdString());
        // The entry is a string that itself holds JSON, so the session needs a second parse, in
        // decode().
        const std::optional<QString> sessionText = jsonread::strictText(stored);
        if (!sessionText || sessionText->isEmpty()) {
            return std::nullopt;
        }
        return decode(*sessionText);
    } catch (const std::exception&) {
        // A damaged or foreign file only means there is nothing to take over.
        return std::nullopt;
    }
}

AuthSession AuthSessionStore::decode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const jsonparse::Outcome parsed = jsonparse::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // Unlike the file reader above, which treats bad content as nothing found, this throws, so a
    // damaged stored session is not mistaken for being signed out.
    if (!parsed.value || !parsed.value->is_object()) {
        throw FormatFailure(QStringLiteral("The stored session is neither protected nor a JSON object."));
    }
    return AuthSession::fromJson(*parsed.value);
}

void AuthSessionStore::write(const AuthSession& session)
{
    // Protection runs before the preferences are touched, so if it throws, the previous entry
    // remains.
    m_preferences->setString(storageKey, m_protector->protect(QString::fromStdString(session.toJson().dump())));
}
