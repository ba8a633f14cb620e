#pragma once

#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "core/json/json.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

// Hands the input to a reader the way an answer body reaches it: decoded by the client as JSON (an
// answer the client refuses with its own failure never reaches the reader).
// A reader may fail only with the program's own failures (what a screen turns into its error text),
// and not at all when it promises so; anything else escapes and libFuzzer reports it.
template <typename Read> void fuzzClientReader(const std::uint8_t* data, std::size_t size, bool mayFail, Read read)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<Json> decoded;
    try {
        decoded = ApiClient::decodeBody(bytes, QByteArrayLiteral("application/json"));
    } catch (const AppException&) {
        // The client refuses the answer before any reader sees it.
        return;
    }
    if (!decoded) {
        // Nested too deep: the client fails the request without reading it.
        return;
    }
    const Json& json = *decoded;
    if (!mayFail) {
        read(json);
        return;
    }
    try {
        read(json);
    } catch (const AppException&) {
        // A refused answer, as the reader documents it.
    }
}
