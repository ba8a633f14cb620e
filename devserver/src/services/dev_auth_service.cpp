/*
 * Registers and signs in users and resolves or revokes their bearer tokens. Registration and login
 * first gather all field errors and throw them together, then do the slow password work without
 * the database lock, and finally take the lock again to issue a session. A session hands the plain
 * token to the client and its hash to the store; later requests are matched by hashing the token
 * from their header the same way.
 */
#include "services/dev_auth_service.h"

#include "services/dev_access_tokens.h"
#include "services/dev_api_error.h"
#include "services/dev_field_errors.h"
#include "store/dev_database.h"
#include "store/dev_transaction.h"
#include "store/dev_user_store.h"

using namespace devjson;

namespace {

constexpr std::size_t minPasswordLength = 8;
constexpr std::size_t maxPasswordLength = 1024;
constexpr std::size_t maxNameLength = 255;
constexpr std::size_t maxEmailLength = 255;
constexpr std::size_t maxNicknameLength = 64;

const char* const emailTaken = "Этот адрес электронной почты уже зарегистрирован.";

// A missing member and one of another type, null included, both give nothing, so a numeric name is
// reported just like an absent one.
std::optional<std::string> textMember(const Json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::string deviceName(const Json& body)
{
    std::string device = trimmed(textMember(body, "device_name").value_or(""));
    // The device name is only a label: one that is too long is dropped instead of failing the
    // sign-in.
    if (utf8Length(device) > 255) {
        device.clear();
    }
    return device;
}

} // namespace

DevAuthService::DevAuthService(DevDatabase& database, const DevPasswordHasher& hasher)
    : m_database(database)
    , m_hasher(hasher)
{
}

std::string DevAuthService::normalizedEmail(const std::string& email)
{
    return asciiLower(trimmed(email));
}

bool DevAuthService::isValidEmail(const std::string& email)
{
    if (email.empty() || email.size() > maxEmailLength) {
        return false;
    }
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
        return false;
    }
    for (const char c : email) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
        // control characters. With it, non-ASCII letters pass.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"' || c == ',' || c == ';' || c == '<' ||
            c == '>' || c == '(' || c == ')' || c == '[' || c == ']' || c == '\\') {
            return false;
        }
    }
    const std::string domain = email.substr(at + 1);
    // The last dot needs text on both sides. For "example.org" it is at 7 and 8 < 11 passes; for
    // "example." it is also at 7, but 8 < 8 fails.
    const auto dot = domain.rfind('.');
    return !domain.empty() && dot != std::string::npos && dot != 0 && dot + 1 < domain.size() &&
           domain.front() != '.' && domain.find("..") == std::string::npos && domain.front() != '-';
}

Json DevAuthService::registerUser(const Json& body)
{
    DevFieldErrors errors;

    const std::string name = trimmed(textMember(body, "name").value_or(""));
    if (name.empty()) {
        errors.add("name", "Укажите имя.");
    } else if (utf8Length(name) > maxNameLength) {
        errors.add("name", "Имя должно быть не длиннее 255 символов.");
    }

    const auto rawEmail = textMember(body, "email");
    const std::string email = normalizedEmail(rawEmail.value_or(""));
    if (email.empty()) {
        errors.add("email", "Укажите адрес электронной почты.");
    } else if (!isValidEmail(email)) {
        errors.add("email", "Введите корректный адрес электронной почты.");
    }

    const auto password = textMember(body, "password");
    if (!password || password->empty()) {
        errors.add("password", "Введите пароль.");
    } else if (utf8Length(*password) < minPasswordLength) {
        // The minimum counts characters and the maximum counts bytes, so eight two-byte Cyrillic
        // letters are enough, while 1024 bytes hold only 512 of them.
        errors.add("password", "Пароль должен содержать не менее 8 символов.");
    } else if (password->size() > maxPasswordLength) {
        // The confirmation is optional: absent or null skips the comparison. A confirmation that
        // is not a string yields nothing from textMember and so counts as a mismatch.
        errors.add("password", "Пароль слишком длинный.");
    } else if (body.contains("password_confirmation") && !body["password_confirmation"].is_null() &&
               textMember(body, "password_confirmation") != password) {
        errors.add("password", "Пароли не совпадают.");
    }

    std::string nickname;
    // Null means no nickname, the same as leaving the member out; another non-string type is an
    // error here, unlike in the device name.
    if (body.contains("tg_nickname") && !body["tg_nickname"].is_null()) {
        const auto given = textMember(body, "tg_nickname");
        if (!given) {
            errors.add("tg_nickname", "Ник в Telegram должен быть строкой.");
        } else {
            nickname = trimmed(*given);
            if (utf8Length(nickname) > maxNicknameLength) {
                errors.add("tg_nickname", "Ник в Telegram должен быть не длиннее 64 символов.");
            }
        }
    }

    // The lookup runs only for a well-formed address, and its result joins the other field errors
    // in one answer. The lock ends with this block, before the hashing.
    if (!errors.has("email")) {
        auto lock = m_database.lock();
        if (DevUserStore(m_database).findByEmail(email)) {
            errors.add("email", emailTaken);
        }
    }
    // Beyond this call the password is known to hold a value, which the dereference in the hashing
    // step relies on.
    errors.throwIfAny();

    // Hashing takes a while and needs no database, so it runs without the lock.
    const std::string passwordHash = m_hasher.hash(*password);

    // This lock is held from the repeated lookup to the commit, so the address cannot be taken by
    // another holder of the lock in between.
    auto lock = m_database.lock();
    DevUserStore users(m_database);
    if (users.findByEmail(email)) {
        // Someone registered the address while the password was being hashed.
        throw DevApiError::validation(Json{{"email", Json::array({emailTaken})}});
    }
    // The account and its first token belong to one transaction, so the commit must come after
    // issueSession.
    DevTransaction transaction(m_database);
    const auto id = users.create(name, email, passwordHash, nickname);
    auto session = issueSession(*users.findById(id), deviceName(body));
    transaction.commit();
    return session;
}

std::int64_t DevAuthService::createAccount(const std::string& name, const std::string& email,
                                           const std::string& passwordHash)
{
    return DevUserStore(m_database).create(name, normalizedEmail(email), passwordHash, "");
}

Json DevAuthService::login(const Json& body)
{
    DevFieldErrors errors;
    const std::string email = normalizedEmail(textMember(body, "email").value_or(""));
    const auto password = textMember(body, "password");
    if (email.empty()) {
        errors.add("email", "Укажите адрес электронной почты.");
    }
    if (!password || password->empty()) {
        errors.add("password", "Введите пароль.");
    }
    errors.throwIfAny();

    // The user is copied out of the locked block so that the password check below does not keep
    // other requests waiting for the database.
    std::optional<DevUser> user;
    {
        auto lock = m_database.lock();
        user = DevUserStore(m_database).findByEmail(email);
    }
    bool verified = false;
    if (user) {
        verified = m_hasher.verify(user->passwordHash, *password);
    } else {
        // An unknown address also goes through a password check, whose result is ignored. Both
        // failures then give the same text under "email", so the answer does not tell which of the
        // two was wrong.
        m_hasher.verifyDummy(*password);
    }
    if (!verified) {
        throw DevApiError::validation(Json{{"email", Json::array({"Неверный адрес электронной почты или пароль."})}});
    }

    auto lock = m_database.lock();
    return issueSession(*user, deviceName(body));
}

// Expects the caller to hold the database lock. The returned object is the only place the plain
// token goes, so it cannot be shown again later.
Json DevAuthService::issueSession(const DevUser& user, const std::string& deviceName)
{
    const std::string token = DevAccessTokens::generate();
    DevUserStore(m_database).addToken(user.id, DevAccessTokens::hash(token), deviceName);
    return Json{{"token", token}, {"user", user.toJson()}};
}

DevUser DevAuthService::authenticate(const std::string& authorizationHeader)
{
    const auto token = DevAccessTokens::fromAuthorization(authorizationHeader);
    if (!token) {
        throw DevApiError::unauthenticated();
    }
    auto lock = m_database.lock();
    // The hash uses neither key nor salt, so the same token always gives the same text and can be
    // looked up by equality.
    auto user = DevUserStore(m_database).findByTokenHash(DevAccessTokens::hash(*token));
    if (!user) {
        throw DevApiError::unauthenticated();
    }
    return *user;
}

Json DevAuthService::me(const DevUser& user)
{
    return Json{{"user", user.toJson()}};
}

Json DevAuthService::logout(const std::string& authorizationHeader)
{
    const auto token = DevAccessTokens::fromAuthorization(authorizationHeader);
    if (!token) {
        throw DevApiError::unauthenticated();
    }
    auto lock = m_database.lock();
    // Only the token presented is passed on for revoking, not the user. A false result gives the
    // same 401 as a header without a token.
    if (!DevUserStore(m_database).revokeToken(DevAccessTokens::hash(*token))) {
        throw DevApiError::unauthenticated();
    }
    return Json{{"message", "Вы вышли из аккаунта."}};
}
