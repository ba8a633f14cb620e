#pragma once

#include "core/errors/http_failure.h"
#include "core/json/json.h"
#include "core/logging/app_log_entry.h"

#include <QPointer>
#include <QString>

#include <optional>

class AppLogController;

// Writes every request, answer and failure of ApiClient to the application log feed:
//   "http.request METHOD PATH[ :: payload]"             (kind request)
//   "http.response STATUS METHOD PATH[ :: payload]"     (kind response)
//   "http.error STATUS|network METHOD PATH[ :: payload]" (kind error)
// Logging never fails or changes a request: every step is guarded, and a missing log feed is ignored.
class HttpLogInterceptor {
public:
    // Replaces secret values in logged bodies.
    static inline const QString mask = QStringLiteral("***");

    explicit HttpLogInterceptor(AppLogController* log);

    void onRequest(const HttpRequestInfo& request) const;
    void onResponse(const HttpRequestInfo& request, const HttpAnswer& answer) const;
    void onError(const HttpFailure& failure) const;

    // The log form of a body: secrets masked, the text form with white-space runs folded to one
    // blank and trimmed, cut to 88 characters followed by "...", prefixed with ":: ". Nothing (or
    // JSON null) and bodies that are blank give nothing.
    [[nodiscard]] static std::optional<QString> compactPayload(const std::optional<Json>& value);

    // A copy of `value` where, at any depth, the value of every secret key is the mask: "password",
    // "password_confirmation" and "token", in any letter case, and any key ending in "_password" or
    // "_token" ("access_token", "current_password").
    [[nodiscard]] static Json maskSecrets(const Json& value);
    [[nodiscard]] static bool isSecretKey(const std::string& key);

private:
    void write(const QString& head, const std::optional<Json>& body, AppLogKind kind) const;

    QPointer<AppLogController> m_log;
};
