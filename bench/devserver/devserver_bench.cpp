// devserver_bench [seconds = 10] [clients = 20]
//
// Each client registers its own account, gets one sample character and pushes one
// "update_gameplay" command per request against the version it knows (every seventh request also
// repeats the previous command, as a client whose answer was lost would). At the end every
// character's version must equal one plus the commands accepted for it.

#include "dev_json.h"
#include "http/dev_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One per client. main() fills token and characterId before the threads start; after that only the
// client's own thread writes here, and main() reads the rest after joining, so no lock is needed.
struct ClientResult {
    std::string token;
    std::int64_t characterId = 0;
    std::int64_t accepted = 0;
    // Repeats the server recognised. They are kept out of accepted because they must not raise the
    // character's version.
    std::int64_t idempotent = 0;
    std::vector<double> latenciesMs;
    std::vector<std::string> errors;
};

// A repeat is sent as the very same Json, so its command_id and base_version stay those of the
// first sending; building it anew with the current version would make it a different command.
Json command(const std::string& id, std::int64_t target, std::int64_t base, int value)
{
    return Json{{"command_id", id},
                {"created_at", "2024-05-01T10:00:00.000Z"},
                {"target_type", "character"},
                {"target_id", target},
                {"base_version", base},
                {"type", "update_gameplay"},
                {"payload", {{"field", "temp_hp"}, {"value", value}}}};
}

// Runs in its own thread until the shared deadline. A failed request is recorded and the loop goes
// on, while a refused command ends the client early.
void runClient(int port, int index, Clock::time_point until, ClientResult& result)
{
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(30);
    const httplib::Headers headers{{"Authorization", "Bearer " + result.token}};
    // The version a new character is taken to have. main() relies on the same start when it
    // expects 1 + accepted.
    std::int64_t version = 1;
    Json previous;
    for (int step = 0; Clock::now() < until; ++step) {
        Json commands = Json::array();
        // Step 0 also divides by 7, but nothing has been accepted by then, so the first repeat
        // comes at step 7. If all went well, that request carries step 6's command (base 7) and
        // then step 7's (base 8).
        if (!previous.is_null() && step % 7 == 0) {
            commands.push_back(previous);
        }
        const Json next =
            command("b" + std::to_string(index) + "-" + std::to_string(step), result.characterId, version, step);
        // The new command goes after the repeat, in the order in which a client would have queued
        // them.
        commands.push_back(next);
        const Json body{{"client_id", "bench-" + std::to_string(index)}, {"commands", commands}};
        // The measured time includes turning the body into text, but not parsing the reply. It is
        // recorded before the status check, so failed requests count in the latencies and in the
        // number of pushes too.
        const auto start = Clock::now();
        const auto reply = http.Post("/api/sync/push", headers, body.dump(), "application/json");
        result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The version and the previous command stay as they were, so the next step sends a new
        // command_id on the same base version.
        if (!reply || reply->status != 200) {
            result.errors.push_back(reply ? "status " + std::to_string(reply->status)
                                          : "transport " + httplib::to_string(reply.error()));
            continue;
        }
        const Json answer = Json::parse(reply->body);
        // After a refusal the local version may no longer match the server's, and further pushes
        // could just repeat the same error.
        if (!answer["rejected"].empty() || !answer["conflicts"].empty()) {
            result.errors.push_back("refused: " + reply->body);
            return;
        }
        for (const auto& accepted : answer["accepted"]) {
            // A repeat's answer must not touch the version, which already includes that command
            // from its first sending.
            if (accepted["idempotent"].get<bool>()) {
                ++result.idempotent;
                continue;
            }
            // A wrong step is reported, but the server's number is still adopted below, so one gap
            // is not reported again at each later step.
            if (accepted["new_version"].get<std::int64_t>() != version + 1) {
                result.errors.push_back("version step " + std::to_string(version) + " -> " +
                                        accepted["new_version"].dump());
            }
            version = accepted["new_version"].get<std::int64_t>();
            ++result.accepted;
            previous = next;
        }
    }
}

// Takes a copy because it sorts. The index is p times the size, rounded down and capped at the
// last element: 200 values with p = 0.5 give index 100, and p = 1.0 gives 200, capped to 199,
// which is the maximum. An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, and the lower bound turns that into 1.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    std::mt19937_64 random{std::random_device{}()};
    // The random suffix keeps the data of separate runs apart.
    const auto dataDir = std::filesystem::temp_directory_path() / ("devserver-bench-" + std::to_string(random()));
    int failures = 0;
    {
        DevServerOptions options;
        options.dataDir = dataDir;
        // Port 0 leaves the choice of a free port to the system; start() returns the one in use.
        options.port = 0;
        options.demoAccounts.clear();
        // Each client keeps its connection open, so there are more threads than clients, with a
        // few left for the setup client.
        options.threads = clients + 4;
        options.passwordStrength = DevPasswordHasher::Strength::Minimal;
        DevServer server(options);
        const int port = server.start();

        // Sized once and never grown: the threads hold references to these elements, and a
        // reallocation would leave them dangling.
        std::vector<ClientResult> results(static_cast<std::size_t>(clients));
        httplib::Client setup("127.0.0.1", port);
        for (int index = 0; index < clients; ++index) {
            const Json body{{"name", "Bench"},
                            {"email", "bench" + std::to_string(index) + "@example.com"},
                            {"password", "bench-password"}};
            const auto reply = setup.Post("/api/auth/register", body.dump(), "application/json");
            if (!reply || reply->status != 201) {
                std::fprintf(stderr, "registration failed\n");
                return 1;
            }
            const Json session = Json::parse(reply->body);
            results[static_cast<std::size_t>(index)].token = session["token"].get<std::string>();
            // The samples are handed out in turn, so client 6 gets the same kind as client 0.
            results[static_cast<std::size_t>(index)].characterId =
                server.addSampleCharacter(session["user"]["id"].get<std::int64_t>(), index % 6);
        }

        const auto started = Clock::now();
        // One deadline computed before any thread starts, so that clients started later do not run
        // longer. A request under way at the deadline is still finished, which is why the elapsed
        // time is measured after the joins.
        const auto until = started + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int index = 0; index < clients; ++index) {
            // std::thread copies its arguments; std::ref makes the client write into the shared
            // vector's element.
            threads.emplace_back(runClient, port, index, until, std::ref(results[static_cast<std::size_t>(index)]));
        }
        for (auto& thread : threads) {
            thread.join();
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

        std::int64_t accepted = 0;
        std::int64_t idempotent = 0;
        std::vector<double> latencies;
        for (auto& result : results) {
            accepted += result.accepted;
            idempotent += result.idempotent;
            latencies.insert(latencies.end(), result.latenciesMs.begin(), result.latenciesMs.end());
            for (const auto& error : result.errors) {
                std::fprintf(stderr, "client error: %s\n", error.c_str());
                ++failures;
            }
            const auto reply = setup.Get(("/api/characters/" + std::to_string(result.characterId)).c_str(),
                                         httplib::Headers{{"Authorization", "Bearer " + result.token}});
            // A failed read gives -1, which can never equal 1 + accepted, so it is counted as a
            // failure below.
            const auto version = reply && reply->status == 200
                                     ? Json::parse(reply->body)["character"]["version"].get<std::int64_t>()
                                     : -1;
            // With 50 accepted commands the version must be 51: a lost step would leave 50, and a
            // repeat applied twice would give 52.
            if (version != 1 + result.accepted) {
                std::fprintf(stderr, "character %lld: version %lld, expected %lld\n",
                             static_cast<long long>(result.characterId), static_cast<long long>(version),
                             static_cast<long long>(1 + result.accepted));
                ++failures;
            }
        }
        std::printf("clients %d, %.1f s: %zu pushes, %lld commands accepted, %lld repeats answered idempotently\n",
                    clients, elapsed, latencies.size(), static_cast<long long>(accepted),
                    static_cast<long long>(idempotent));
        std::printf("throughput %.0f pushes/s; latency p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    static_cast<double>(latencies.size()) / elapsed, percentile(latencies, 0.50),
                    percentile(latencies, 0.95), percentile(latencies, 0.99), percentile(latencies, 1.0));
        std::printf("%s\n", failures == 0 ? "no errors, no lost or doubled version step" : "FAILED");
        server.stop();
    }
    // The server's block has ended, so the server is gone before its folder is removed. The
    // error_code overload does not throw, and a folder that cannot be removed does not change the
    // exit code.
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
    return failures == 0 ? 0 : 1;
}
