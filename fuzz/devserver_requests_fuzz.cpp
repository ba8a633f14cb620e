// The local backend's request bodies, over real HTTP to a server running in this process: the body
// parser, then what the server applies to a stored character (the commands of a sync push and the
// freeform edit) or checks before signing in.
//
// Input: a first line naming the request ("push", "freeform" or "login"; anything else is a push),
// then the body, sent as is. The signed-in user owns one sample character, id 1, at version 1;
// it is put back as it was after every input, so that every input meets the same state and a
// command at base version 1 is applied rather than found in conflict.
//
// A server fault is reported as a crash: an answer 500 (an exception escaped the request's handler)
// or no answer at all.

#include "http/dev_server.h"
#include "store/dev_database.h"

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

struct Harness {
    std::filesystem::path dataDir;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<httplib::Client> client;
    std::string token;
    std::int64_t characterId = 0;
    std::int64_t version = 0;
    std::string state;
};

Harness* harness = nullptr;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "devserver_requests: %s\n", what.c_str());
    std::abort();
}

httplib::Headers headersWith(const std::string& token)
{
    httplib::Headers headers{{"Accept", "application/json"}};
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    return headers;
}

void signIn(Harness& h)
{
    const Json account{{"name", "Игрок"},           {"email", "fuzz@example.com"},
                       {"password", "secret-pass"}, {"password_confirmation", "secret-pass"},
                       {"tg_nickname", ""},         {"device_name", "emberhall-desktop-windows"}};
    const auto reply = h.client->Post("/api/auth/register", headersWith({}), account.dump(), "application/json");
    if (!reply || reply->status != 201) {
        fail("registration failed");
    }
    const Json body = Json::parse(reply->body);
    h.token = body["token"].get<std::string>();
    h.characterId = h.server->addSampleCharacter(body["user"]["id"].get<std::int64_t>(), 0);

    auto lock = h.server->database().lock();
    auto row = h.server->database().prepare("SELECT version, state FROM characters WHERE id = ?");
    row.bindInt(1, h.characterId);
    if (!row.step()) {
        fail("the sample character is missing");
    }
    h.version = row.integer(0);
    h.state = row.text(1);
}

// Every input starts from the same character, with no command remembered as already applied.
void restore(Harness& h)
{
    auto lock = h.server->database().lock();
    h.server->database().exec("DELETE FROM sync_commands");
    h.server->database().exec("DELETE FROM access_tokens WHERE id > 1");
    auto update = h.server->database().prepare("UPDATE characters SET version = ?, state = ? WHERE id = ?");
    update.bindInt(1, h.version).bindText(2, h.state).bindInt(3, h.characterId);
    update.run();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    harness = new Harness;
    char pattern[] = "/tmp/emberhall-fuzz-devserver-XXXXXX";
    if (!mkdtemp(pattern)) {
        fail("no temporary folder");
    }
    harness->dataDir = pattern;
    std::atexit([] { std::filesystem::remove_all(harness->dataDir); });

    DevServerOptions options;
    options.dataDir = harness->dataDir;
    options.port = 0;
    options.demoAccounts.clear();
    options.passwordStrength = DevPasswordHasher::Strength::Minimal;
    options.threads = 2;
    harness->server = std::make_unique<DevServer>(options);
    const int port = harness->server->start();
    harness->client = std::make_unique<httplib::Client>("127.0.0.1", port);
    harness->client->set_keep_alive(true);
    harness->client->set_read_timeout(20);
    signIn(*harness);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view kind = lineEnd == std::string_view::npos ? std::string_view() : input.substr(0, lineEnd);
    const std::string body(lineEnd == std::string_view::npos ? input : input.substr(lineEnd + 1));

    Harness& h = *harness;
    const auto send = [&]() {
        if (kind == "freeform") {
            const std::string path = "/api/characters/" + std::to_string(h.characterId) + "/freeform";
            return h.client->Put(path, headersWith(h.token), body, "application/json");
        }
        if (kind == "login") {
            return h.client->Post("/api/auth/login", headersWith({}), body, "application/json");
        }
        return h.client->Post("/api/sync/push", headersWith(h.token), body, "application/json");
    };
    const httplib::Result reply = send();
    if (!reply) {
        fail("no answer: " + httplib::to_string(reply.error()));
    }
    if (reply->status == 500) {
        fail("answer 500: " + reply->body);
    }
    restore(h);
    return 0;
}
