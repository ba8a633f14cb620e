#pragma once

#include "core/errors/http_failure.h"
#include "core/json/json.h"
#include "core/logging/app_log_entry.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <string_view>

class AppLogController;

// Writes every request, answer and failure of ApiClient to the application log feed:
//   "http.request METHOD PATH[ :: payload]"             (kind request)
//   "http.response STATUS METHOD PATH[ :: payload]"     (kind response)
//   "http.error STATUS|network METHOD PATH[ :: payload]" (kind error)
// Logging never fails or changes a request: every step is guarded, and a missing log feed is ignored.
//
// A line keeps 88 characters of a body, and its cost stays that small whatever the body: the text
// form is written by walking the value without recursion and stops as soon as the cut is certain,
// so a body of megabytes or one nested thousands of levels deep is neither copied nor printed whole.
class HttpLogInterceptor {
public:
    // Replaces secret values in logged bodies.
    static inline const QString mask = QStringLiteral("***");
    // Characters of a body that a line keeps.
    static constexpr qsizetype payloadLimit = 88;

    explicit HttpLogInterceptor(AppLogController* log);

    void onRequest(const HttpRequestInfo& request) const;
    void onResponse(const HttpRequestInfo& request, const HttpAnswer& answer) const;
    void onError(const HttpFailure& failure) const;

    // The log form of a body: secrets masked, the text form with white-space runs folded to one
    // blank and trimmed, cut to 88 characters followed by "...", prefixed with ":: ". Nothing (or
    // JSON null) and bodies that are blank give nothing.
    [[nodiscard]] static std::optional<QString> compactPayload(const std::optional<Json>& value);
    [[nodiscard]] static std::optional<QString> compactPayload(const Json* value);

    // The text form of `value` (a text as it is, anything else as compact JSON) with every secret
    // value replaced by the mask and white-space runs folded to one blank, trimmed, and written no
    // further than `limit` characters: when the result is longer than `limit`, only its first
    // `limit` + 1 or + 2 characters are produced. Text that is not UTF-8 reads as U+FFFD.
    [[nodiscard]] static QString maskedText(const Json& value, qsizetype limit);

    // Secret keys, whose values never reach the log: "password", "password_confirmation" and
    // "token", in any letter case, and any key ending in "_password" or "_token" ("access_token",
    // "current_password").
    [[nodiscard]] static bool isSecretKey(std::string_view key);

private:
    void write(const QString& head, const Json* body, AppLogKind kind) const;

    QPointer<AppLogController> m_log;
};
