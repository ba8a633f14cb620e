#pragma once

#include "core/json/json.h"

#include <QString>

// The signed-in user as the program knows it: the backend's access token and a few facts about the
// user. Every field is a text; a missing value is the empty text.
struct AuthSession {
    QString token;
    QString userId;
    QString userName;
    // Also the identity the root screen compares to tell one signed-in user from another.
    QString email;

    bool operator==(const AuthSession& other) const = default;

    // The stored form: exactly "token", "userId", "userName" and "email", each mapped to its text.
    [[nodiscard]] Json toJson() const;
    // From the stored form: an absent or null key gives the empty text; any other non-text value
    // throws JsonTypeError. Anything but an object throws FormatFailure.
    [[nodiscard]] static AuthSession fromJson(const Json& json);
};
