#include "core/api/http_log_interceptor.h"

#include "core/json/json_read.h"
#include "core/logging/app_log_controller.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix)
{
    return text.size() >= lowerSuffix.size() &&
           equalsIgnoringCase(text.substr(text.size() - lowerSuffix.size()), lowerSuffix);
}

// Collects the folded text form of a value and tells the writer when to stop. Input arrives as UTF-8
// pieces that never split a character (the writers cut only at ASCII characters).
class FoldedText {
public:
    explicit FoldedText(qsizetype limit)
        : m_limit(limit)
    {
    }

    [[nodiscard]] bool full() const noexcept { return m_full; }
    [[nodiscard]] QString take() { return std::move(m_text); }

    void append(std::string_view utf8)
    {
        // Small steps, so that a text of megabytes is decoded only as far as the cut. A step never
        // ends right before a continuation byte, so no character is split.
        constexpr std::size_t step = 64;
        std::size_t at = 0;
        while (at < utf8.size() && !m_full) {
            std::size_t end = std::min(utf8.size(), at + step);
            while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
                ++end;
            }
            fold(QString::fromUtf8(utf8.data() + at, qsizetype(end - at)));
            at = end;
        }
    }

private:
    void fold(const QString& decoded)
    {
        for (const QChar c : decoded) {
            if (c.isSpace()) {
                m_pendingBlank = !m_text.isEmpty();
                continue;
            }
            if (m_pendingBlank) {
                m_text += u' ';
                m_pendingBlank = false;
            }
            m_text += c;
            // One character past the limit proves the cut; a trailing blank never counts.
            if (m_text.size() > m_limit) {
                m_full = true;
                return;
            }
        }
    }

    qsizetype m_limit;
    QString m_text;
    bool m_pendingBlank = false;
    bool m_full = false;
};

// Writes a JSON string literal as compact JSON prints it (the escapes of nlohmann::json's dump()).
void writeQuoted(FoldedText& out, std::string_view text)
{
    out.append("\"");
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size() && !out.full(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            // A long plain run goes out in pieces, each ending where a character starts, so that a
            // text of megabytes is not scanned past the cut.
            if (i - plainFrom >= 256 && (c & 0xC0) != 0x80) {
                out.append(text.substr(plainFrom, i - plainFrom));
                plainFrom = i;
            }
            continue;
        }
        out.append(text.substr(plainFrom, i - plainFrom));
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const std::array<char, 6> escaped{'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(std::string_view(escaped.data(), escaped.size()));
            break;
        }
        }
        plainFrom = i + 1;
    }
    if (!out.full()) {
        out.append(text.substr(plainFrom));
        out.append("\"");
    }
}

void writeScalar(FoldedText& out, const Json& value)
{
    if (value.is_string()) {
        writeQuoted(out, value.get_ref<const std::string&>());
        return;
    }
    // Numbers, flags and null print in a few characters.
    out.append(value.dump());
}

// Compact JSON of a container, secrets masked, without recursion: one frame per open container.
void writeContainer(FoldedText& out, const Json& root)
{
    struct Frame {
        Json::const_iterator next;
        Json::const_iterator end;
        bool object;
        bool first;
    };
    static const std::string maskedValue = "\"" + HttpLogInterceptor::mask.toStdString() + "\"";

    std::vector<Frame> open;
    const auto enter = [&out, &open](const Json& container) {
        out.append(container.is_object() ? "{" : "[");
        open.push_back({container.cbegin(), container.cend(), container.is_object(), true});
    };
    enter(root);
    while (!open.empty() && !out.full()) {
        Frame& frame = open.back();
        if (frame.next == frame.end) {
            out.append(frame.object ? "}" : "]");
            open.pop_back();
            continue;
        }
        if (!frame.first) {
            out.append(",");
        }
        frame.first = false;
        const Json::const_iterator current = frame.next++;
        const bool object = frame.object;
        if (object) {
            const std::string& key = current.key();
            writeQuoted(out, key);
            out.append(":");
            if (HttpLogInterceptor::isSecretKey(key)) {
                out.append(maskedValue);
                continue;
            }
        }
        const Json& value = current.value();
        if (value.is_structured()) {
            enter(value); // `frame` may dangle from here on
        } else {
            writeScalar(out, value);
        }
    }
}

} // namespace

HttpLogInterceptor::HttpLogInterceptor(AppLogController* log)
    : m_log(log)
{
}

bool HttpLogInterceptor::isSecretKey(std::string_view key)
{
    return equalsIgnoringCase(key, "password") || equalsIgnoringCase(key, "password_confirmation") ||
           equalsIgnoringCase(key, "token") || endsWithIgnoringCase(key, "_password") ||
           endsWithIgnoringCase(key, "_token");
}

QString HttpLogInterceptor::maskedText(const Json& value, qsizetype limit)
{
    FoldedText out(limit);
    switch (value.type()) {
    case Json::value_t::string: {
        // A text answer is logged as it is, not as a JSON literal.
        const std::string& text = value.get_ref<const std::string&>();
        out.append(text);
        break;
    }
    case Json::value_t::object:
    case Json::value_t::array:
        writeContainer(out, value);
        break;
    default: {
        const QByteArray text = jsonread::textForm(value).toUtf8();
        out.append(std::string_view(text.constData(), std::size_t(text.size())));
        break;
    }
    }
    return out.take();
}

std::optional<QString> HttpLogInterceptor::compactPayload(const Json* value)
{
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    QString text = maskedText(*value, payloadLimit);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (text.size() > payloadLimit) {
        text = text.left(payloadLimit) + QStringLiteral("...");
    }
    return QStringLiteral(":: ") + text;
}

std::optional<QString> HttpLogInterceptor::compactPayload(const std::optional<Json>& value)
{
    return compactPayload(value ? &*value : nullptr);
}

void HttpLogInterceptor::write(const QString& head, const Json* body, AppLogKind kind) const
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
        // Logging must not turn a good request into a failed one (an allocation failure is all that
        // is left to throw here).
    }
}

void HttpLogInterceptor::onRequest(const HttpRequestInfo& request) const
{
    write(QStringLiteral("http.request %1 %2").arg(request.method.toUpper(), request.path),
          request.body ? &*request.body : nullptr, AppLogKind::request);
}

void HttpLogInterceptor::onResponse(const HttpRequestInfo& request, const HttpAnswer& answer) const
{
    write(QStringLiteral("http.response %1 %2 %3")
              .arg(QString::number(answer.status), request.method.toUpper(), request.path),
          &answer.body, AppLogKind::response);
}

void HttpLogInterceptor::onError(const HttpFailure& failure) const
{
    const auto& answer = failure.answer();
    const QString status = answer ? QString::number(answer->status) : QStringLiteral("network");
    write(QStringLiteral("http.error %1 %2 %3").arg(status, failure.request().method.toUpper(), failure.request().path),
          answer ? &answer->body : nullptr, AppLogKind::error);
}
