/*
 * Carries out the wizard's four requests against the backend and turns the JSON answers into
 * drafts and start options. The public methods build a path and body, then hand copies of the
 * client pointer and the authorization loader to static coroutines. Those go through send, which
 * obtains the request options first and then makes the call. An HttpFailure is replaced there by a
 * CharacterWizardRequestException whose text comes from wizardErrorMessage, while a missing
 * session or an answer without a draft surfaces as a GeneralFailure.
 */
#include "features/character_wizard/data/laravel_character_wizard_repository.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/require_client.h"
#include "core/errors/http_failure.h"
#include "core/json/json_read.h"

const QString LaravelCharacterWizardRepository::signedOutMessage =
    QStringLiteral("You need to sign in before opening the wizard.");
const QString LaravelCharacterWizardRepository::noDraftMessage =
    QStringLiteral("Wizard draft was not returned by the server.");
const QString LaravelCharacterWizardRepository::connectionMessage =
    QStringLiteral("Не удалось связаться с сервером. Проверьте интернет и повторите попытку.");
const QString LaravelCharacterWizardRepository::inventoryMessage =
    QStringLiteral("Не удалось сохранить снаряжение. Проверьте выбранные варианты и повторите попытку.");
const QString LaravelCharacterWizardRepository::genericMessage =
    QStringLiteral("Не удалось сохранить шаг создания персонажа. Повторите попытку.");

namespace {

bool isConnectionFailure(HttpFailureKind kind)
{
    switch (kind) {
    case HttpFailureKind::ConnectionError:
    case HttpFailureKind::ConnectionTimeout:
    case HttpFailureKind::SendTimeout:
    case HttpFailureKind::ReceiveTimeout:
        return true;
    default:
        return false;
    }
}

CharacterWizardDraft parseDraftResponse(const Json& body)
{
    // Runs after send has returned, so the GeneralFailure below is not caught there and reaches
    // the caller unchanged. A "draft" that is null or of another type counts as no draft.
    const Json& draft = jsonread::member(body, "draft");
    if (!draft.is_object()) {
        throw GeneralFailure(LaravelCharacterWizardRepository::noDraftMessage);
    }
    return CharacterWizardDraft::fromJson(draft);
}

} // namespace

// Tries the sources from most to least specific and returns the first that yields text after
// trimming. The step is looked at last, so a server message wins over the inventory wording.
QString wizardErrorMessage(const std::exception_ptr& error, const std::optional<QString>& step)
{
    // Null when the error carries no HttpFailure; the checks below then fall through to the step
    // texts.
    const HttpFailure* failure = httpFailureOf(error);

    if (failure && failure->answer() && failure->answer()->body.is_object()) {
        const Json& body = failure->answer()->body;
        const Json& errors = jsonread::member(body, "errors");
        if (errors.is_object()) {
            // Returns from inside the loop, so one message is shown even when several fields
            // failed. An array is tried by its first entry; a value that is no array, or whose
            // first entry is blank, is tried as a whole.
            for (const auto& [field, value] : errors.items()) {
                if (value.is_array() && !value.empty()) {
                    const QString first = jsonread::textForm(value.front()).trimmed();
                    if (!first.isEmpty()) {
                        return first;
                    }
                }
                const QString whole = jsonread::textForm(value).trimmed();
                if (!whole.isEmpty()) {
                    return whole;
                }
            }
        }
        const Json& message = jsonread::member(body, "message");
        // Null is tested first so that it counts as empty text instead of being converted.
        const QString text = message.is_null() ? QString() : jsonread::textForm(message).trimmed();
        // With status 500 the server's own message is skipped and the fixed texts below apply. The
        // field errors above have no such exception: they are shown whatever the status.
        if (!text.isEmpty() && failure->status() != 500) {
            return text;
        }
    }
    if (failure && isConnectionFailure(failure->kind())) {
        return LaravelCharacterWizardRepository::connectionMessage;
    }
    // An empty optional compares unequal to any text, so requests that pass no step get the
    // generic message.
    if (step == QLatin1String("inventory")) {
        return LaravelCharacterWizardRepository::inventoryMessage;
    }
    return LaravelCharacterWizardRepository::genericMessage;
}

// Nothing is requested here. m_auth is a loader that send awaits for each request, and
// signedOutMessage is the text of its failure when there is no session.
LaravelCharacterWizardRepository::LaravelCharacterWizardRepository(ApiClient& client,
                                                                   AuthSessionStoreLoader sessionStore)
    : m_client(&client)
    , m_auth(AuthorizedOptions::withGeneralFailure(accessTokenLoader(std::move(sessionStore)), signedOutMessage))
{
}

QCoro::Task<HttpAnswer> LaravelCharacterWizardRepository::send(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                               QString method, QString path, std::optional<Json> body,
                                                               std::optional<QString> step)
{
    // Signed out fails here, before any request, and is not turned into a request message.
    const RequestOptions options = co_await auth();
    // Keeps the caught failure alive past the end of the handler, so that wizardErrorMessage can
    // still look inside it.
    std::exception_ptr failure;
    try {
        // The client is resolved only now because it may have been destroyed while the options
        // were awaited, which clears the QPointer. Awaiting inside the try matters: handing the
        // inner task on unawaited would let its HttpFailure escape the translation.
        co_return co_await requireClient(client).send(method, path, std::move(body), options);
    } catch (const HttpFailure&) {
        failure = std::current_exception();
    }
    throw CharacterWizardRequestException(wizardErrorMessage(failure, step));
}

// A plain function, not a coroutine: the members are copied into the static coroutine's frame
// before it returns, so the task does not depend on this object.
QCoro::Task<CharacterWizardBootstrap> LaravelCharacterWizardRepository::fetchBootstrap()
{
    return bootstrap(m_client, m_auth);
}

// An answer without a draft is a normal result here, unlike in startDraft and submitStep, where it
// is a failure.
QCoro::Task<std::optional<CharacterWizardDraft>> LaravelCharacterWizardRepository::fetchCurrentDraft()
{
    return current(m_client, m_auth);
}

// Three of the four arguments are qint64, so a call with two of them swapped still compiles. No
// step is passed on, which gives failures without a server message the generic wording.
QCoro::Task<CharacterWizardDraft> LaravelCharacterWizardRepository::startDraft(qint64 avatarIndex, qint64 classId,
                                                                               QString name, qint64 raceId)
{
    Json body = Json::object();
    body["name"] = toStd(name);
    body["race_id"] = raceId;
    body["class_id"] = classId;
    body["avatar_index"] = avatarIndex;
    return post(m_client, m_auth, QStringLiteral("/character-wizard/start"), std::move(body), std::nullopt);
}

// The step is used twice: in the body for the server, and as the last argument of post, where it
// selects the fallback text of a failure. Character 42 posts to "/character-wizard/42/submit".
QCoro::Task<CharacterWizardDraft> LaravelCharacterWizardRepository::submitStep(qint64 characterId, Json payload,
                                                                               QString step)
{
    Json body = Json::object();
    body["step"] = toStd(step);
    body["payload"] = std::move(payload);
    return post(m_client, m_auth,
                QStringLiteral("/character-wizard/") + QString::number(characterId) + QStringLiteral("/submit"),
                std::move(body), step);
}

QCoro::Task<CharacterWizardBootstrap> LaravelCharacterWizardRepository::bootstrap(QPointer<ApiClient> client,
                                                                                  AuthorizedOptions auth)
{
    // send takes its parameters by value, so the temporaries passed here live on in its coroutine
    // frame while the request is pending.
    QCoro::Task<HttpAnswer> sending = send(client, auth, QStringLiteral("GET"),
                                           QStringLiteral("/character-wizard/bootstrap"), std::nullopt, std::nullopt);
    const HttpAnswer answer = co_await std::move(sending);
    // A null body is read as an empty object, which gives a bootstrap with three empty lists.
    co_return CharacterWizardBootstrap::fromJson(answer.body.is_null() ? Json::object() : answer.body);
}

QCoro::Task<std::optional<CharacterWizardDraft>> LaravelCharacterWizardRepository::current(QPointer<ApiClient> client,
                                                                                           AuthorizedOptions auth)
{
    QCoro::Task<HttpAnswer> sending = send(client, auth, QStringLiteral("GET"),
                                           QStringLiteral("/character-wizard/current"), std::nullopt, std::nullopt);
    const HttpAnswer answer = co_await std::move(sending);
    // Refers into answer.body, so `answer` has to stay alive until fromJson has read the draft.
    const Json& draft = jsonread::member(answer.body, "draft");
    if (!draft.is_object()) {
        co_return std::nullopt;
    }
    co_return CharacterWizardDraft::fromJson(draft);
}

// Shared by startDraft and submitStep, whose answers both have to contain the draft as it stands
// after the change.
QCoro::Task<CharacterWizardDraft> LaravelCharacterWizardRepository::post(QPointer<ApiClient> client,
                                                                         AuthorizedOptions auth, QString path,
                                                                         Json body, std::optional<QString> step)
{
    QCoro::Task<HttpAnswer> sending =
        send(client, auth, QStringLiteral("POST"), std::move(path), std::move(body), std::move(step));
    const HttpAnswer answer = co_await std::move(sending);
    co_return parseDraftResponse(answer.body);
}
