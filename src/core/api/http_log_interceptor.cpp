#include "core/api/http_log_interceptor.h"

#include "core/json/json_read.h"
#include "core/logging/app_log_controller.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype PayloadLimit = 88;

} // namespace

HttpLogInterceptor::HttpLogInterceptor(AppLogController* log)
    : m_log(log)
{
}

bool HttpLogInterceptor::isSecretKey(const std::string& key)
{
    const QString name = QString::fromStdString(key).toLower();
    return name == u"password" || name == u"password_confirmation" || name == u"token" || name.endsWith(u"_password") ||
           name.endsWith(u"_token");
}

Json HttpLogInterceptor::maskSecrets(const Json& value)
{
    if (value.is_object()) {
        Json masked = Json::object();
        for (const auto& [key, member] : value.items()) {
            masked[key] = isSecretKey(key) ? Json(mask.toStdString()) : maskSecrets(member);
        }
        return masked;
    }
    if (value.is_array()) {
        Json masked = Json::array();
        for (const auto& element : value) {
            masked.push_back(maskSecrets(element));
        }
        return masked;
    }
    return value;
}

std::optional<QString> HttpLogInterceptor::compactPayload(const std::optional<Json>& value)
{
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = jsonread::textForm(maskSecrets(*value));
    text.replace(whiteSpace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (text.size() > PayloadLimit) {
        text = text.left(PayloadLimit) + QStringLiteral("...");
    }
    return QStringLiteral(":: ") + text;
}

void HttpLogInterceptor::write(const QString& head, const std::optional<Json>& body, AppLogKind kind) const
{
    if (!m_log) {
        return;
    }
    try {
        QString line = head;
        if (const auto payload = compactPayload(body)) {
            line += u' ' + *payload;
        }
        m_log->add(line, kind);
    } catch (...) {
        // A body that cannot be printed must not turn a good request into a failed one.
    }
}

void HttpLogInterceptor::onRequest(const HttpRequestInfo& request) const
{
    write(QStringLiteral("http.request %1 %2").arg(request.method.toUpper(), request.path), request.body,
          AppLogKind::request);
}

void HttpLogInterceptor::onResponse(const HttpRequestInfo& request, const HttpAnswer& answer) const
{
    write(QStringLiteral("http.response %1 %2 %3")
              .arg(QString::number(answer.status), request.method.toUpper(), request.path),
          answer.body, AppLogKind::response);
}

void HttpLogInterceptor::onError(const HttpFailure& failure) const
{
    const auto& answer = failure.answer();
    const QString status = answer ? QString::number(answer->status) : QStringLiteral("network");
    write(QStringLiteral("http.error %1 %2 %3").arg(status, failure.request().method.toUpper(), failure.request().path),
          answer ? std::optional<Json>(answer->body) : std::nullopt, AppLogKind::error);
}
