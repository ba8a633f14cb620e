/*
 * Converts a session to and from its stored JSON; both directions spell out the same four keys, so
 * a key renamed in only one of them would make the saved value read back as the empty text.
 */
#include "features/auth/domain/auth_session.h"

#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

Json AuthSession::toJson() const
{
    Json json = Json::object();
    json["token"] = token.toStdString();
    json["userId"] = userId.toStdString();
    json["userName"] = userName.toStdString();
    json["email"] = email.toStdString();
    return json;
}

AuthSession AuthSession::fromJson(const Json& json)
{
    // Checked first, so a stored list or plain text is refused as a whole before any key is read.
    if (!json.is_object()) {
        throw FormatFailure(QStringLiteral("A stored session must be a JSON object."));
    }
    AuthSession session;
    session.token = jsonread::strictTextOr(jsonread::member(json, "token"), {}, "token");
    session.userId = jsonread::strictTextOr(jsonread::member(json, "userId"), {}, "userId");
    session.userName = jsonread::strictTextOr(jsonread::member(json, "userName"), {}, "userName");
    session.email = jsonread::strictTextOr(jsonread::member(json, "email"), {}, "email");
    return session;
}
