// What the client does with every answer body before any reader sees it: decode it as its content
// type says, and make the log line of the answer (secrets masked, cut to the line's length).
//
// Input: the Content-Type header value up to the first line break, then the body. Without a line
// break the whole input is a body without a content type.

#include "core/api/api_client.h"
#include "core/api/http_log_interceptor.h"
#include "core/errors/app_exception.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
    const QByteArray body = lineEnd < 0 ? input : input.mid(lineEnd + 1);

    // A body that is not JSON is kept as its text; one the client will not read (too deep, too
    // large) gives nothing or fails the request, but only with the program's own failure.
    std::optional<Json> decoded;
    try {
        decoded = ApiClient::decodeBody(body, contentType);
    } catch (const AppException&) {
        return 0;
    }
    if (!decoded) {
        return 0;
    }
    try {
        (void)HttpLogInterceptor::compactPayload(&*decoded);
    } catch (...) {
        // The log writer drops a line it cannot make (the request goes on); what must not happen
        // here is a crash or a stack overflow.
    }
    return 0;
}
