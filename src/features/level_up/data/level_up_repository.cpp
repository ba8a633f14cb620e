/*
 * Reads and submits a character's level-up over HTTP and turns the answers into LevelUpState or
 * typed exceptions. The public calls hand copies of the client pointer and the authorization to
 * static coroutines, so a request under way uses no member of the repository object. Both
 * coroutines authorize first, then send, and read a success through parse().
 */
#include "features/level_up/data/level_up_repository.h"

#include "core/api/api_client.h"
#include "core/api/require_client.h"
#include "core/errors/http_failure.h"
#include "core/json/json_read.h"

const QString LevelUpRepository::signedOutMessage = QStringLiteral("Authentication is required for level up.");
const QString LevelUpRepository::missingMessage = QStringLiteral("Level up state is missing.");
const QString LevelUpRepository::genericMessage = QStringLiteral("Не удалось сохранить повышение уровня.");

namespace {

QString path(qint64 characterId, const char* tail)
{
    return QStringLiteral("/characters/") + QString::number(characterId) + QString::fromLatin1(tail);
}

} // namespace

LevelUpRepository::LevelUpRepository(ApiClient& client, AuthSessionStoreLoader sessionStore)
    : m_client(&client)
    , m_auth(AuthorizedOptions::withStateFailure(accessTokenLoader(std::move(sessionStore)), signedOutMessage))
{
}

LevelUpState LevelUpRepository::parse(const Json& body)
{
    // Anything but an object counts as missing: {"level_up": []} becomes an empty object and
    // throws, as {"level_up": {}} does.
    const Json levelUp = levelUpMap(jsonread::member(body, "level_up"));
    if (levelUp.empty()) {
        throw FormatFailure(missingMessage);
    }
    return LevelUpState::fromJson(levelUp);
}

QCoro::Task<LevelUpState> LevelUpRepository::fetch(qint64 characterId)
{
    return get(m_client, m_auth, characterId);
}

QCoro::Task<LevelUpState> LevelUpRepository::submit(qint64 characterId, qint64 expectedVersion, Json payload,
                                                    QString step)
{
    Json body = Json::object();
    body["expected_version"] = expectedVersion;
    body["step"] = toStd(step);
    body["payload"] = std::move(payload);
    return post(m_client, m_auth, characterId, std::move(body));
}

QCoro::Task<LevelUpState> LevelUpRepository::get(QPointer<ApiClient> client, AuthorizedOptions auth, qint64 characterId)
{
    const RequestOptions options = co_await auth();
    // The pointer is looked at after the wait for authorization, since the client may be destroyed
    // meanwhile.
    const HttpAnswer answer = co_await requireClient(client).get(path(characterId, "/level-up"), options);
    co_return parse(answer.body);
}

QCoro::Task<LevelUpState> LevelUpRepository::post(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                  qint64 characterId, Json body)
{
    // Outside the try, so a failed authorization reaches the caller as it is and isn't turned into
    // a LevelUpRequestException.
    const RequestOptions options = co_await auth();
    std::optional<HttpAnswer> answer;
    std::optional<HttpAnswer> failed;
    std::exception_ptr failure;
    try {
        answer = co_await requireClient(client).post(path(characterId, "/level-up/submit"), std::move(body), options);
    } catch (const HttpFailure& http) {
        failed = http.answer();
        failure = std::current_exception();
    }
    if (answer) {
        co_return parse(answer->body);
    }
    const Json errorBody = failed ? levelUpMap(failed->body) : Json::object();
    // A conflict's state sits at error.level_up. A wrong type along that path reads as an empty
    // object, and the 409 then ends as a plain request failure.
    const Json fresh = levelUpMap(jsonread::member(levelUpMap(jsonread::member(errorBody, "error")), "level_up"));
    if (failed && failed->status == 409 && !fresh.empty()) {
        throw LevelUpConflictException(LevelUpState::fromJson(fresh));
    }
    const Json& message = jsonread::member(errorBody, "message");
    const QString text = message.is_string() ? QString::fromStdString(message.get<std::string>()) : QString();
    // A message of blanks only counts as none; other text is passed on untrimmed.
    throw LevelUpRequestException(text.trimmed().isEmpty() ? genericMessage : text);
}
