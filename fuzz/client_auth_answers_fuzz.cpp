// The account answers as the client reads them, over real HTTP: the input is what the server
// answers to a sign-in ("/auth/login") and to the start-up session check ("/auth/me"), and the
// repository turns it into a session or a failure, with its log lines written on the way.
//
// Input: a first line "STATUS [CONTENT-TYPE]" (for example "200 application/json"), then the body.
// A missing or odd status line answers 200 with "application/json".

#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "features/auth/data/laravel_auth_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Harness {
    FakeBackend backend;
    AppLogController log;
    ApiClient client{QUrl(backend.baseUrl()), &log,
                     ApiClientTimeouts{std::chrono::seconds(5), std::chrono::seconds(5)}};
    LaravelAuthRepository repository{client};
};

Harness* harness = nullptr;

FakeResponse answerOf(const QByteArray& input)
{
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray head = lineEnd < 0 ? QByteArray() : input.left(lineEnd).trimmed();
    const QByteArray body = lineEnd < 0 ? input : input.mid(lineEnd + 1);
    const qsizetype blank = head.indexOf(' ');
    bool isNumber = false;
    int status = head.left(blank < 0 ? head.size() : blank).toInt(&isNumber);
    // Informational and redirect answers are the HTTP stack's business, not a reader's.
    if (!isNumber || status < 200 || status > 599) {
        status = 200;
    }
    const QByteArray contentType = blank < 0 ? QByteArrayLiteral("application/json") : head.mid(blank + 1);
    return FakeResponse::text(body, status, QString::fromLatin1(contentType));
}

template <typename T> void run(QCoro::Task<T> task)
{
    try {
        (void)testsupport::await(std::move(task));
    } catch (const AppException&) {
        // An answer of the wrong shape fails the operation with the program's own error.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static int appArgc = 1;
    static char* appArgv[] = {(*argv)[0], nullptr};
    // Lives for the whole run: libFuzzer ends the process with exit().
    new QCoreApplication(appArgc, appArgv);
    harness = new Harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FakeResponse answer = answerOf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    harness->backend.on(QStringLiteral("POST"), QStringLiteral("/auth/login"), answer);
    harness->backend.on(QStringLiteral("GET"), QStringLiteral("/auth/me"), answer);

    run(harness->repository.login(QStringLiteral("player@example.com"), QStringLiteral("secret")));
    AuthSession stored;
    stored.token = QStringLiteral("stored-token");
    stored.email = QStringLiteral("player@example.com");
    run(harness->repository.fetchCurrentSession(stored));

    harness->backend.clearRequests();
    return 0;
}
