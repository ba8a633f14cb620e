#pragma once

#include "dev_json.h"

#include <cstdint>
#include <string>

// An account as stored.
struct DevUser {
    std::int64_t id = 0;
    std::string name;
    std::string email;
    std::string passwordHash;
    std::string tgNickname;
    std::int64_t createdAt = 0;
    // The device name given when the token of the current request was issued (sign-in or
    // registration); empty for a user read without a token.
    std::string deviceName;

    // The "user" object of the account answers; the password hash never leaves the store.
    [[nodiscard]] Json toJson() const
    {
        return Json{{"id", id},
                    {"name", name},
                    {"email", email},
                    {"tg_nickname", tgNickname.empty() ? Json(nullptr) : Json(tgNickname)},
                    {"created_at", devjson::isoTimestamp(createdAt)}};
    }
};
